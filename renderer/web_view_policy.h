#pragma once
// What a `webview` node's page may do: which navigations proceed, which device permissions it gets,
// and whether a call of its "pluginAction" handler may run node actions. Pure decisions on addresses
// and node maps, so that the web view and the command layer ask the same questions and tests can
// state the rules as tables without a browser.

#include "core/json.h"

#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The address under which a node's inline `html` is loaded: https, on a fixed local host name.
inline constexpr char kInlineWebPageBaseUrl[] = "https://korvane.local/";
inline constexpr char kBlockedWebViewUrlText[] = "Blocked unsafe web view URL.";

// Answers of the "pluginAction" handler that the policy gives before any action runs.
inline constexpr char kPageActionNeedsMap[] = "pluginAction expects an action map";
inline constexpr char kPageOriginRefused[] = "This page may not run actions: it is not the page the view loaded.";
inline constexpr char kPageNotSecureRefused[] =
    "This page may not run actions: only pages loaded over HTTPS or the view's own HTML may.";
inline constexpr char kPageSubframeRefused[] = "This page may not run actions: it is shown inside another page.";

// What the node asks the web view to load.
struct WebViewSource {
  bool blocked = false;  // a `url` was given but is not a usable http(s) address
  bool empty = true;     // neither a url nor html: nothing to show
  QUrl url;              // the parsed address; empty when only html is given
  QString html;          // the inline page; empty when none
};
WebViewSource webViewSourceOf(const Json& node);

// shouldAllowWebNavigation: a navigation without an address or to a scheme other than http and
// https is cancelled.
bool shouldAllowWebNavigation(const QUrl& url);

// The kinds of device the node lets its page use.
struct WebPermissionKinds {
  bool camera = false;
  bool microphone = false;
  bool any() const { return camera || microphone; }
};
WebPermissionKinds allowedWebPermissions(const Json& node);

// A device resource a page asks for.
enum class WebResource { camera, microphone, cameraAndMicrophone, other };

// handleWebPermissionRequest for one resource, asked for by a page of `requestOrigin`: granted only
// when the node allows its kind (both kinds for the combined resource) and the page is the document
// the node loaded. Everything else is denied.
bool grantsWebResource(const Json& node, const QUrl& requestOrigin, WebResource resource);

// The origin ("scheme://host:port") of the document the node loads: its inline page when it has
// html, else its http(s) url; "" when it loads nothing usable.
std::string webViewDocumentOrigin(const Json& node);
std::string originOfUrl(const QUrl& url);

// Why a "pluginAction" call may not run node actions, or none when it may: the caller must be the
// top document of the view, showing the document the node loaded (same origin), and that document
// must be the node's inline page or an HTTPS page.
std::optional<std::string> pageActionRefusal(const Json& node, const QUrl& callerUrl, bool fromMainFrame);

}  // namespace korvane
