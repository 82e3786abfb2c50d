/*
 * Judges from a web view node's map what the view may load and what its page may ask for. The map
 * is first reduced to an empty, blocked or usable source, and that source to the one origin that
 * counts as the node's own page. Device permission requests and page actions are both compared
 * with that origin. An empty origin means there is none, so it is refused before comparing: two
 * unusable addresses would otherwise match.
 */
#include "renderer/web_view_policy.h"

#include "renderer/node_values.h"

namespace korvane {
namespace {

bool isWebScheme(const QString& scheme) {
  const QString lower = scheme.toLower();
  return lower == QLatin1String("https") || lower == QLatin1String("http");
}

QString trimmedTextOf(const Json& node, const char* key) {
  const Json* value = find(node, key);
  if (!value || value->is_null()) return {};
  return QString::fromStdString(textForm(*value)).trimmed();
}

}  // namespace

WebViewSource webViewSourceOf(const Json& node) {
  WebViewSource source;
  const QString url = trimmedTextOf(node, "url");
  const Json* html = find(node, "html");
  const QString page = html && !html->is_null() ? QString::fromStdString(textForm(*html)) : QString();
  // Blank HTML counts as absent, but HTML with content is stored untrimmed.
  if (url.isEmpty() && page.trimmed().isEmpty()) return source;
  source.empty = false;
  if (!url.isEmpty()) {
    const QUrl parsed(url, QUrl::StrictMode);
    // An unusable address blocks the node even when inline HTML is given too. "example.com/a"
    // parses as a bare path without a host, so it is blocked, not completed.
    if (!parsed.isValid() || parsed.host().trimmed().isEmpty() || !isWebScheme(parsed.scheme())) {
      source.blocked = true;
      return source;
    }
    source.url = parsed;
  }
  if (!page.trimmed().isEmpty()) source.html = page;
  return source;
}

bool shouldAllowWebNavigation(const QUrl& url) { return !url.isEmpty() && isWebScheme(url.scheme()); }

WebPermissionKinds allowedWebPermissions(const Json& node) {
  WebPermissionKinds kinds;
  const bool media = isTrue(find(node, "allowMedia"));
  kinds.camera = media || isTrue(find(node, "allowCamera"));
  kinds.microphone = media || isTrue(find(node, "allowMicrophone"));
  return kinds;
}

std::string originOfUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (!isWebScheme(scheme)) return {};
  const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
  return (scheme + "://" + url.host().toLower() + ":" + QString::number(port)).toStdString();
}

std::string webViewDocumentOrigin(const Json& node) {
  const WebViewSource source = webViewSourceOf(node);
  if (source.empty || source.blocked) return {};
  // With both given the view shows the inline page, so that is the node's document.
  if (!source.html.isEmpty()) return originOfUrl(QUrl(QString::fromLatin1(kInlineWebPageBaseUrl)));
  return originOfUrl(source.url);
}

bool grantsWebResource(const Json& node, const QUrl& requestOrigin, WebResource resource) {
  const WebPermissionKinds kinds = allowedWebPermissions(node);
  bool allowed = false;
  switch (resource) {
    case WebResource::camera: allowed = kinds.camera; break;
    case WebResource::microphone: allowed = kinds.microphone; break;
    // A joint request is all or nothing: with the camera alone allowed, it is refused whole.
    case WebResource::cameraAndMicrophone: allowed = kinds.camera && kinds.microphone; break;
    case WebResource::other: allowed = false; break;
  }
  if (!allowed) return false;
  // The grant is for the page the node loaded, not for a site the user followed a link to.
  const std::string expected = webViewDocumentOrigin(node);
  return !expected.empty() && originOfUrl(requestOrigin) == expected;
}

std::optional<std::string> pageActionRefusal(const Json& node, const QUrl& callerUrl, bool fromMainFrame) {
  if (!fromMainFrame) return std::string(kPageSubframeRefused);
  const std::string expected = webViewDocumentOrigin(node);
  if (expected.empty() || originOfUrl(callerUrl) != expected) return std::string(kPageOriginRefused);
  if (!expected.starts_with("https://")) return std::string(kPageNotSecureRefused);
  return std::nullopt;
}

}  // namespace korvane
