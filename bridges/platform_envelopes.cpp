/*
 * Turns the outcome of a platform operation into a JSON map, with `ok` and `operation` set in all
 * four shapes. The time is read while the envelope is built, so `updatedAt` tells when the answer
 * was made, not when the operation began.
 */
#include "bridges/platform_envelopes.h"

#include "core/clock.h"

namespace korvane {

Json platformOkResult(const std::string& operation, const Json& fields) {
  Json envelope = Json::object();
  envelope["ok"] = true;
  envelope["operation"] = operation;
  // A field named `ok` or `operation` would overwrite the value set above, while `updatedAt` is
  // overwritten below. Fields that are not an object are left out.
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) envelope[it.key()] = it.value();
  envelope["updatedAt"] = isoLocal(now());
  return envelope;
}

Json platformErrorResult(const std::string& operation, const std::string& error) {
  Json envelope = Json::object();
  envelope["ok"] = false;
  envelope["operation"] = operation;
  envelope["error"] = error;
  envelope["platform"] = kPlatformName;
  envelope["updatedAt"] = isoLocal(now());
  return envelope;
}

Json platformUnsupportedResult(const std::string& operation, const std::string& message) {
  Json envelope = Json::object();
  envelope["ok"] = false;
  envelope["unsupported"] = true;
  envelope["operation"] = operation;
  envelope["error"] = message;
  envelope["platform"] = kPlatformName;
  envelope["updatedAt"] = isoLocal(now());
  return envelope;
}

Json platformTimeoutResult(const std::string& operation) {
  Json envelope = Json::object();
  envelope["ok"] = false;
  envelope["operation"] = operation;
  envelope["error"] = kPlatformTimedOut;
  envelope["updatedAt"] = isoLocal(now());
  return envelope;
}

}  // namespace korvane
