#pragma once
// The top-level members of a JSON map as shared copies that never change, made anew only for the
// members that changed since the last look. Whoever keeps what it learnt from a copy (a text written
// from it, variables read from it) tells a changed member by its pointer alone, so a large map is
// compared with its copies once, however many users look at it.

#include "core/json.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

// Equal values of the same kinds with their members in the same order. JSON equality is not enough
// for copies: 1 and 1.0 are equal values but are written differently.
bool isSameJsonValue(const Json& a, const Json& b);

// Makes `target` the same value as `source` (isSameJsonValue). Two maps with the same keys in the
// same order only have their differing members copied, so a record of megabytes whose rectangle moved
// costs the rectangle.
void assignChangedMembers(Json& target, const Json& source);

struct JsonEntryCopies {
  std::vector<std::pair<std::string, std::shared_ptr<const Json>>> entries;  // in the map's order
};

class JsonEntryCopier {
 public:
  // The copies of `map`'s members (none for a value that is not a map): the very object the last
  // call answered when no member changed, and the same copy as before for each unchanged member.
  std::shared_ptr<const JsonEntryCopies> of(const Json& map);

 private:
  std::shared_ptr<const JsonEntryCopies> last_ = std::make_shared<const JsonEntryCopies>();
};

}  // namespace korvane
