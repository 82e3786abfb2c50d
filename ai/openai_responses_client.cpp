/*
 * Sends a JSON request to the OpenAI Responses endpoint and turns the reply into plugin source or
 * a readable error. postOpenAiResponses fixes the address and body once, then repeats attemptOnce
 * after a time-out or a 429 that is not a quota error, waiting in between. Replies leave
 * attemptOnce with the key masked, and error statuses come back as replies, not exceptions;
 * pluginSourceFromReply turns them into exceptions through describeOpenAiError. The time limits
 * sit in one process-wide object that tests can replace.
 */
#include "ai/openai_responses_client.h"

#include "ai/answer_normalisation.h"
#include "ai/openai_reply_reading.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "plugins/plugin_source.h"
#include "plugins/plugin_state.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <stdexcept>

namespace korvane {

namespace {

// Counts the first try too, so a request waits at most twice: after attempt 0 and after attempt 1.
constexpr int kAttempts = 3;
// Counted in UTF-16 units, as excerptOf cuts a QString; the three dots it adds come on top.
constexpr size_t kBodyExcerptLength = 500;

OpenAiTimings& timingsInForce() {
  static OpenAiTimings timings;
  return timings;
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }
std::string lowered(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// The field of the error object in its text form; absent counts as empty.
std::string errorField(const Json& error, const char* key) {
  const Json* value = find(error, key);
  return value ? textForm(*value) : std::string();
}

// The match is exact, and replyHeadAndBody stores header names in lower case, so ask for them in
// lower case.
const std::string* headerOf(const OpenAiReply& reply, const std::string& name) {
  auto it = reply.headers.find(name);
  return it == reply.headers.end() ? nullptr : &it->second;
}

// An HTTP date in any of the three forms servers send (RFC 1123, RFC 850, asctime), all in GMT, or a
// date with a numeric offset; an invalid QDateTime for anything else.
QDateTime parseHttpDate(const QString& text) {
  static const QStringList months =
      QStringLiteral("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec").split(QLatin1Char(' '));
  static const QRegularExpression rfc1123(
      QStringLiteral("^[A-Za-z]{3}, (\\d{1,2}) ([A-Za-z]{3}) (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
  static const QRegularExpression rfc850(
      QStringLiteral("^[A-Za-z]+, (\\d{1,2})-([A-Za-z]{3})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
  static const QRegularExpression asctime(
      QStringLiteral("^[A-Za-z]{3} ([A-Za-z]{3}) +(\\d{1,2}) (\\d{2}):(\\d{2}):(\\d{2}) (\\d{4})$"));
  // timeAt is the capture group of the hour; minute and second must be the next two. An unknown
  // month name has index -1, arrives here as month 0 and gives an invalid date.
  auto make = [](int year, int month, int day, const QRegularExpressionMatch& m, int timeAt) {
    if (month < 1) return QDateTime();
    return QDateTime(QDate(year, month, day),
                     QTime(m.captured(timeAt).toInt(), m.captured(timeAt + 1).toInt(), m.captured(timeAt + 2).toInt()),
                     Qt::UTC);
  };
  QRegularExpressionMatch m = rfc1123.match(text);
  if (m.hasMatch()) return make(m.captured(3).toInt(), months.indexOf(m.captured(2)) + 1, m.captured(1).toInt(), m, 4);
  m = rfc850.match(text);
  if (m.hasMatch()) {
    const int year = m.captured(3).toInt();
    // A two-digit year below 70 belongs to this century: 37 becomes 2037, while 94 becomes 1994.
    return make(year < 70 ? 2000 + year : 1900 + year, months.indexOf(m.captured(2)) + 1, m.captured(1).toInt(), m, 4);
  }
  m = asctime.match(text);
  if (m.hasMatch()) return make(m.captured(6).toInt(), months.indexOf(m.captured(1)) + 1, m.captured(2).toInt(), m, 3);
  return QDateTime::fromString(text, Qt::RFC2822Date);
}

QCoro::Task<> waitBeforeRetry(std::chrono::milliseconds delay) {
  // A copy, not a reference: the wait function must outlive the suspension even if the timings are
  // replaced meanwhile.
  const OpenAiTimings timings = openAiTimings();
  if (timings.wait) {
    co_await timings.wait(delay);
  } else {
    co_await QCoro::sleepFor(delay);
  }
}

// One attempt: a fresh client, the whole reply read within the limit. Nothing when the limit passed
// (the exchange is then aborted); throws the transport's text for any other failure.
QCoro::Task<std::optional<OpenAiReply>> attemptOnce(QUrl url, std::string apiKey, QByteArray body,
                                                    std::chrono::milliseconds limit) {
  // Let go from the event loop: the waiter below may resume inside the reply's own `finished`.
  struct DeleteLater {
    void operator()(QObject* object) const {
      if (object) object->deleteLater();
    }
  };
  // Declared before the reply, so at the end of the scope the reply is queued for deletion first
  // and its manager after it.
  std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager());
  QNetworkRequest request(url);
  // A redirect comes back as a plain 3xx reply, so the Authorization header is not sent on to
  // another address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  request.setRawHeader("Authorization", bearerAuthorization(apiKey));
  std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->post(request, body));
  // The body is taken as it arrives; one that passes the bound (or announces it will) is not read
  // further: an answer that large is never used, and an error page needs only its start.
  auto received = std::make_shared<QByteArray>();
  // The flag and the buffer are shared with the slots below, which may outlive this coroutine
  // frame because the reply is deleted later from the event loop.
  auto cut = std::make_shared<bool>(false);
  QNetworkReply* network = reply.get();
  // The flag is set before abort, because abort emits `finished` and both the slots and the
  // resumed waiter decide by it. Truncating keeps the kept part within the bound.
  const auto cutAt = [network, received, cut] {
    *cut = true;
    received->truncate(kOpenAiReplyBodyLimit);
    network->abort();  // the waiter resumes on `finished`; the reply is let go from the event loop
  };
  // Only a 2xx reply is given up on its announced length. An error reply of the same length is
  // read up to the bound, so its message can still be shown.
  QObject::connect(network, &QNetworkReply::metaDataChanged, network, [network, cut, cutAt] {
    const int status = network->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = network->header(QNetworkRequest::ContentLengthHeader);
    if (!*cut && status >= 200 && status <= 299 && length.isValid() && length.toLongLong() > kOpenAiReplyBodyLimit)
      cutAt();
  });
  QObject::connect(network, &QNetworkReply::readyRead, network, [network, received, cut, cutAt] {
    if (*cut) return;
    received->append(network->readAll());
    // A body of exactly the limit passes; one byte more cuts it.
    if (received->size() > kOpenAiReplyBodyLimit) cutAt();
  });
  co_await qCoro(network).waitForFinished(limit);
  // Tested before anything else: an aborted reply also counts as finished, and replyFromNetwork
  // would report it as a broken connection.
  if (*cut) {
    OpenAiReply head = replyHeadAndBody(*reply, *received);
    // A cut success is useless as an answer, so it throws. A cut error reply goes back with its
    // status and the start of its body.
    if (head.status == 0 || (head.status >= 200 && head.status <= 299)) throw AppException(kOpenAiAnswerTooLarge);
    co_return withoutApiKey(std::move(head), apiKey);
  }
  // Still unfinished means that the wait ended through the limit. The empty result tells
  // postOpenAiResponses to try again, whereas a transport failure throws and ends the request.
  if (!reply->isFinished()) {
    reply->abort();
    co_return std::nullopt;
  }
  // Picks up only what arrived since the last readyRead. The earlier bytes have already been taken
  // out of the reply, so the collected buffer must be passed on, not the reply alone.
  received->append(reply->readAll());
  co_return withoutApiKey(replyFromNetwork(*reply, *received), apiKey);
}

// The model's refusal texts (output[].content[] items of type "refusal"), joined with one space.
std::string refusalText(const std::optional<Json>& body) {
  const Json* output = body ? find(*body, "output") : nullptr;
  std::string text;
  if (!output || !output->is_array()) return text;
  for (const Json& item : *output) {
    const Json* content = find(item, "content");
    if (!content || !content->is_array()) continue;
    for (const Json& part : *content) {
      // Collapsing white space also empties a blank refusal, which is then skipped.
      const std::string refusal = QString::fromStdString(textOf(part, "refusal")).simplified().toStdString();
      if (!refusal.empty()) text += (text.empty() ? "" : " ") + refusal;
    }
  }
  return text;
}

}  // namespace

const OpenAiTimings& openAiTimings() { return timingsInForce(); }

void setOpenAiTimingsForTesting(OpenAiTimings timings) { timingsInForce() = std::move(timings); }

QUrl openAiBaseUrl() {
  // Read anew on each call, so a changed base address applies from the next request on.
  Preferences preferences;
  QString text = preferences.getString(profilePreferenceKey(QString::fromLatin1(kOpenAiBaseUrlPreference)))
                     .value_or(QString())
                     .trimmed();
  if (text.isEmpty()) text = QString::fromLatin1(kOpenAiDefaultBaseUrl);
  // Strict mode rejects a malformed address instead of quietly correcting it.
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
    throw AppException(kOpenAiInvalidBaseUrl);
  // Plain http would carry the key unencrypted over the network, so it is accepted only when the
  // host is this machine.
  if (scheme == u"http" && !isLoopbackHost(url.host())) throw AppException(kOpenAiInsecureBaseUrl);
  return url;
}

QUrl openAiEndpoint(const QString& path) {
  QUrl url = openAiBaseUrl();
  QString base = url.path();
  while (base.endsWith(u'/')) base.chop(1);
  // The path must begin with a slash, as none is added here: a base path of "/v1/" and "/x" give
  // "/v1/x".
  url.setPath(base + path);
  return url;
}

Json openAiRequestMap(const std::string& systemText, const Json& userDocument) {
  Json request = Json::object();
  request["model"] = kOpenAiPluginModel;
  // The user document travels as compact JSON text inside the content string, not as a nested
  // object.
  request["input"] = Json::array({Json{{"role", "system"}, {"content", systemText}},
                                  Json{{"role", "user"}, {"content", dumpCompact(userDocument)}}});
  return request;
}

QCoro::Task<OpenAiReply> postOpenAiResponses(std::string apiKey, Json request) {
  const QUrl url = openAiEndpoint(QString::fromLatin1(kOpenAiResponsesPath));
  const QByteArray body = QByteArray::fromStdString(dumpCompact(request));
  for (int attempt = 0;; ++attempt) {
    std::optional<OpenAiReply> reply = co_await attemptOnce(url, apiKey, body, openAiTimings().attemptLimit);
    if (!reply) {
      // A time-out on attempt 0 waits 1 second, on attempt 1 waits 3 seconds, and on attempt 2
      // throws.
      if (attempt + 1 >= kAttempts) throw AppException(kOpenAiTimedOut);
      co_await waitBeforeRetry(std::chrono::seconds(attempt == 0 ? 1 : 3));
      continue;
    }
    // Waiting does not restore a used-up quota, so that 429 returns at once. A 429 on the last
    // attempt is returned too, leaving its wording to the caller; other statuses, a 500 included,
    // are not retried.
    if (reply->status != 429 || attempt + 1 >= kAttempts || isOpenAiQuotaError(*reply)) co_return std::move(*reply);
    co_await waitBeforeRetry(retryDelayFor(*reply, attempt));
  }
}

std::chrono::milliseconds retryDelayFor(const OpenAiReply& reply, int attempt) {
  const std::chrono::milliseconds longest = openAiTimings().longestRetryWait;
  const std::string* given = nullptr;
  // The first header present decides alone. When its value cannot be used, the fixed step at the
  // end applies, not the next header.
  for (const char* name : {"retry-after", "Retry-After", "x-ratelimit-reset-requests", "x-ratelimit-reset-tokens"}) {
    if ((given = headerOf(reply, name))) break;
  }
  if (given) {
    const QString text = QString::fromStdString(*given).trimmed();
    bool isNumber = false;
    const qlonglong seconds = text.toLongLong(&isNumber);
    // A value of 20 gives 20 seconds, or the longest wait if that is shorter. Zero or a negative
    // number skips the date branch as well and takes the fixed step.
    if (isNumber && seconds > 0) return std::min<std::chrono::milliseconds>(std::chrono::seconds(seconds), longest);
    const QDateTime date = parseHttpDate(text);
    if (!isNumber && date.isValid()) {
      const std::int64_t untilMs = date.toMSecsSinceEpoch() - nowMillis();
      // A date already past gives no usable wait and falls through to the fixed step.
      if (untilMs >= 0) return std::min<std::chrono::milliseconds>(std::chrono::milliseconds(untilMs), longest);
    }
  }
  return std::chrono::seconds(attempt == 0 ? 1 : 3);
}

Json parseOpenAiErrorBody(const OpenAiReply& reply) {
  const std::optional<Json> body = parseJson(reply.body);
  // An unreadable body becomes an empty object, so callers can look up fields without a check and
  // find them empty.
  if (!body || !body->is_object()) return Json::object();
  const Json* inner = find(*body, "error");
  if (inner && inner->is_object()) return *inner;
  return *body;
}

// Decides both whether a 429 is retried and which advice describeOpenAiError adds. The message is
// searched as well as the code and type, so an error that names quota or billing only in its
// wording still counts.
bool isOpenAiQuotaError(const OpenAiReply& reply) {
  const Json error = parseOpenAiErrorBody(reply);
  const std::string code = lowered(errorField(error, "code"));
  const std::string type = lowered(errorField(error, "type"));
  const std::string message = lowered(errorField(error, "message"));
  return code.find("insufficient_quota") != std::string::npos || type.find("insufficient_quota") != std::string::npos ||
         message.find("quota") != std::string::npos || message.find("billing") != std::string::npos ||
         message.find("usage limit") != std::string::npos;
}

namespace {

// The text on one line: every line break, with the blanks around it, becomes one space. Error
// pages of proxies in front of the service come as many lines of HTML.
std::string onOneLine(const std::string& text) {
  // For "a \r\n  b" the blank before the break is dropped, the rest of the break and the indent
  // are skipped, and the result is "a b". Blanks within a line stay as they are.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') {
      out += text[i];
      continue;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    while (i + 1 < text.size() && std::string_view(" \t\r\n").find(text[i + 1]) != std::string_view::npos) ++i;
    out += ' ';
  }
  return trimmed(out);
}

// A field of the error object as one line of at most 500 characters.
std::string errorPart(const Json& error, const char* key) {
  // Trimmed before the cut, so leading blanks do not use up the excerpt.
  return onOneLine(excerptOf(trimmed(errorField(error, key)), kBodyExcerptLength));
}

}  // namespace

std::string describeOpenAiError(const OpenAiReply& reply, const std::string& what) {
  const Json error = parseOpenAiErrorBody(reply);
  const std::string message = errorPart(error, "message");
  const std::string type = errorPart(error, "type");
  const std::string code = errorPart(error, "code");
  std::vector<std::string> parts{"OpenAI " + what + " failed: HTTP " + std::to_string(reply.status)};
  if (!message.empty()) parts.push_back(message);
  if (!type.empty()) parts.push_back("type=" + type);
  if (!code.empty()) parts.push_back("code=" + code);
  if (const std::string* retryAfter = headerOf(reply, "retry-after")) {
    const std::string value = trimmed(*retryAfter);
    if (!value.empty()) parts.push_back("retry-after=" + value + "s");
  }
  if (reply.status == 429) parts.push_back(isOpenAiQuotaError(reply) ? kOpenAiQuotaAdvice : kOpenAiRateLimitAdvice);
  // Without a message, as with an HTML error page, the start of the raw body is the best clue
  // left.
  if (message.empty() && !reply.body.empty()) {
    const std::string excerpt = onOneLine(excerptOf(reply.body, kBodyExcerptLength));
    if (!excerpt.empty()) parts.push_back(excerpt);
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " | ") + part;
  return text;
}

std::string readResponseOutputText(const OpenAiReply& reply) {
  const std::optional<Json> parsed = parseJson(reply.body);
  if (!parsed) throw AppException(kOpenAiReplyNotJson);
  // Valid JSON that is not an object, such as a bare string, is handed back as the raw body.
  if (!parsed->is_object()) return reply.body;
  std::string answer;
  if (const Json* outputText = find(*parsed, "output_text")) answer = textForm(*outputText);
  const Json* output = find(*parsed, "output");
  // The output items are read only when output_text is missing or blank. Their texts are joined
  // without a separator, so an answer split over several parts comes out whole.
  if (trimmed(answer).empty() && output && output->is_array()) {
    answer.clear();
    for (const Json& item : *output) {
      const Json* content = find(item, "content");
      if (!content || !content->is_array()) continue;
      for (const Json& part : *content) {
        const Json* text = find(part, "text");
        if (text && !text->is_null()) answer += textForm(*text);
      }
    }
  }
  return answer;
}

std::string pluginSourceFromReply(const OpenAiReply& reply, const PluginSourceAnswerTexts& texts,
                                  const std::string& placementId, const std::string& pluginName) {
  // The checks run in a fixed order: status, incomplete answer, empty answer, then the source
  // itself. Each throws its own text, so the first that applies is what the user reads.
  if (reply.status < 200 || reply.status > 299) throw AppException(describeOpenAiError(reply, texts.what));
  const std::string answer = trimmed(readResponseOutputText(reply));
  const std::optional<Json> parsed = parseJson(reply.body);
  // Comes before the empty check and applies even when text arrived, because a source that was
  // broken off must not be taken for a whole one.
  if (parsed && parsed->is_object() && textOf(*parsed, "status") == "incomplete") {
    const Json* details = find(*parsed, "incomplete_details");
    std::string reason = details ? trimmed(textOf(*details, "reason")) : std::string();
    if (reason.empty()) reason = "unknown";
    throw AppException(std::string(kOpenAiAnswerIncomplete) + excerptOf(reason, 100) + ").");
  }
  if (answer.empty()) {
    // A refusal is looked for only when there is no answer text, and it replaces the general
    // message for an empty answer.
    if (const std::string refusal = refusalText(parsed); !refusal.empty())
      throw AppException(std::string(kOpenAiAnswerRefused) + excerptOf(refusal, kBodyExcerptLength));
    throw AppException(texts.empty);
  }
  // Normalising comes first, so that the two checks below judge exactly the text that is returned.
  const std::string source = normalizeGeneratedSource(stripCodeFences(answer), placementId, pluginName);
  if (source.find("module.exports") == std::string::npos) throw AppException(texts.invalid);
  if (static_cast<long long>(utf16Length(source)) > kMaxPluginSourceUnits) throw AppException(kOpenAiAnswerTooLarge);
  return source;
}

QCoro::Task<std::string> pluginSourceFromReplyInBackground(OpenAiReply reply, PluginSourceAnswerTexts texts,
                                                           std::string placementId, std::string pluginName) {
  // The failure travels back as its text, so the caller gets the same AppException either way.
  struct Outcome {
    std::string source;
    std::optional<std::string> failure;
  };
  // The task owns its inputs by move or copy, so the worker thread touches nothing in the
  // coroutine frame.
  QFuture<Outcome> read = QtConcurrent::run([reply = std::move(reply), texts, placementId = std::move(placementId),
                                             pluginName = std::move(pluginName)]() {
    try {
      return Outcome{pluginSourceFromReply(reply, texts, placementId, pluginName), std::nullopt};
    } catch (const AppException& error) {
      return Outcome{{}, error.sentence()};
    }
  });
  Outcome outcome = co_await read;
  // Thrown again here, in the coroutine, so that the awaiting caller receives it.
  if (outcome.failure) throw AppException(*outcome.failure);
  co_return std::move(outcome.source);
}

}  // namespace korvane
