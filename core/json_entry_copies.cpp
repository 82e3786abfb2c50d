/*
 * Compares JSON values strictly and uses the result to copy only what changed, either into an
 * existing value or into shared snapshots. The copier keeps its last answer as the baseline for
 * the next call, so it saves work when one copier follows one map.
 */
#include "core/json_entry_copies.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace korvane {

bool isSameJsonValue(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !isSameJsonValue(x.value(), y.value())) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (!isSameJsonValue(*x, *y)) return false;
    return true;
  }
  if (a.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    // Comparing bits tells 0.0 from -0.0, which are written differently, and lets a NaN match an
    // identical NaN, where == would do the opposite.
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return a == b;
}

void assignChangedMembers(Json& target, const Json& source) {
  // All keys are checked before anything is written, since the loop below pairs members by
  // position alone.
  const auto sameKeys = [&] {
    if (!target.is_object() || !source.is_object() || target.size() != source.size()) return false;
    auto s = source.begin();
    for (auto t = target.cbegin(); t != target.cend(); ++t, ++s)
      if (t.key() != s.key()) return false;
    return true;
  };
  if (!sameKeys()) {
    target = source;
    return;
  }
  auto s = source.begin();
  for (auto t = target.begin(); t != target.end(); ++t, ++s)
    if (!isSameJsonValue(t.value(), s.value())) t.value() = s.value();
}

std::shared_ptr<const JsonEntryCopies> JsonEntryCopier::of(const Json& map) {
  const auto& before = last_->entries;
  auto copies = std::make_shared<JsonEntryCopies>();
  bool same = true;
  if (map.is_object()) {
    copies->entries.reserve(map.size());
    std::unordered_map<std::string_view, const std::shared_ptr<const Json>*> earlier;
    for (auto it = map.begin(); it != map.end(); ++it) {
      const std::string& key = it.key();
      const std::size_t at = copies->entries.size();
      // Most members are where they were, unchanged.
      if (at < before.size() && before[at].first == key && isSameJsonValue(*before[at].second, it.value())) {
        copies->entries.push_back(before[at]);
        continue;
      }
      // Set even when an earlier copy is found below, because a moved member still needs a new
      // list.
      same = false;
      // Built at the first mismatch only. Its keys and pointers lead into the previous entries, so
      // last_ must not be replaced until the loop ends.
      if (earlier.empty())
        for (const auto& [name, value] : before) earlier.emplace(name, &value);
      const auto found = earlier.find(key);
      copies->entries.emplace_back(key, found != earlier.end() && isSameJsonValue(**found->second, it.value())
                                            ? *found->second
                                            : std::make_shared<const Json>(it.value()));
    }
  }
  // The size check catches members removed from the end: going from a, b to a, every visited
  // member matches.
  if (same && copies->entries.size() == before.size()) return last_;
  last_ = std::move(copies);
  return last_;
}

}  // namespace korvane
