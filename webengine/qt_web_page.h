#pragma once
// A web view's page made with Qt WebEngine: the view, its page with the navigation and permission
// policy, and the web channel that carries handler calls from page script to the node and replies back.

#include "renderer/web_engine_module.h"

class QWebEngineProfile;
class QWebEngineView;

namespace korvane::webengine {

class PolicyPage;
class PageHandlerBridge;

class QtWebPage : public WebPage {
  Q_OBJECT
 public:
  QtWebPage(QWebEngineProfile* profile, QWidget* parent, std::function<bool(const QUrl&, WebResource)> grants);

  QWidget* view() const override;
  QWidget* input() const override;
  void loadHtml(const QString& html, const QUrl& baseUrl) override;
  void loadUrl(const QUrl& url) override;
  QUrl url() const override;
  void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override;
  void reply(const QString& token, int id, const QString& replyJson) override;

 private:
  QWebEngineView* view_;
  PolicyPage* page_;
  PageHandlerBridge* bridge_;
};

}  // namespace korvane::webengine
