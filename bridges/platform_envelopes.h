#pragma once
// The result envelopes of the platform bridge: every outcome of a platform operation, success or not,
// is one JSON map {ok, operation, ..., updatedAt} that ends up in the calling plugin's result slot.

#include "core/json.h"

#include <string>

namespace korvane {

// The platform this build runs on, as the envelopes and the system facts name it.
inline constexpr const char* kPlatformName = "linux";
inline constexpr const char* kPlatformTimedOut = "Platform operation timed out after 3 seconds.";
inline constexpr const char* kUnsupportedPlatformOperation = "Unsupported platform operation.";

// {ok true, operation, <fields in their order>, updatedAt}.
Json platformOkResult(const std::string& operation, const Json& fields);
// {ok false, operation, error, platform, updatedAt}.
Json platformErrorResult(const std::string& operation, const std::string& error);
// {ok false, unsupported true, operation, error, platform, updatedAt}.
Json platformUnsupportedResult(const std::string& operation, const std::string& message);
// {ok false, operation, error "Platform operation timed out after 3 seconds.", updatedAt}.
Json platformTimeoutResult(const std::string& operation);

}  // namespace korvane
