/*
 * Pins how secrets are masked in free text and in JSON header maps. The text tests compare the
 * results of redactSecrets, which takes a text and a length limit, while the header test checks
 * redactHeaderValues and isSecretHeaderName against the same list of names, so the two cannot
 * drift apart.
 */
#include "core/redaction.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(RedactSecrets, MasksKnownSecretForms) {
  struct Case {
    const char* name;
    QString in;
    QString out;
  };
  // Fifteen characters after the prefix stay as they are, while the case below with sixteen is
  // masked, so the two together fix the shortest key at sixteen.
  const QString key15 = "sk-" + QString(15, 'a');
  const Case cases[] = {
      {"bearer", "Authorization: Bearer abc.DEF-123_x", "Authorization: Bearer [REDACTED]"},
      {"bearer lower case", "x bearer   tok", "x Bearer [REDACTED]"},
      {"short secret key stays", key15, key15},
      {"secret key", "k=sk-" + QString(16, 'b'), "k=sk-[REDACTED]"},
      {"project key", "sk-proj-abcDEF_12", "sk-proj-[REDACTED]"},
      {"json authorization", R"({"Authorization": "Basic dXNlcg=="})", R"({"Authorization": "[REDACTED]"})"},
      {"json api key unterminated", R"({"apiKey":"abc)", R"({"apiKey":"[REDACTED])"},
      {"x-api-key", R"("X-API-KEY" : "v")", R"("X-API-KEY" : "[REDACTED]")"},
      {"number value untouched", R"({"apiKey": 5})", R"({"apiKey": 5})"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactSecrets(c.in, 1200), c.out) << c.name;
}

TEST(RedactSecrets, CutsWithTheFullLength) {
  // The marker comes on top of the limit and gives the original length, 1500, rather than the 300
  // characters cut.
  EXPECT_EQ(redactSecrets(QString(1500, 'x'), 1200), QString(1200, 'x') + "... [truncated 1500 chars]");
  EXPECT_EQ(redactSecrets(QString(1200, 'x'), 1200), QString(1200, 'x'));
}

TEST(RedactSecrets, NeverSplitsASurrogatePair) {
  // The four-byte character takes UTF-16 units 3 and 4, so a limit of 4 falls inside its pair and
  // the cut must step back to 3.
  QString text = QString(3, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
  QString cut = redactSecrets(text, 4);
  EXPECT_TRUE(cut.startsWith("aaa..."));
  EXPECT_FALSE(cut.at(3).isHighSurrogate());
}

TEST(RedactHeaderValues, MasksCredentialHeadersOnly) {
  const Json headers = Json::parse(R"({"Authorization": "a", "cookie": "c", "X-Auth-Token": "t", "X-Session-Id": "s",
                                       "Proxy-Authorization": "p", "X-Api-Key": "k", "Content-Type": "json", "Accept": "*/*"})");
  const Json masked = redactHeaderValues(headers);
  for (auto it = masked.begin(); it != masked.end(); ++it) {
    const bool secret = it.key() != "Content-Type" && it.key() != "Accept";
    EXPECT_EQ(it.value() == kRedactedHeaderValue, secret) << it.key();
    EXPECT_EQ(isSecretHeaderName(it.key()), secret) << it.key();
  }
  EXPECT_EQ(masked["Accept"], "*/*");
}

}  // namespace
}  // namespace korvane
