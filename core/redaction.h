#pragma once
// Masks API keys, bearer tokens and authorisation fields in diagnostic text and cuts it to a length.

#include "core/json.h"

#include <QString>

namespace korvane {

// Lengths count UTF-16 code units; a cut never splits a surrogate pair.
QString redactSecrets(const QString& text, int maxLength);
QString redactSecrets(const Json& value, int maxLength);

// What a secret header's value becomes in a log line.
inline constexpr const char* kRedactedHeaderValue = "[REDACTED]";
// Whether a header carries a credential: Authorization, Cookie, API keys, and any header whose name
// speaks of a token, a secret, a password, a session or a signature (X-Auth-Token, X-Session-Id).
bool isSecretHeaderName(const std::string& name);
// A copy of a header map (name -> value) in which the values of secret headers are masked.
Json redactHeaderValues(const Json& headers);

}  // namespace korvane
