/*
 * Reads each resource on its first request and answers later ones from a map that is never
 * emptied, so returned references stay valid.
 */
#include "core/resource_text.h"

#include "core/debug_log.h"
#include "core/error.h"

#include <QFile>

#include <map>
#include <mutex>
#include <string>

namespace korvane {

const QString& resourceText(const char* path) {
  static std::mutex mutex;
  static std::map<std::string, QString> loaded;  // nodes stay put, so handed-out references do too
  // Held through the read, so threads asking for one path at once load it only once.
  const std::lock_guard<std::mutex> lock(mutex);
  if (auto it = loaded.find(path); it != loaded.end()) return it->second;
  QFile file(QString::fromUtf8(path));
  if (!file.open(QIODevice::ReadOnly)) {
    const std::string sentence = std::string(kResourceMissing) + path;
    logLine(QString::fromStdString(sentence));
    // Nothing is stored on failure, so the next call tries the file again.
    throw AppException(sentence);
  }
  return loaded.emplace(path, QString::fromUtf8(file.readAll())).first->second;
}

}  // namespace korvane
