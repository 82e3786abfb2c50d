#pragma once
// The text of a file compiled into the program's resources (":/plugins/transform_tail.js"), read once
// and kept for the program's life; it is used byte for byte as the file holds it. A missing resource
// is a broken build: it is logged and raised, never taken as an empty text.

#include <QString>

namespace korvane {

// The start of the failure's sentence; the resource's path follows it.
constexpr const char* kResourceMissing = "Built-in resource missing: ";

// The UTF-8 text of the resource at `path`; throws AppException when there is none.
const QString& resourceText(const char* path);

}  // namespace korvane
