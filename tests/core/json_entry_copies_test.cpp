// The members of a map as shared copies: an unchanged map answers the very same copies, a changed
// member gets a new copy while every other keeps its own, wherever it moved.
#include "core/json_entry_copies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(JsonEntryCopier, OnlyChangedMembersGetNewCopies) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::vector<std::string> renewed;  // the members whose copy must be new
  };
  const std::vector<Case> cases = {
      {"nothing", [](Json&) {}, {}},
      {"a nested value in place", [](Json& d) { d["b"]["list"].push_back(3); }, {"b"}},
      {"an integer written as a float", [](Json& d) { d["a"] = 1.0; }, {"a"}},
      {"members reordered inside a value", [](Json& d) { d["c"] = Json::parse(R"({"y":2,"x":1})"); }, {"c"}},
      {"a member removed, the rest moved", [](Json& d) { d.erase("a"); }, {}},
      {"a member added", [](Json& d) { d["d"] = nullptr; }, {"d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonEntryCopier copier;
    Json data = Json::parse(R"({"a":1,"b":{"list":[1,2]},"c":{"x":1,"y":2}})");
    const auto first = copier.of(data);
    c.change(data);
    const auto second = copier.of(data);
    EXPECT_EQ(first == second, c.renewed.empty() && data.size() == first->entries.size());
    ASSERT_EQ(second->entries.size(), data.size());
    std::size_t i = 0;
    for (auto it = data.begin(); it != data.end(); ++it, ++i) {
      const auto& [key, copy] = second->entries[i];
      EXPECT_EQ(key, it.key());
      EXPECT_TRUE(isSameJsonValue(*copy, it.value())) << key;
      const bool renewed = std::find(c.renewed.begin(), c.renewed.end(), key) != c.renewed.end();
      const auto earlier = std::find_if(first->entries.begin(), first->entries.end(),
                                        [&](const auto& entry) { return entry.first == key; });
      if (earlier != first->entries.end()) EXPECT_EQ(earlier->second == copy, !renewed) << key;
    }
  }
  JsonEntryCopier copier;
  EXPECT_TRUE(copier.of(Json("not a map"))->entries.empty());
}

// Assigning a map over one with the same keys in the same order copies only the members that
// differ: a long text left as it was keeps its storage. Anything else is assigned whole.
TEST(AssignChangedMembers, CopiesOnlyWhatDiffers) {
  const std::string body(100 * 1024, 'b');
  const Json before = {{"value", body}, {"rect", {{"left", 1}}}, {"count", 1}};
  struct Case {
    const char* name;
    Json source;
    bool bodyKept;  // the target's text storage survives
  };
  Json moved = before;
  moved["rect"]["left"] = 2;
  Json asFloat = before;
  asFloat["count"] = 1.0;
  Json reordered = {{"rect", before["rect"]}, {"value", body}, {"count", 1}};
  Json longer = before;
  longer["extra"] = true;
  Json otherBody = before;
  otherBody["value"] = std::string(100 * 1024, 'c');
  const Case cases[] = {{"rectangle moved", moved, true},
                        {"integer written as a float", asFloat, true},
                        {"keys reordered", reordered, false},
                        {"a key added", longer, false},
                        {"the text changed", otherBody, false},
                        {"not a map", Json::array({1}), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json target = before;
    const char* storage = target["value"].get_ref<const std::string&>().data();
    assignChangedMembers(target, c.source);
    EXPECT_TRUE(isSameJsonValue(target, c.source));
    if (c.bodyKept) EXPECT_EQ(target["value"].get_ref<const std::string&>().data(), storage);
  }
}

}  // namespace
}  // namespace korvane
