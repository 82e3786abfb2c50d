#pragma once
// What a test reads back: the failure a call raised, and the text of a file.

#include "core/error.h"

#include <QFile>
#include <QString>

#include <exception>
#include <string>

namespace korvane::test {

// The sentence of the AppException `run` raised, "other: <what>" for any other failure, or
// "no failure".
template <typename F>
std::string failureOf(F&& run) {
  try {
    run();
  } catch (const AppException& error) {
    return error.sentence();
  } catch (const std::exception& error) {
    return std::string("other: ") + error.what();
  }
  return "no failure";
}

// The file's text as UTF-8, or empty when it cannot be read.
inline QString readTextFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace korvane::test
