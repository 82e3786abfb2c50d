#pragma once
// One HTTP exchange for the user or a plugin: the request is validated (URL, headers, method), sent
// with a client of its own exactly as prepared, and its response read with a time limit on the head,
// a stall limit on the body, a bound on the whole exchange and a size cap enforced while the body
// streams in. responseText turns the raw response into the body text the application stores and
// shows.

#include "core/json.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <string>

namespace korvane {

class WorkspaceStore;

inline constexpr const char* kUrlRequiredMessage = "Request URL is required.";
inline constexpr const char* kUrlNotAbsoluteMessage = "Request URL must be an absolute HTTP(S) URL.";
inline constexpr const char* kUrlSchemeMessage = "Only HTTP and HTTPS URLs are allowed.";
inline constexpr const char* kUrlCredentialsMessage = "Credentials in URLs are not allowed. Use headers instead.";
inline constexpr const char* kInvalidHeaderNamePrefix = "Invalid header name: ";
inline constexpr const char* kInvalidHeaderValuePrefix = "Invalid header value for ";
inline constexpr const char* kUnsupportedMethodPrefix = "Unsupported method: ";
inline constexpr const char* kTimedOutMessage = "Request timed out after 30 seconds.";
inline constexpr const char* kBodyTooLargeMessage = "Response exceeded 5 MB limit.";
inline constexpr const char* kBodyStalledMessage = "Response body stopped arriving for 30 seconds.";
inline constexpr const char* kExchangeTimedOutMessage = "Response did not complete within 120 seconds.";

inline constexpr qint64 kMaxResponseBytes = 5242880;

// The limits of one exchange. Tests shorten them with setHttpLimitsForTesting.
struct HttpLimits {
  std::chrono::milliseconds headTimeout{30000};       // from sending until the final response head
  std::chrono::milliseconds bodyStallTimeout{30000};  // longest silence while the body streams
  std::chrono::milliseconds totalTimeout{120000};     // the whole exchange, redirects and body included
  qint64 maxBodyBytes = kMaxResponseBytes;            // raw and decoded alike
  qsizetype maxHeadBytes = 64 * 1024;                 // status line and headers of one response
  int maxRedirects = 5;
};
HttpLimits httpLimits();
void setHttpLimitsForTesting(const HttpLimits& limits);  // default-constructed limits restore the real ones

struct RawResponse {
  int statusCode = 0;
  QByteArray reasonPhrase;
  Json headers = Json::object();  // lower-cased names; repeated headers joined with ", "
  QByteArray body;
};

// A request ready for the wire: validated, method upper-cased, headers merged and body encoded.
struct PreparedRequest {
  std::string method;
  QUrl url;
  Json headers = Json::object();
  QByteArray body;
  bool hasBody = false;
};

// Throws AppException with the fixed sentences above, in the order the checks run.
QUrl validateRequestUrl(const std::string& url);
Json validateHeaders(const Json& headers);

// Validation, header merging (case-insensitive: first spelling, last value), body encoding in the
// Content-Type's charset and the Content-Type default. Throws; creates nothing.
PreparedRequest prepareHttpRequest(const RequestRecord& request);

// The network part alone, with a fresh client that is closed in every case.
QCoro::Task<RawResponse> performHttpExchange(PreparedRequest request, HttpLimits limits);

// The whole exchange; with recordCurlHistory the store's `requestCurlHistory` entry of the request's
// id is written (without notifying) and a save scheduled before anything is sent.
QCoro::Task<RawResponse> sendHttpRequest(WorkspaceStore* store, RequestRecord request, bool recordCurlHistory = false);

// The body text: strictly decoded in the response charset; an empty body of a status from 400 up
// becomes "Error: HTTP <status> <reason>". Throws on bytes invalid in the charset.
QString responseText(const RawResponse& response);
// The same text in UTF-8, made from the body without a UTF-16 copy of it; fails where responseText fails.
std::string responseTextUtf8(const RawResponse& response);

// The charset a Content-Type names, canonical ("utf-8", "iso-8859-1", "us-ascii"), or empty when it
// names none or one this client does not know.
QByteArray knownCharsetOf(const QByteArray& contentType, bool* named = nullptr);

}  // namespace korvane
