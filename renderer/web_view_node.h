#pragma once
// The `webview` node: an embedded web page given by an http(s) address or as inline HTML, in an
// outlined box of the node's height. Its page may run node actions through the named handler
// "pluginAction" (window.korvane.callHandler("pluginAction", action) in page script), answered with
// {ok: true} or {ok: false, error}. Navigation, device permissions and handler calls follow the
// policy of web_view_policy.h.

#include "core/json.h"
#include "renderer/node_box.h"

#include <QPointer>

#include <string>

class QLabel;
class QWebEngineView;
class QWebChannel;

namespace korvane {

class StudioViewState;
class WebViewPage;
class PageHandlerBridge;

// The node's height when it gives none.
inline constexpr double kDefaultWebViewHeight = 300;
// The log tag of refused handler calls, navigations and permission requests.
inline constexpr char kWebViewLogTag[] = "WEBVIEW";
// What the node shows in place of its page when the browser's page process could not start or ended
// abnormally; the rest of the program goes on.
inline constexpr char kWebViewPageProcessEnded[] =
    "This web page cannot be shown: the embedded browser's page process ended unexpectedly.";

class WebViewControl : public NodeBox {
  Q_OBJECT
 public:
  explicit WebViewControl(StudioViewState& view);
  ~WebViewControl() override;

  // Takes the node's final map; loads its page only when the address or the inline HTML changed.
  void apply(const Json& node);

  QWebEngineView* webView() const { return webView_; }
  // The sentence shown in place of the page, or nothing while the page is shown.
  QString failureText() const;
  const Json& node() const { return node_; }
  // Hands a handler reply to the document that made call `id`.
  void answerCall(const QString& token, int id, const Json& reply);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class PageHandlerBridge;
  void handleCall(const QString& token, int id, const QString& href, bool topFrame, const QString& argumentsJson);
  void showFailure(const QString& sentence);
  void load();

  QPointer<StudioViewState> view_;
  Json node_;
  QString loadedUrl_;
  QString loadedHtml_;
  QWebEngineView* webView_;
  QLabel* failure_;
  WebViewPage* page_;
  QWebChannel* channel_;
  PageHandlerBridge* bridge_;
};

// Registers the `webview` builder and the line it shows for an unusable address.
void registerWebViewNodeBuilder();

}  // namespace korvane
