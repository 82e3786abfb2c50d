// The readers every builder shares: which values count as a number, a flag or a text, and where the
// node's style map stands in for the node.
#include "renderer/node_values.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(NodeValueReadersTest, NumbersFlagsAndTexts) {
  // Every node goes through three readers, so one row shows where they differ. For the null row,
  // nodeOrStyleNumber falls through to the style's 9, numberOf stays empty because it never looks
  // at the style, and the flag comes from the style as well.
  struct Case {
    const char* name;
    Json node;
    std::optional<double> nodeOrStyle;  // nodeOrStyleNumber(node, "k")
    std::optional<double> ownOnly;      // numberOf(node, "k")
    bool flag;                          // isTrue(nodeOrStyle(node, "f"))
  };
  const Case cases[] = {
      {"number on the node", {{"k", 3}, {"style", {{"k", 9}}}}, 3, 3, false},
      {"null on the node: the style's", {{"k", nullptr}, {"style", {{"k", 9}, {"f", true}}}}, 9, std::nullopt, true},
      {"absent on the node: the style's", {{"style", {{"k", 2.5}}}}, 2.5, std::nullopt, false},
      {"a text is no number and hides the style's", {{"k", "12"}, {"style", {{"k", 9}}}}, std::nullopt, std::nullopt,
       false},
      {"a style that is a text", {{"style", "muted"}}, std::nullopt, std::nullopt, false},
      {"flags are the boolean true only", {{"f", "true"}, {"style", {{"f", true}}}}, std::nullopt, std::nullopt, false},
      {"a false flag on the node hides the style's", {{"f", false}, {"style", {{"f", true}}}}, std::nullopt,
       std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nodeOrStyleNumber(c.node, "k"), c.nodeOrStyle) << c.name;
    EXPECT_EQ(numberOf(c.node, "k"), c.ownOnly) << c.name;
    // The value is picked first and its type is tested afterwards. A text "true" on the node is
    // therefore picked over the style's true and then fails as a flag.
    EXPECT_EQ(isTrue(nodeOrStyle(c.node, "f")), c.flag) << c.name;
  }
  EXPECT_FALSE(isTrue(nullptr));

  // A whole number stored as a double keeps its decimal, texts inside a list lose their quotes,
  // and a null or a node that is no map gives an empty text.
  EXPECT_EQ(textFormOf({{"k", 1.0}}, "k"), "1.0");
  EXPECT_EQ(textFormOf({{"k", {1, "a"}}}, "k"), "[1, a]");
  EXPECT_EQ(textFormOf({{"k", nullptr}}, "k"), "");
  EXPECT_EQ(textFormOf(Json::array(), "k"), "");

  // The value wins over the text and may be a number; a null value counts as absent, and the label
  // is not consulted.
  EXPECT_EQ(ownNodeText({{"value", 7}, {"text", "t"}}), "7");
  EXPECT_EQ(ownNodeText({{"value", nullptr}, {"text", "t"}}), "t");
  EXPECT_EQ(ownNodeText({{"label", "l"}}), "");
}

}  // namespace
}  // namespace korvane
