#pragma once
// The `keyValueEditor` node: the JSON object at a bind path shown in the key/value grid. Every add,
// value edit, rename or delete writes the whole object back through the bind path as JSON indented by
// two spaces; entries nobody edited keep their JSON types, an edited one becomes text. A value cell
// whose text still reads as its entry's value (Enter without retyping) writes nothing.

#include "core/json.h"

#include <string>

namespace korvane {

// The object an edit starts from: the bound text, trimmed, parsed as a JSON object; anything else
// (empty, invalid, a list, a number) gives an empty object.
Json keyValueSourceObject(const std::string& boundText);
// `source` with `oldKey` renamed to `newKey` (trimmed). The entry keeps its place; when `newKey`
// already exists, that entry keeps its place and takes the value. A blank or unchanged new key gives
// the object unchanged.
Json keyValueRenamed(const Json& source, const std::string& oldKey, const std::string& newKey);

// Registers `keyValueEditor`, `compactKeyValueTable` and the grid's controls with the node dispatch.
void registerKeyValueNodeBuilders();

}  // namespace korvane
