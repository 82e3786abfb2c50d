/*
 * Takes a request from a stored record to the text of its response. prepareHttpRequest checks the
 * record and builds what will be sent, performHttpExchange runs it on an HttpTransfer and waits
 * for its finished signal, and sendHttpRequest joins the two, writing the curl history in between.
 * Checks and encoding throw before the history or the network is touched. Request bodies are
 * encoded, and response bodies decoded, by the canonical charset names that knownCharsetOf
 * returns.
 */
#include "requests/http_exchange.h"

#include "core/clock.h"
#include "core/error.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "requests/http_transfer.h"

#include <QCoro/QCoroSignal>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace korvane {

namespace {

constexpr const char* kDefaultContentType = "text/plain; charset=utf-8";
constexpr std::array<const char*, 6> kAllowedMethods = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};

// The limits that new exchanges start with. httpLimits hands out a copy, so a later change leaves
// running exchanges as they were.
HttpLimits& limitsSlot() {
  static HttpLimits limits;
  return limits;
}

struct CharsetName {
  // Must be lower case: charsetParameter lower-cases the name it finds, and the match is exact.
  const char* alias;
  const char* canonical;
};

// The registered names and aliases of the three charsets this client reads and writes, plus "ascii".
constexpr CharsetName kCharsets[] = {
    {"utf-8", "utf-8"},           {"csutf8", "utf-8"},
    {"iso-8859-1", "iso-8859-1"}, {"iso_8859-1:1987", "iso-8859-1"}, {"iso-ir-100", "iso-8859-1"},
    {"iso_8859-1", "iso-8859-1"}, {"latin1", "iso-8859-1"},          {"l1", "iso-8859-1"},
    {"ibm819", "iso-8859-1"},     {"cp819", "iso-8859-1"},           {"csisolatin1", "iso-8859-1"},
    {"us-ascii", "us-ascii"},     {"iso-ir-6", "us-ascii"},          {"ansi_x3.4-1968", "us-ascii"},
    {"ansi_x3.4-1986", "us-ascii"}, {"iso_646.irv:1991", "us-ascii"}, {"iso646-us", "us-ascii"},
    {"us", "us-ascii"},           {"ibm367", "us-ascii"},            {"cp367", "us-ascii"},
    {"csascii", "us-ascii"},      {"ascii", "us-ascii"},
};

QByteArray mediaTypeOf(const QByteArray& contentType) {
  const int semicolon = contentType.indexOf(';');
  return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

// Returns the first charset parameter, lower-cased and without its quotes: text/html;
// Charset="Latin1" gives latin1. An empty value still sets present, so callers can tell a blank
// charset from a missing one.
QByteArray charsetParameter(const QByteArray& contentType, bool* present) {
  *present = false;
  const QList<QByteArray> parts = contentType.split(';');
  for (int i = 1; i < parts.size(); ++i) {
    const QByteArray part = parts[i].trimmed();
    const int eq = part.indexOf('=');
    if (eq < 0 || part.left(eq).trimmed().toLower() != "charset") continue;
    QByteArray value = part.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
    *present = true;
    return value.toLower();
  }
  return {};
}

bool isTextMediaType(const QByteArray& media) {
  return media.startsWith("text/") || media == "application/xml" ||
         media == "application/xml-external-parsed-entity" || media == "application/xml-dtd" ||
         media.endsWith("+xml");
}

// RFC 9110 token characters: what a header name may hold on the wire.
bool isTokenName(const std::string& name) {
  static const std::string extra = "!#$%&'*+-.^_`|~";
  for (unsigned char c : name)
    if (!std::isalnum(c) && extra.find(static_cast<char>(c)) == std::string::npos) return false;
  return !name.empty();
}

// An empty charset means UTF-8. In the other two each UTF-16 unit becomes one byte or the call
// throws: U+00E9 becomes 0xE9 in ISO-8859-1 but is refused in US-ASCII. Characters beyond U+FFFF
// arrive as surrogates, which lie above both limits.
QByteArray encodeBody(const std::string& body, const QByteArray& charset) {
  if (charset.isEmpty() || charset == "utf-8") return QByteArray::fromStdString(body);
  const QString text = QString::fromStdString(body);
  const char16_t limit = charset == "us-ascii" ? 0x7F : 0xFF;
  QByteArray out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c.unicode() > limit)
      throw std::runtime_error("Request body cannot be encoded as " + charset.toStdString() + ".");
    out.append(static_cast<char>(c.unicode()));
  }
  return out;
}

// lowerName must already be lower case. A missing header and an empty one both return an empty
// string; a caller that must tell them apart passes spelling, which stays untouched when nothing
// matches.
std::string headerValue(const Json& headers, const char* lowerName, std::string* spelling = nullptr) {
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (QString::fromStdString(it.key()).toLower() == QLatin1String(lowerName)) {
      if (spelling) *spelling = it.key();
      return it.value().is_string() ? it.value().get<std::string>() : textForm(it.value());
    }
  }
  return {};
}

void writeCurlHistory(WorkspaceStore& store, const std::string& requestId, const PreparedRequest& sent) {
  Json history = store.readPluginDataMap("requestCurlHistory");
  history[requestId] = Json{{"revision", std::to_string(nowMicros())},
                            {"request",
                             {{"method", sent.method},
                              {"url", sent.url.toString().toStdString()},
                              {"headers", sent.headers},
                              {"body", sent.hasBody ? sent.body.toStdString() : std::string()}}}};
  if (!store.pluginData.is_object()) store.pluginData = Json::object();
  store.pluginData["requestCurlHistory"] = std::move(history);
  scheduleSave(store, kDefaultSaveDelay);
}

// Deletes the transfer on the next event-loop turn: it may still be inside its own signal.
struct TransferReleaser {
  HttpTransfer* transfer;
  ~TransferReleaser() { transfer->deleteLater(); }
};

}  // namespace

HttpLimits httpLimits() { return limitsSlot(); }

void setHttpLimitsForTesting(const HttpLimits& limits) { limitsSlot() = limits; }

// The order decides the message: text without a scheme, or with a scheme but no host (mailto:a),
// is reported as not absolute before its scheme is judged. redirectTarget runs the same checks on
// each hop.
QUrl validateRequestUrl(const std::string& url) {
  const QString text = QString::fromStdString(url).trimmed();
  if (text.isEmpty()) throw AppException(std::string(kUrlRequiredMessage));
  const QUrl parsed(text);
  if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().trimmed().isEmpty())
    throw AppException(std::string(kUrlNotAbsoluteMessage));
  const QString scheme = parsed.scheme().toLower();
  if (scheme != "http" && scheme != "https") throw AppException(std::string(kUrlSchemeMessage));
  if (!parsed.userInfo().isEmpty()) throw AppException(std::string(kUrlCredentialsMessage));
  return parsed;
}

// Anything but an object gives no headers, and blank names are dropped. Names are trimmed, so two
// keys that differ only in outer spaces become one, with the later value.
Json validateHeaders(const Json& headers) {
  Json out = Json::object();
  if (!headers.is_object()) return out;
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    const std::string name = QString::fromStdString(it.key()).trimmed().toStdString();
    if (name.empty()) continue;
    if (name.find_first_of("\r\n:") != std::string::npos) throw AppException(kInvalidHeaderNamePrefix + name);
    const std::string value = it.value().is_string() ? it.value().get<std::string>() : textForm(it.value());
    // A line break would end the header early and make the rest of the value a line of its own in
    // the request.
    if (value.find_first_of("\r\n") != std::string::npos) throw AppException(kInvalidHeaderValuePrefix + name);
    out[name] = value;
  }
  return out;
}

PreparedRequest prepareHttpRequest(const RequestRecord& request) {
  PreparedRequest out;
  out.url = validateRequestUrl(request.url);
  const Json headers = validateHeaders(request.headers);
  const QString method = QString::fromStdString(request.method).trimmed().toUpper();
  if (std::find(kAllowedMethods.begin(), kAllowedMethods.end(), method) == kAllowedMethods.end())
    throw AppException(kUnsupportedMethodPrefix + request.method);
  out.method = method.toStdString();

  // Names differing only in case are sent once: the first spelling with the last value.
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (!isTokenName(it.key())) throw std::runtime_error("Invalid HTTP header field name: " + it.key());
    std::string spelling;
    // Only the spelling is wanted here. The search is in out.headers, so it finds what an earlier
    // key already chose: X-Id with 1 followed by x-id with 2 leaves X-Id with 2.
    headerValue(out.headers, QString::fromStdString(it.key()).toLower().toUtf8().constData(), &spelling);
    out.headers[spelling.empty() ? it.key() : spelling] = it.value();
  }

  // These two go out without a body: one in the record is dropped, and the charset of the
  // Content-Type is not checked.
  if (out.method == "GET" || out.method == "HEAD") return out;
  std::string spelling;
  const QByteArray contentType = QByteArray::fromStdString(headerValue(out.headers, "content-type", &spelling));
  bool named = false;
  const QByteArray charset = knownCharsetOf(contentType, &named);
  // A charset that is named but unknown must stop here: encodeBody would take the empty result for
  // UTF-8, and the header would contradict the bytes.
  if (named && charset.isEmpty()) {
    bool present = false;
    throw std::runtime_error("Unsupported encoding: " + charsetParameter(contentType, &present).toStdString());
  }
  out.body = encodeBody(request.body, charset);
  out.hasBody = true;
  // Without the header charset is empty, so the body was encoded as UTF-8, which is what the
  // default type declares.
  if (spelling.empty()) {
    out.headers["Content-Type"] = kDefaultContentType;
  } else if (!named && isTextMediaType(mediaTypeOf(contentType))) {
    out.headers[spelling] = contentType.toStdString() + "; charset=utf-8";
  }
  return out;
}

QCoro::Task<RawResponse> performHttpExchange(PreparedRequest request, HttpLimits limits) {
  auto* transfer = new HttpTransfer(std::move(request), limits);
  // Declared before start, so the transfer is released when takeResult throws as well as on
  // success.
  TransferReleaser release{transfer};
  transfer->start();
  // start can fail at once and emit finished before anything listens; waiting for the signal after
  // that would never end.
  if (!transfer->isDone()) co_await qCoro(transfer, &HttpTransfer::finished);
  co_return transfer->takeResult();
}

// The record is taken by value because the coroutine can outlive the caller's copy. store is used
// only before the wait, so it need not live until the response arrives.
QCoro::Task<RawResponse> sendHttpRequest(WorkspaceStore* store, RequestRecord request, bool recordCurlHistory) {
  PreparedRequest prepared = prepareHttpRequest(request);
  if (recordCurlHistory && store) writeCurlHistory(*store, request.id, prepared);
  co_return co_await performHttpExchange(std::move(prepared), httpLimits());
}

// A known charset gives its canonical name (latin1 gives iso-8859-1). An empty result means an
// unknown or blank charset when named is true, and no charset parameter when it is false.
QByteArray knownCharsetOf(const QByteArray& contentType, bool* named) {
  bool present = false;
  const QByteArray charset = charsetParameter(contentType, &present);
  if (named) *named = present;
  if (!present) return {};
  for (const auto& entry : kCharsets)
    if (charset == entry.alias) return entry.canonical;
  return {};
}

namespace {

// The charset a response body is read in: the one its Content-Type names when known, else UTF-8 for
// JSON that names none, else ISO-8859-1.
QByteArray responseCharset(const RawResponse& response) {
  const QByteArray contentType = QByteArray::fromStdString(textOf(response.headers, "content-type"));
  bool named = false;
  QByteArray charset = knownCharsetOf(contentType, &named);
  // Naming an unknown charset rules out the JSON default: application/json; charset=foo is read as
  // ISO-8859-1, in which no byte is invalid.
  if (charset.isEmpty()) charset = (!named && mediaTypeOf(contentType) == "application/json") ? "utf-8" : "iso-8859-1";
  return charset;
}

std::string httpErrorText(const RawResponse& response) {
  std::string error = "Error: HTTP " + std::to_string(response.statusCode);
  const QString reason = QString::fromLatin1(response.reasonPhrase).trimmed();
  if (!reason.isEmpty()) error += ' ' + reason.toStdString();
  return error;
}

}  // namespace

std::string responseTextUtf8(const RawResponse& response) {
  const QByteArray charset = responseCharset(response);
  const QByteArray& body = response.body;
  std::string text;
  if (charset == "utf-8") {
    // Valid UTF-8 decodes and encodes back to the same bytes (a byte order mark included): only the
    // validity check matters.
    if (!QByteArrayView(body).isValidUtf8()) throw std::runtime_error("Response body is not valid UTF-8.");
    text.assign(body.constData(), static_cast<size_t>(body.size()));
  } else if (charset == "us-ascii") {
    for (char c : body)
      if (static_cast<unsigned char>(c) > 0x7F) throw std::runtime_error("Response body is not valid US-ASCII.");
    text.assign(body.constData(), static_cast<size_t>(body.size()));
  } else {
    // ISO-8859-1: every byte is the code point of the same value.
    text.reserve(static_cast<size_t>(body.size()));
    for (char c : body) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x80) {
        text.push_back(c);
      } else {
        // From 0x80 up a code point takes two UTF-8 bytes, with its top two bits in the first and
        // its low six in the second: 0xE9 becomes 0xC3 0xA9.
        text.push_back(static_cast<char>(0xC0 | (u >> 6)));
        text.push_back(static_cast<char>(0x80 | (u & 0x3F)));
      }
    }
  }
  if (text.empty() && response.statusCode >= 400) return httpErrorText(response);
  return text;
}

QString responseText(const RawResponse& response) {
  const QByteArray charset = responseCharset(response);
  QString text;
  if (charset == "utf-8") {
    // ConvertInitialBom keeps a byte order mark as a character, which matches responseTextUtf8.
    // Stateless makes a sequence cut off at the end an error instead of input held for a next
    // call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    text = decoder.decode(response.body);
    if (decoder.hasError()) throw std::runtime_error("Response body is not valid UTF-8.");
  } else if (charset == "us-ascii") {
    for (char c : response.body)
      if (static_cast<unsigned char>(c) > 0x7F) throw std::runtime_error("Response body is not valid US-ASCII.");
    text = QString::fromLatin1(response.body);
  } else {
    text = QString::fromLatin1(response.body);
  }
  if (text.isEmpty() && response.statusCode >= 400) return QString::fromStdString(httpErrorText(response));
  return text;
}

}  // namespace korvane
