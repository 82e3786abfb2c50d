/*
 * Rewrites text through a fixed table of patterns and then cuts it to length; JSON values are
 * turned into text first and take the same path. Header maps are masked by header name instead,
 * whatever their values look like.
 */
#include "core/redaction.h"

#include <QRegularExpression>

namespace korvane {

namespace {

struct Replacement {
  QRegularExpression pattern;
  QString replacement;
};

const std::vector<Replacement>& replacements() {
  static const std::vector<Replacement> table = [] {
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    auto field = [&](const char* name) {
      // The closing quote is optional, so a value whose text breaks off before it is masked too.
      return Replacement{
          QRegularExpression(QStringLiteral("(\"%1\"\\s*:\\s*\")[^\"]+(\"?)").arg(QLatin1String(name)), ci),
          QStringLiteral("\\1[REDACTED]\\2")};
    };
    // The order matters: the general "sk-" pattern would also match a long "sk-proj-" key and lose
    // its prefix. Once masked, "sk-proj-[REDACTED]" has only the five characters "proj-" before
    // the bracket, short of the sixteen that pattern needs.
    return std::vector<Replacement>{
        {QRegularExpression(QStringLiteral("sk-proj-[A-Za-z0-9_-]+")), QStringLiteral("sk-proj-[REDACTED]")},
        {QRegularExpression(QStringLiteral("sk-[A-Za-z0-9_-]{16,}")), QStringLiteral("sk-[REDACTED]")},
        {QRegularExpression(QStringLiteral("Bearer\\s+[A-Za-z0-9_.-]+"), ci), QStringLiteral("Bearer [REDACTED]")},
        field("authorization"),
        field("x-api-key"),
        field("apiKey"),
    };
  }();
  return table;
}

}  // namespace

QString redactSecrets(const QString& text, int maxLength) {
  QString out = text;
  // Masking comes before the cut, because a key cut short could slip past its pattern: "sk-" and
  // twenty characters, cut at ten, would keep seven.
  for (const auto& r : replacements()) out.replace(r.pattern, r.replacement);
  if (maxLength >= out.size()) return out;
  int cut = std::max(0, maxLength);
  if (cut > 0 && out.at(cut - 1).isHighSurrogate()) --cut;
  // The number is the whole masked length, not the part dropped, and the note comes on top of
  // maxLength: 25 characters cut at 10 give 10 and "... [truncated 25 chars]".
  return out.left(cut) + QStringLiteral("... [truncated %1 chars]").arg(out.size());
}

bool isSecretHeaderName(const std::string& name) {
  // Trimming and lower-casing let " X-Api-Key " match the part "api-key".
  const QString lower = QString::fromStdString(name).trimmed().toLower();
  static const char* const exact[] = {"authorization", "proxy-authorization", "cookie", "set-cookie"};
  for (const char* candidate : exact)
    if (lower == QLatin1String(candidate)) return true;
  static const char* const parts[] = {"token", "secret", "password", "passwd", "api-key", "apikey", "api_key",
                                      "auth",  "session", "signature", "cookie", "credential"};
  for (const char* part : parts)
    if (lower.contains(QLatin1String(part))) return true;
  return false;
}

Json redactHeaderValues(const Json& headers) {
  // Anything but an object has no header names to judge and comes back unchanged.
  if (!headers.is_object()) return headers;
  Json out = Json::object();
  for (auto it = headers.begin(); it != headers.end(); ++it)
    out[it.key()] = isSecretHeaderName(it.key()) ? Json(kRedactedHeaderValue) : it.value();
  return out;
}

QString redactSecrets(const Json& value, int maxLength) {
  return redactSecrets(QString::fromStdString(textForm(value)), maxLength);
}

}  // namespace korvane
