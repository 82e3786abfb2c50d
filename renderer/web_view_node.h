#pragma once
// The `webview` node: an embedded web page given by an http(s) address or as inline HTML, in an
// outlined box of the node's height. Its page may run node actions through the named handler
// "pluginAction" (window.korvane.callHandler("pluginAction", action) in page script), answered with
// {ok: true} or {ok: false, error}. Navigation, device permissions and handler calls follow the
// policy of web_view_policy.h.
//
// The page draws through OpenGL; a window first made for plain drawing would be destroyed and made
// anew when a view like that joins it, and the keyboard focus and the keys typed meanwhile would go
// with it. So the page sits in a window of its own, held in the node's box: the program's window
// stays as it was made, and draws without OpenGL. The keyboard focus stays with the program's window:
// a click or Tab into the page gives it to the page's holder there, which hands the keys to the
// page. The first web view of a run starts the browser: its view comes a moment after the node, once
// the browser's graphics are made off the UI thread and its module is open (web_engine_module.h).

#include "core/json.h"
#include "renderer/node_box.h"

#include <QPointer>

#include <string>

class QLabel;

namespace korvane {

class StudioViewState;
class WebPage;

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

  // The page's view and the page; none until the browser has started for it.
  QWidget* webView() const;
  WebPage* page() const { return page_; }
  // The sentence shown in place of the page, or nothing while the page is shown.
  QString failureText() const;
  const Json& node() const { return node_; }
  // Hands a handler reply to the document that made call `id`.
  void answerCall(const QString& token, int id, const Json& reply);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // The view and its page are there (webView() answers them); its page is loading.
  void pageCreated();

 private:
  void startBrowser();
  void createPage();
  void fitPageWindow();
  // Shows the view and loads its page, once.
  void showPage();
  // The widget of the view that takes the page's keys.
  QWidget* pageInput() const;
  void handleCall(const QString& token, int id, const QString& href, bool topFrame, const QString& argumentsJson);
  void showFailure(const QString& sentence);
  void load();

  QPointer<StudioViewState> view_;
  Json node_;
  QString loadedUrl_;
  QString loadedHtml_;
  // The window of its own the view sits in, and the widget that holds that window in the node.
  QWidget* pageWindow_ = nullptr;
  QWidget* pageHolder_ = nullptr;
  QLabel* failure_;
  WebPage* page_ = nullptr;
  // The shared profile is held while the control lives, once the browser started.
  bool holdsProfile_ = false;
  QPointer<QWidget> focusBeforePage_;
  // The view is shown and its page takes loads.
  bool pageReady_ = false;
  // The view waits for its window's first showing.
  bool waitingForExpose_ = false;
};

// Registers the `webview` builder and the line it shows for an unusable address.
void registerWebViewNodeBuilder();

}  // namespace korvane
