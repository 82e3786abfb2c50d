#pragma once
// Failures meant for users carry one fixed sentence; their text form is "Exception: " + sentence.

#include <QString>

#include <stdexcept>
#include <string>

namespace korvane {

class AppException : public std::runtime_error {
 public:
  explicit AppException(const std::string& sentence) : std::runtime_error(sentence) {}
  explicit AppException(const QString& sentence) : std::runtime_error(sentence.toStdString()) {}
  explicit AppException(const char* sentence) : std::runtime_error(sentence) {}
  std::string sentence() const { return what(); }
  std::string textForm() const { return "Exception: " + sentence(); }
};

// The text form of any caught exception: "Exception: <sentence>" for AppException, what() otherwise.
std::string errorText(const std::exception& error);
std::string currentErrorText();  // inside a catch block: the text of the exception being handled

}  // namespace korvane
