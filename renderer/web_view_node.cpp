#include "renderer/web_view_node.h"

#include "core/debug_log.h"
#include "core/tasks.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"
#include "renderer/web_engine_module.h"
#include "renderer/web_engine_setup.h"
#include "renderer/web_view_policy.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace korvane {

namespace {

constexpr int kOutlineRadius = 8;
// The browser's start for a first web view goes in steps, each in a turn of its own: a timer, not a
// posted call, so that the input, timers and painting that wait go first.
constexpr int kNextTurnMs = 1;
// How long a first view waits for its window to show before it shows anyway.
constexpr int kExposeWaitMs = 500;

// The area of a view of `size` inside the outline's rounded corners.
QRegion roundedArea(const QSize& size, int radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

double heightOf(const Json& node) { return std::max(0.0, numberOf(node, "height").value_or(kDefaultWebViewHeight)); }

// Runs one accepted handler call through the view's node events and answers the page, when the view
// is still there.
QCoro::Task<> answerPageAction(QPointer<WebViewControl> control, QPointer<StudioViewState> view, Json node,
                               Json arguments, std::string caller, QString token, int id) {
  Json reply{{"ok", false}, {"error", kPageActionsUnavailable}};
  if (view) reply = co_await view->nodeEvents().pageActionCalled(view, std::move(node), std::move(arguments), caller);
  if (!control) co_return;
  control->answerCall(token, id, reply);
}

}  // namespace

WebViewControl::WebViewControl(StudioViewState& view) : view_(&view) {
  BoxDecoration outline;
  outline.border = palette().color(QPalette::Mid);
  outline.borderAllSides = true;
  outline.radius = kOutlineRadius;
  setDecoration(outline);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  // What the user typed is on disk before the browser engine starts: if the engine cannot start, it
  // does not take unsaved work with it. A save already running is left to finish on its own.
  WorkspaceStore* store = view.store();
  if (!webViewProfileAlive() && store && store->saveState().saveTimer && !store->saveState().inFlightSave)
    flushPendingSave(*store);
  failure_ = new QLabel(this);
  failure_->setObjectName(QStringLiteral("webViewFailure"));
  failure_->setWordWrap(true);
  failure_->setAlignment(Qt::AlignCenter);
  failure_->hide();
  layout->addWidget(failure_);
  QPointer<WebViewControl> self(this);
  whenWebEngineGraphicsReady(this, [self] {
    if (self) self->startBrowser();
  });
}

void WebViewControl::startBrowser() {
  // The browser's own start (its profile) and the view's (its window's graphics) take a good part of
  // a frame each: with the browser not running yet, the view comes in the next turn.
  WebEngine* engine = webEngine();
  if (!engine) {
    showFailure(QString::fromLatin1(kWebEngineMissing));
    return;
  }
  const bool running = engine->profileAlive();
  engine->acquireProfile();
  holdsProfile_ = true;
  if (running) {
    createPage();
    return;
  }
  QPointer<WebViewControl> self(this);
  QTimer::singleShot(kNextTurnMs, this, [self] {
    if (self) self->createPage();
  });
}

void WebViewControl::createPage() {
  pageWindow_ = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
  pageWindow_->setObjectName(QStringLiteral("webViewPageWindow"));
  pageWindow_->setAttribute(Qt::WA_QuitOnClose, false);
  pageWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
  auto* pageLayout = new QVBoxLayout(pageWindow_);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  // A hidden OpenGL widget makes the window for OpenGL drawing from the start: the view's own
  // surface comes with its first load, and a window made for plain drawing would be made anew then,
  // leaving its holder without it.
  WebEngine* engine = webEngine();
  if (webEngineGraphicsUseOpenGL()) engine->addOpenGLAnchor(pageWindow_);
  QPointer<WebViewControl> self(this);
  page_ = engine->createPage(pageWindow_, [self](const QUrl& origin, WebResource resource) {
    return self && grantsWebResource(self->node_, origin, resource);
  });
  pageLayout->addWidget(page_->view());
  page_->view()->hide();  // until the window has shown once
  QObject::connect(page_, &WebPage::handlerCalled, this, &WebViewControl::handleCall);
  QObject::connect(page_, &WebPage::pageProcessEnded, this, [this](int status, int exitCode) {
    logDebug(QStringLiteral("%1 PAGE PROCESS ENDED status=%2 exitCode=%3").arg(kWebViewLogTag).arg(status).arg(exitCode));
    showFailure(QString::fromLatin1(kWebViewPageProcessEnded));
  });
  // The window is made now, for OpenGL drawing from the start, and held in the node's box.
  pageWindow_->winId();
  QWindow* window = pageWindow_->windowHandle();
  window->installEventFilter(this);
  // It shows where the node's box is, inside its one-pixel border.
  pageHolder_ = QWidget::createWindowContainer(window, this);
  pageHolder_->installEventFilter(this);
  layout()->addWidget(pageHolder_);
  // The keyboard focus stays with the program's window: the holder takes it for the page (a click
  // into the page, a Tab) and hands the keys on. A page's window that took the focus as it appeared
  // gives it back to where it was. (Connected after the holder, which clears the focus widget when
  // its window takes the focus.)
  pageHolder_->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
    if (!pageWindow_ || focus != pageWindow_->windowHandle()) return;
    if (focusBeforePage_) focusBeforePage_->setFocus(Qt::ActiveWindowFocusReason);
    focusBeforePage_ = nullptr;
    if (QWindow* programWindow = this->window()->windowHandle()) programWindow->requestActivate();
  });
  pageHolder_->setVisible(failure_->isHidden());
  fitPageWindow();
  emit pageCreated();
  // The window's first showing (its graphics made) and the view's (the page's contents made in the
  // browser) take a good part of a frame each: the view shows in the turn after the window has been
  // shown, or after a while when the window is not shown (a view out of sight).
  if (pageHolder_->isVisible() && !window->isExposed()) waitingForExpose_ = true;
  QTimer::singleShot(waitingForExpose_ ? kExposeWaitMs : kNextTurnMs, this, [self] {
    if (self) self->showPage();
  });
}

WebViewControl::~WebViewControl() {
  // The page goes first with its window (before the box holding that window), while the channel and
  // bridge it talks to still exist; then the profile, when this was its last page.
  if (pageWindow_) {
    if (QWindow* window = pageWindow_->windowHandle()) window->removeEventFilter(this);
    delete pageWindow_;
  }
  if (holdsProfile_) webEngine()->releaseProfile();
}

QWidget* WebViewControl::webView() const { return page_ ? page_->view() : nullptr; }

// The page's window covers the holding box, clipped to the outline's rounded corners inside its
// one-pixel border.
void WebViewControl::fitPageWindow() {
  if (!pageWindow_) return;
  const QSize size = pageHolder_->size();
  pageWindow_->resize(size);
  pageWindow_->setMask(roundedArea(size, kOutlineRadius - 1));
}

void WebViewControl::showPage() {
  if (pageReady_) return;
  waitingForExpose_ = false;
  page_->view()->show();
  pageReady_ = true;
  load();
}

QWidget* WebViewControl::pageInput() const { return page_ ? page_->input() : nullptr; }

bool WebViewControl::eventFilter(QObject* watched, QEvent* event) {
  if (pageWindow_ && watched == pageWindow_->windowHandle()) {
    // A click into the page gives the keyboard focus to its holder in the program's window.
    if (event->type() == QEvent::MouseButtonPress) pageHolder_->setFocus(Qt::MouseFocusReason);
    if (event->type() == QEvent::Expose && waitingForExpose_ && pageWindow_->windowHandle()->isExposed()) {
      waitingForExpose_ = false;
      QTimer::singleShot(kNextTurnMs, this, [self = QPointer<WebViewControl>(this)] {
        if (self) self->showPage();
      });
    }
    // Where the focus was, before the page's window took it (the holder clears it next).
    if (event->type() == QEvent::FocusIn) focusBeforePage_ = QApplication::focusWidget();
  } else if (pageHolder_ && watched == pageHolder_) {
    switch (event->type()) {
      case QEvent::Resize:
        fitPageWindow();
        break;
      // The page hears of the focus; the holder would make the page's window the active one with
      // it, which stays with the program's.
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        if (QWidget* input = pageInput()) QCoreApplication::sendEvent(input, event);
        if (event->type() == QEvent::FocusIn) return true;
        break;
      // Keys typed while the holder has the focus are the page's.
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::InputMethod:
        if (QWidget* input = pageInput()) {
          QCoreApplication::sendEvent(input, event);
          return event->type() != QEvent::ShortcutOverride || event->isAccepted();
        }
        break;
      default:
        break;
    }
  }
  return NodeBox::eventFilter(watched, event);
}

void WebViewControl::apply(const Json& node) {
  node_ = node;
  setFixedHeight(roundPx(heightOf(node)));
  const WebViewSource source = webViewSourceOf(node);
  const QString url = source.url.toString();
  if (url == loadedUrl_ && source.html == loadedHtml_) return;
  loadedUrl_ = url;
  loadedHtml_ = source.html;
  load();
}

void WebViewControl::load() {
  if (!pageReady_) return;  // the page loads once it is there
  // A new page starts a new page process: the page shows again in place of an earlier failure.
  failure_->hide();
  pageHolder_->show();
  // With both given, the inline page is the one shown (the view's choice), so the address is not
  // fetched for nothing.
  if (!loadedHtml_.isEmpty()) page_->loadHtml(loadedHtml_, QUrl(QString::fromLatin1(kInlineWebPageBaseUrl)));
  else if (!loadedUrl_.isEmpty()) page_->loadUrl(QUrl(loadedUrl_));
}

void WebViewControl::showFailure(const QString& sentence) {
  if (pageHolder_) pageHolder_->hide();
  failure_->setText(sentence);
  failure_->show();
}

QString WebViewControl::failureText() const { return failure_->isHidden() ? QString() : failure_->text(); }

void WebViewControl::handleCall(const QString& token, int id, const QString& href, bool topFrame,
                                const QString& argumentsJson) {
  const QUrl caller(href);
  // The bridge reports its own document's address; the page must be showing that same origin.
  const bool sameDocument = originOfUrl(caller) == originOfUrl(page_->url());
  if (auto refusal = pageActionRefusal(node_, caller, topFrame)) {
    logDebug(QStringLiteral("%1 PAGE ACTION REFUSED origin=%2").arg(kWebViewLogTag, QString::fromStdString(originOfUrl(caller))));
    answerCall(token, id, Json{{"ok", false}, {"error", *refusal}});
    return;
  }
  if (!sameDocument) {
    answerCall(token, id, Json{{"ok", false}, {"error", kPageOriginRefused}});
    return;
  }
  Json arguments = Json::parse(argumentsJson.toStdString(), nullptr, false);
  if (!arguments.is_array()) arguments = Json::array();
  startDetached(answerPageAction(this, view_, node_, std::move(arguments), href.toStdString(), token, id),
                QStringLiteral("web page action"));
}

void WebViewControl::answerCall(const QString& token, int id, const Json& reply) {
  if (page_) page_->reply(token, id, QString::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

namespace {

class WebViewBuilder : public NodeBuilder {
 public:
  void describe(RenderPass&, NodeDescription& d) const override {
    const WebViewSource source = webViewSourceOf(d.node);
    if (source.empty) d.builder = "emptyBox";
    else if (source.blocked) d.builder = "webview.blocked";
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* control = new WebViewControl(c.view);
    update(control, d, c);
    return control;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<WebViewControl*>(control)->apply(d.node);
  }
};

class BlockedWebViewBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext&) const override {
    auto* label = new QLabel(QString::fromLatin1(kBlockedWebViewUrlText));
    label->setWordWrap(true);
    return label;
  }
  void update(QWidget*, const NodeDescription&, BuildContext&) const override {}
};

}  // namespace

void registerWebViewNodeBuilder() {
  registerNodeBuilder("webview", std::make_shared<WebViewBuilder>());
  registerNodeBuilder("webview.blocked", std::make_shared<BlockedWebViewBuilder>());
}

}  // namespace korvane

