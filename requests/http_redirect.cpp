#include "requests/http_redirect.h"

#include "core/error.h"
#include "requests/http_exchange.h"

namespace korvane {

namespace {

bool isCredentialHeader(const std::string& name) {
  const QString lower = QString::fromStdString(name).toLower().replace('_', '-');
  return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
         lower.contains("api-key") || lower.contains("apikey") || lower == "x-auth-token";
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
    if (crossOrigin && isCredentialHeader(it.key())) continue;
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
