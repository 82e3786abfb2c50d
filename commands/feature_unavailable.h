#pragma once
// The failure of a command whose subsystem is not built yet; the router answers it with a message.

#include "core/error.h"

#include <string>

namespace korvane {

// A feature whose subsystem is not built yet: "<feature> is not available yet."
class FeatureUnavailable : public AppException {
 public:
  explicit FeatureUnavailable(const std::string& feature) : AppException(feature + " is not available yet.") {}
};

// Title of the message that answers a command whose subsystem is not built yet.
inline constexpr const char* kNotAvailableTitle = "Not available yet";

}  // namespace korvane
