/*
 * Checks the limit on JSON depth in raw text, in a parsed value and in parseJson. The text and
 * value measures must count alike, so that one limit means the same before and after parsing.
 * nested() builds most of the inputs.
 */
#include "core/json_nesting.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::string nested(std::size_t levels, const std::string& open = "[", const std::string& close = "]") {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(JsonNesting, TextDepthCountsOnlyBracketsOutsideStrings) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    bool deeper;
  };
  // In the last case four closers leave the depth at zero, so the two openers reach 2 and pass the
  // limit of 1. A count that fell to -4 would end at -2 and miss them.
  const Case cases[] = {
      {"at the limit", nested(3), 3, false},
      {"one past the limit", nested(4), 3, true},
      {"objects count like lists", R"({"a":{"b":{"c":{}}}})", 3, true},
      {"siblings do not add up", "[[],[],[[]]]", 3, false},
      {"brackets in strings", R"(["[[[[{{{{"])", 1, false},
      {"an escaped quote does not end the string", R"(["\"[[[["])", 1, false},
      {"an escaped backslash does end it", R"(["\\"[[[[]]]]])", 1, true},
      {"a cut-off text is measured as far as it goes", "[[[[", 3, true},
      {"stray closers do not go below zero", "]]]][[", 1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonTextNestsDeeperThan(c.text, c.limit), c.deeper) << c.name;
}

TEST(JsonNesting, ValueDepthMatchesTextDepth) {
  for (std::size_t levels : {1u, 2u, 5u}) {
    const Json value = Json::parse(nested(levels, R"({"a":[)", "]}"));
    // Every level opens a map and a list: 2 levels give {"a":[{"a":[]}]}, which is 4 deep, so a
    // limit of 4 holds and 3 is passed.
    EXPECT_FALSE(jsonValueNestsDeeperThan(value, 2 * levels)) << levels;
    EXPECT_TRUE(jsonValueNestsDeeperThan(value, 2 * levels - 1)) << levels;
  }
  EXPECT_FALSE(jsonValueNestsDeeperThan(Json("[[[["), 0));  // a string is no container
}

TEST(JsonNesting, ParsingRefusesTextTooDeepToCopy) {
  EXPECT_TRUE(parseJson(nested(kMaxJsonNesting)));
  EXPECT_FALSE(parseJson(nested(kMaxJsonNesting + 1)));
  EXPECT_FALSE(parseJson(nested(100000, R"({"f":[)", "]}")));
}

}  // namespace
}  // namespace korvane
