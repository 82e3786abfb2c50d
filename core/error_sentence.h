#pragma once
// What a message embeds of a failure it wraps: the failure's text without its leading
// "Exception: ", so that the wrapping failure's own text form carries that prefix once.

#include <exception>
#include <string>

namespace korvane {

std::string errorSentence(const std::exception& error);
std::string currentErrorSentence();  // inside a catch block: of the exception being handled

}  // namespace korvane
