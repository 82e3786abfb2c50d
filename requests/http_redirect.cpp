#include "requests/http_redirect.h"

#include "core/error.h"
#include "requests/http_exchange.h"

namespace korvane {

namespace {

// The headers a hop to another origin keeps: they describe what the client accepts or sends and
// carry nothing about who it is. Every other header the request set may be a credential under
// some name (Private-Token, X-Access-Token, ...) and stays with the origin it was meant for.
bool isHarmlessHeader(const std::string& name) {
  static const QStringList harmless = {"accept",           "accept-encoding", "accept-language", "cache-control",
                                       "content-language", "content-type",    "user-agent"};
  return harmless.contains(QString::fromStdString(name).toLower());
}

bool isBodyHeader(const std::string& name) {
  const QString lower = QString::fromStdString(name).toLower();
  return lower == "content-type" || lower == "content-length" || lower == "content-encoding";
}

}  // namespace

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  const int defaultA = a.scheme().toLower() == "https" ? 443 : 80;
  const int defaultB = b.scheme().toLower() == "https" ? 443 : 80;
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultA) == b.port(defaultB);
}

QUrl redirectTarget(const QUrl& from, const QByteArray& location) {
  const QUrl resolved = from.resolved(QUrl::fromEncoded(location.trimmed()));
  const QUrl checked = validateRequestUrl(resolved.toString(QUrl::FullyEncoded).toStdString());
  if (from.scheme().toLower() == "https" && checked.scheme().toLower() == "http")
    throw AppException(std::string(kRedirectDowngradeMessage));
  return checked;
}

Json headersForRedirect(const Json& headers, const QUrl& from, const QUrl& to, bool bodyDropped) {
  const bool crossOrigin = !sameOrigin(from, to);
  Json out = Json::object();
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (crossOrigin && !isHarmlessHeader(it.key())) continue;
    if (bodyDropped && isBodyHeader(it.key())) continue;
    out[it.key()] = it.value();
  }
  return out;
}

QByteArray methodAfterRedirect(const QByteArray& method, int status) {
  if (status == 303 && method != "HEAD") return "GET";
  if ((status == 301 || status == 302) && method == "POST") return "GET";
  return method;
}

}  // namespace korvane
