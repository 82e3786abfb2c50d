/*
 * Holds readJsonText to nlohmann's Json::parse, which serves as the reference. Two fixed lists pin
 * what must be read and what must be refused, and random damaged texts then look for disagreement
 * on inputs the lists lack. Results are compared with sameValue, because Json's own == is too
 * lenient about numbers.
 */
#include "core/json_text_reader.h"

#include "core/json_nesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace korvane {
namespace {

// Same kinds (signed, unsigned and real numbers apart), same values, same key order.
bool sameValue(const Json& a, const Json& b) {
  // Json's == calls 1 and 1.0 equal, so the kinds are compared first.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // The loop below stops only at the end of a, so a shorter b would be read past its end.
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !sameValue(x.value(), y.value())) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sameValue(a[i], b[i])) return false;
    return true;
  }
  // -0.0 == 0.0 is true for doubles; only the sign bit tells them apart.
  if (a.is_number_float()) return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
  return a == b;
}

// What the reader makes of a text must be what the full parser makes of it; a text the full parser
// refuses, the reader refuses too.
void expectAgreesWithFullParser(const std::string& text, const std::string& name) {
  const std::optional<Json> quick = readJsonText(text);
  // With false as the third argument a syntax error gives a discarded value instead of an
  // exception.
  const Json full = Json::parse(text, nullptr, false);
  // A refusal passes here even if the full parser reads the text. Texts that must be read
  // therefore need their own has_value check, as in the next test.
  if (!quick) return;
  // A failed ASSERT leaves only this helper, not the test that called it, so a caller that wants
  // to stop has to ask HasFatalFailure.
  ASSERT_FALSE(full.is_discarded()) << name << ": accepted what the full parser refuses: " << text;
  EXPECT_TRUE(sameValue(*quick, full)) << name << ": " << quick->dump() << " vs " << full.dump();
}

TEST(JsonTextReader, ReadsWellFormedTextAsTheFullParserDoes) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The number list touches both 64-bit borders: 18446744073709551615 is the largest unsigned
  // value and -9223372036854775808 the smallest signed one. One step past either is refused in the
  // next test.
  const Case cases[] = {
      {"scalars at the root", R"( 12 )"},
      {"nested maps and lists", R"({"a":[1,{"b":null,"c":[true,false]}],"d":{}, "e":[]})"},
      {"key order kept, not sorted", R"({"z":1,"a":2,"m":3})"},
      {"a repeated key keeps its first place and its last value", R"({"a":1,"b":2,"a":3})"},
      {"signed, unsigned and real numbers", R"([0,-0,7,-7,18446744073709551615,-9223372036854775808,1.5,-0.0,1e3,2E-2,1.25e+2])"},
      {"escapes", R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u20ac","\ud83d\ude00","\u0000"])"},
      {"raw UTF-8 of every length", "[\"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]"},
      {"whitespace of every kind", " \t\r\n{ \"a\" :\n[ 1 ,\t2 ] }\r\n"},
      {"long texts", "[\"" + std::string(100000, 'x') + "\",\"" + std::string(5000, 'y') + "\\n\"]"},
  };
  for (const auto& c : cases) {
    const std::optional<Json> quick = readJsonText(c.text);
    ASSERT_TRUE(quick.has_value()) << c.name;
    const Json full = Json::parse(c.text);
    EXPECT_TRUE(sameValue(*quick, full)) << c.name << ": " << quick->dump() << " vs " << full.dump();
  }
}

TEST(JsonTextReader, RefusesWhatItDoesNotRead) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Some of these are refused by choice and not by JSON's grammar: the full parser turns
  // 18446744073709551616 into a double. The comparison with the full parser accepts every refusal,
  // so this list is what pins them.
  const Case cases[] = {
      {"empty", ""},
      {"only whitespace", "  \n"},
      {"cut off in a string", R"({"a":"bc)"},
      {"cut off after a key", R"({"a")"},
      {"trailing comma", "[1,2,]"},
      {"trailing text", "{} x"},
      {"a second value", "1 2"},
      {"leading zero", "[01]"},
      {"bare minus", "[-]"},
      {"dot without digits", "[1.]"},
      {"exponent without digits", "[1e+]"},
      {"plus sign", "[+1]"},
      {"control character in a string", "[\"a\tb\"]"},
      {"unknown escape", R"(["\x"])"},
      {"short unicode escape", R"(["\u12"])"},
      {"lone high surrogate", R"(["\ud83d"])"},
      {"lone low surrogate", R"(["\ude00"])"},
      {"high surrogate before a non-surrogate", R"(["\ud83d\u0041"])"},
      {"overlong UTF-8", "[\"\xC0\xAF\"]"},
      {"encoded surrogate", "[\"\xED\xA0\x80\"]"},
      {"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]"},
      {"cut-off UTF-8", "[\"\xE2\x82\"]"},
      {"unquoted key", "{a:1}"},
      {"misspelt literal", "[tru]"},
      {"comment", "[1/*x*/]"},
      {"byte order mark", "\xEF\xBB\xBF[1]"},
      {"integer beyond 64 bits", "[18446744073709551616]"},
      {"negative integer beyond 64 bits", "[-9223372036854775809]"},
      {"real beyond double", "[1e400]"},
      {"too deep", std::string(kMaxJsonNesting + 1, '[') + std::string(kMaxJsonNesting + 1, ']')},
  };
  for (const auto& c : cases) EXPECT_FALSE(readJsonText(c.text).has_value()) << c.name;
  // Nesting up to the limit is read.
  EXPECT_TRUE(readJsonText(std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']')).has_value());
}

// Random values written out and damaged byte by byte: whatever the reader accepts, the full parser
// reads to the same value.
TEST(JsonTextReader, AgreesWithTheFullParserOnDamagedText) {
  // The fixed seed makes a failing round come back on each run. The standard fixes the output of
  // mt19937 but not that of its distributions, which is why pick takes a plain remainder.
  std::mt19937 random(20261217);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* fragments[] = {"\"k\"", "\"\\u00e9\"", "\"\xC3\xA9\"", "-12", "3.5e-3", "0", "true", "null",
                          "[", "]", "{", "}", ",", ":", "\"", "\\", "1e", "\xF0\x9F\x98\x80", " "};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Even rounds string together 1 to 12 fragments, which seldom form valid JSON. Odd rounds
    // damage a valid text in 1 to 3 places, so much of it still parses and the comparison gets
    // past the first bytes.
    if (round % 2 == 0) {
      const int count = 1 + pick(12);
      for (int i = 0; i < count; ++i) text += fragments[pick(static_cast<int>(std::size(fragments)))];
    } else {
      text = R"({"a":[1,-2,3.25,"x\n\u00e9",{"b":null,"c":true}],"d":"yz","a":false})";
      for (int cuts = 1 + pick(3); cuts > 0; --cuts) {
        // pick needs a count above zero. At most three bytes are ever erased from the much longer
        // text, so its size never gets there.
        const auto at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
        switch (pick(3)) {
          case 0: text.erase(at, 1); break;
          // Any byte may come in, including control characters, quotes and broken pieces of UTF-8.
          case 1: text.insert(at, 1, static_cast<char>(pick(256))); break;
          default: text[at] = static_cast<char>(pick(256)); break;
        }
      }
    }
    expectAgreesWithFullParser(text, "round " + std::to_string(round));
    // Stops at the first text wrongly accepted instead of reporting thousands of rounds.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace korvane
