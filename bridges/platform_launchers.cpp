// Handing URIs to the system (links, mails, messages, phone numbers) and running processes.
#include "bridges/platform_fields.h"
#include "bridges/platform_operations.h"

#include "core/error.h"

#include <algorithm>

namespace korvane {

namespace {

// Letters, digits and "-._~" kept, a space as "+", everything else percent-encoded from UTF-8.
QString formComponent(const QString& text) {
  // The space is exempted from encoding so that the replacement can find it. A real plus sign is
  // already %2B by then, so the two stay distinct: "a b+c" gives "a+b%2Bc".
  return QString::fromLatin1(QUrl::toPercentEncoding(text, " ")).replace(u' ', u'+');
}

// encodeURIComponent: a space becomes %20.
QString uriComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()")); }

// Opens a URI text that its caller has already encoded, hence the strict parsing. A text that
// doesn't parse throws, but a failed opening does not: it is reported as `launched` false in
// otherwise normal fields.
QCoro::Task<Json> launchUri(PlatformFacilities facilities, QString text) {
  const QUrl uri = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
  if (!uri.isValid()) throw AppException(uri.errorString());
  const bool launched = co_await facilities.uris->openWithSystem(uri);
  Json fields = Json::object();
  fields["uri"] = text.toStdString();
  fields["launched"] = launched;
  fields["note"] = kLaunchNote;
  co_return fields;
}

}  // namespace

std::string processTimedOutText(long long seconds) {
  return "Process timed out after " + std::to_string(seconds) + " seconds.";
}

// Empty parts are left out altogether: the subject "Hi there" with no recipients and no body gives
// "mailto:?subject=Hi+there".
QString mailtoUri(const Json& action) {
  const QStringList to = listOrCsv(find(action, "to"));
  const QStringList cc = listOrCsv(find(action, "cc"));
  const QStringList bcc = listOrCsv(find(action, "bcc"));
  QStringList query;
  const QString subject = QString::fromStdString(fieldText(action, "subject"));
  const QString body = QString::fromStdString(fieldText(action, "body"));
  if (!subject.isEmpty()) query << "subject=" + formComponent(subject);
  if (!body.isEmpty()) query << "body=" + formComponent(body);
  if (!cc.isEmpty()) query << "cc=" + formComponent(cc.join(u','));
  if (!bcc.isEmpty()) query << "bcc=" + formComponent(bcc.join(u','));
  // The comma stays unencoded here because it separates the recipients; in cc and bcc, which go
  // through formComponent, it becomes %2C.
  QString text = "mailto:" + QString::fromLatin1(QUrl::toPercentEncoding(to.join(u','), "@,+"));
  if (!query.isEmpty()) text += u'?' + query.join(u'&');
  return text;
}

QString smsUri(const Json& action) {
  const QStringList to = listOrCsv(find(action, "to"));
  const QString body = QString::fromStdString(fieldText(action, "body"));
  // The plus sign of an international number and the separating commas are kept: ["+1 2", "3"]
  // gives "sms:+1%202,3".
  QString text = "sms:" + QString::fromLatin1(QUrl::toPercentEncoding(to.join(u','), "+,"));
  if (!body.isEmpty()) text += "&body=" + uriComponent(body);
  return text;
}

QCoro::Task<Json> openUriFields(PlatformFacilities facilities, Json action) {
  const QUrl uri(trimmedField(action, "url"), QUrl::TolerantMode);
  // A text such as "folder/page" parses as a valid relative URL, so validity alone is not enough
  // and the scheme is tested too. An empty `url` is not valid and fails here as well.
  if (!uri.isValid() || uri.scheme().isEmpty()) throw AppException(kUriWithSchemeRequired);
  const bool launched = co_await facilities.uris->openWithSystem(uri);
  // This gives the parsed form, which can differ from the text in the action because tolerant
  // parsing may mend it.
  co_return Json{{"url", uri.toString().toStdString()}, {"launched", launched}};
}

QCoro::Task<Json> composeEmailFields(PlatformFacilities facilities, Json action) {
  co_return co_await launchUri(facilities, mailtoUri(action));
}

QCoro::Task<Json> composeSmsFields(PlatformFacilities facilities, Json action) {
  co_return co_await launchUri(facilities, smsUri(action));
}

QCoro::Task<Json> phoneDialFields(PlatformFacilities facilities, Json action) {
  QString number = trimmedField(action, "number");
  // `to` stands in only when `number` is absent or null; an empty `number` is not replaced and
  // fails the next check. Testing with `has` first also keeps the subscript from adding a missing
  // key to the action.
  if (!has(action, "number") || action["number"].is_null()) number = trimmedField(action, "to");
  if (number.isEmpty()) throw AppException(kNumberRequired);
  co_return co_await launchUri(facilities, "tel:" + QString::fromLatin1(QUrl::toPercentEncoding(number, "+")));
}

QCoro::Task<Json> processRunFields(PlatformFacilities facilities, Json action) {
  const QString executable = trimmedField(action, "executable");
  if (executable.isEmpty()) throw AppException(kExecutableRequired);
  QStringList arguments;
  Json used = Json::array();
  // Anything but a list is ignored, and the program then runs without arguments.
  if (const Json* given = find(action, "arguments"); given && given->is_array()) {
    for (const Json& item : *given) {
      // A null item becomes an empty argument rather than being dropped, so the arguments after it
      // keep their positions.
      const std::string text = item.is_null() ? std::string() : (item.is_string() ? item.get<std::string>() : textForm(item));
      arguments << QString::fromStdString(text);
      used.push_back(text);
    }
  }
  // The limit is 10 seconds when none is given; 0 becomes 1 and 120 becomes 30.
  const long long seconds = std::clamp(intOrDefault(find(action, "timeoutSeconds"), 10), 1LL, 30LL);
  const ProcessOutcome outcome = co_await facilities.processes->run(executable, arguments, std::chrono::seconds(seconds));
  Json fields = Json::object();
  fields["executable"] = executable.toStdString();
  fields["arguments"] = std::move(used);
  // An exit code other than 0 is not turned into a failure here; the caller reads it from this
  // field.
  fields["exitCode"] = outcome.exitCode;
  fields["stdout"] = outcome.standardOutput.toStdString();
  fields["stderr"] = outcome.standardError.toStdString();
  co_return fields;
}

}  // namespace korvane
