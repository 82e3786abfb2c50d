#pragma once
// Masks API keys, bearer tokens and authorisation fields in diagnostic text and cuts it to a length.

#include "core/json.h"

#include <QString>

namespace korvane {

// Lengths count UTF-16 code units; a cut never splits a surrogate pair.
QString redactSecrets(const QString& text, int maxLength);
QString redactSecrets(const Json& value, int maxLength);

}  // namespace korvane
