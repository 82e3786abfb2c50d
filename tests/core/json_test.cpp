/*
 * Pins how JSON values become text and how they are read back by key. The writers must share one
 * number format and one way of escaping, whether a value stands alone or inside a list. The
 * readers answer a fallback where a member is missing or of another kind.
 */
#include "core/json.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(NumberText, FollowsTheOneRule) {
  struct Case {
    double value;
    const char* text;
  };
  // A whole double keeps ".0", which sets it apart from an integer. Digits are still written out
  // at 1e16 and 0.000001, while 1e21 and 1e-7 take an exponent without padding zeros.
  const Case cases[] = {
      {1.0, "1.0"},     {0.1, "0.1"},       {1.5, "1.5"},          {-2.25, "-2.25"},
      {1e16, "10000000000000000.0"},        {1e-7, "1e-7"},        {1e21, "1e+21"},
      {1.5e-7, "1.5e-7"}, {0.000001, "0.000001"}, {123456.789, "123456.789"}, {0.0, "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST(JsonWriters, KeepOrderAndUseTheNumberRule) {
  Json v = Json::object();
  v["b"] = 1;
  v["a"] = 2.0;
  v["list"] = Json::array({1e-7, "x", nullptr, true});
  v["empty"] = Json::object();
  EXPECT_EQ(dumpCompact(v), R"({"b":1,"a":2.0,"list":[1e-7,"x",null,true],"empty":{}})");
  EXPECT_EQ(dumpIndented(Json::object({{"k", Json::array({1, 2})}, {"e", Json::array()}})),
            "{\n  \"k\": [\n    1,\n    2\n  ],\n  \"e\": []\n}");
}

TEST(JsonWriters, InvalidUtf8NeverThrows) {
  Json v = std::string("bad \xff\xfe text");
  // A plain dump() in nlohmann throws on invalid UTF-8, so the writers must ask for another error
  // handler.
  EXPECT_NO_THROW(dumpCompact(v));
  EXPECT_NO_THROW(jsonStringLiteral("\xc3"));
}

// Texts are escaped exactly as nlohmann escapes them (invalid UTF-8 replaced), whatever mix of
// plain runs, escapes and multi-byte characters they hold.
TEST(JsonWriters, EscapeTextsAsNlohmannDoes) {
  // The length of 21 is needed for the text with the NUL: without it the string would end after
  // "nul ".
  const std::string texts[] = {
      "",
      "plain text",
      R"({"items":[{"id":1,"note":"a \"quoted\" word"}]})",
      "tab\tnew line\ncarriage\rfeed\fback\b",
      std::string("nul \0 unit \x1f delete \x7f", 21),
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8",
      "bad \xff\xfe text",
      "cut \xE2\x82",
      "surrogate \xED\xA0\x80 inside",
      "overlong \xC0\xAF",
  };
  for (const std::string& text : texts) {
    const std::string expected = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    EXPECT_EQ(jsonStringLiteral(text), expected) << text;
    EXPECT_EQ(dumpCompact(Json::array({text})), "[" + expected + "]") << text;
  }
}

TEST(TextForm, ShowsValuesAsTextFields) {
  Json m = Json::object({{"a", 1}, {"b", Json::array({"x", 2.0, nullptr})}, {"c", true}});
  // The null in the list becomes an empty text but keeps its separator, hence "[x, 2.0, ]".
  EXPECT_EQ(textForm(m), "{a: 1, b: [x, 2.0, ], c: true}");
  EXPECT_EQ(textForm(nullptr), "");
  EXPECT_EQ(textForm("plain"), "plain");
}

TEST(SafeReaders, MissingOrWrongKindGivesFallback) {
  const Json m = Json::object({{"s", "t"}, {"n", 3}, {"f", 2.7}, {"o", Json::object()}});
  EXPECT_EQ(textOf(m, "s"), "t");
  // The number 3 is not turned into "3"; the wrong kind gives the fallback. A real number does
  // pass as an integer below, cut from 2.7 to 2.
  EXPECT_EQ(textOf(m, "n", "x"), "x");
  EXPECT_EQ(intOf(m, "f"), 2);
  EXPECT_FALSE(intOf(m, "missing").has_value());
  EXPECT_TRUE(mapOf(m, "s").is_object());
  EXPECT_TRUE(listOf(Json("not a map"), "x").is_array());
  EXPECT_FALSE(parseJson("{\"a\":").has_value());
}

}  // namespace
}  // namespace korvane
