/*
 * Keeps a text field and the store's active request in step in both directions. On a build, the
 * node builder turns the active request into a cURL line and passes it to showRequest, which
 * decides whether the field must change. On an edit, the text waits for the debounce timer, then a
 * detached coroutine parses it, records the line it expects back and applies the result. Both
 * directions share generation_ and expected_, and everything here assumes one thread, since
 * neither is locked.
 */
#include "renderer/curl_editor.h"

#include "core/tasks.h"
#include "renderer/node_builder.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"
#include "requests/request_to_curl.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {
namespace {

constexpr char kSetFields[] = "setFields";
constexpr char kActiveRequestPrefix[] = "activeRequest.";

// The request the fields describe: each key without its first "activeRequest.".
Json requestOfFields(const Json& fields) {
  Json request = Json::object();
  // A result without "fields" arrives here as null and gives an empty request.
  if (!fields.is_object()) return request;
  for (const auto& [key, value] : fields.items()) {
    std::string name = key;
    if (const size_t at = name.find(kActiveRequestPrefix); at != std::string::npos)
      name.erase(at, sizeof(kActiveRequestPrefix) - 1);
    request[name] = value;
  }
  return request;
}

}  // namespace

RequestCurlEditor::RequestCurlEditor(CurlEditorCallbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), field_(new QPlainTextEdit(this)), below_(new QLabel(this)),
      debounce_(new QTimer(this)) {
  setObjectName("requestCurlEditor");
  field_->setObjectName("requestCurlInput");
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(12);
  field_->setFont(mono);
  field_->setPlaceholderText(kCurlHint);
  const int line = field_->fontMetrics().lineSpacing();
  // Between 6 and 16 text lines plus 12 pixels: a line spacing of 18 gives a height from 120 to
  // 300.
  field_->setMinimumHeight(line * 6 + 12);
  field_->setMaximumHeight(line * 16 + 12);
  below_->setWordWrap(true);
  below_->setText(kCurlSupportingText);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field_);
  layout->addWidget(below_);
  debounce_->setSingleShot(true);
  debounce_->setInterval(kCurlDebounceMs);
  // setPlainText emits textChanged too, so without the flag a text set by showRequest would be
  // parsed as if the user had typed it.
  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    if (!settingText_) onCurlTextChanged();
  });
  // The coroutine gets copies of the pending text and its generation, so later keystrokes cannot
  // change what it works on.
  connect(debounce_, &QTimer::timeout, this, [this] {
    startDetached(applyComposerResult(this, pendingText_, pendingGeneration_), QStringLiteral("cURL parse"));
  });
}

// Raising the generation makes a coroutine still waiting for an answer fail its check instead of
// touching the editor.
RequestCurlEditor::~RequestCurlEditor() {
  debounce_->stop();
  ++generation_;
}

void RequestCurlEditor::setDebounceMs(int ms) { debounce_->setInterval(ms); }

QString RequestCurlEditor::text() const { return field_->toPlainText(); }

void RequestCurlEditor::showRequest(const std::string& requestId, const QString& curl) {
  const bool first = requestId_.empty() && curl_.isNull();
  const bool sameRequest = requestId == requestId_;
  const QString previous = curl_;
  // Both are stored before the early returns, so the next call compares with the newest generated
  // line even when the field was left alone.
  requestId_ = requestId;
  curl_ = curl;
  // A rebuild that brings the same line again must not reset the field, which may hold an edit not
  // yet applied.
  if (!first && sameRequest && curl == previous) return;
  // This line is the echo of the editor's own apply. The field keeps the user's spelling of the
  // command, and the expectation is used up, so it excuses one change only.
  if (!first && sameRequest && expected_ && curl == *expected_) {
    expected_.reset();
    return;
  }
  expected_.reset();
  // A replaced text ends the wait of the old one and outdates any parse in flight, which would
  // otherwise be applied over the new request.
  debounce_->stop();
  ++generation_;
  if (field_->toPlainText() != curl) {
    settingText_ = true;
    field_->setPlainText(curl);
    settingText_ = false;
  }
  setError({});
}

void RequestCurlEditor::onCurlTextChanged() {
  // The count rises at the keystroke, not when the timer fires: a parse begun at generation 5 is
  // already stale when a key makes it 6, even though the next parse has yet to start.
  ++generation_;
  pendingText_ = field_->toPlainText().toStdString();
  pendingGeneration_ = generation_;
  debounce_->start();
}

void RequestCurlEditor::setError(const QString& error) {
  error_ = error;
  below_->setText(error.isEmpty() ? QString(kCurlSupportingText) : error);
  below_->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("color: #b3261e;"));
}

QCoro::Task<> RequestCurlEditor::applyComposerResult(QPointer<RequestCurlEditor> self, std::string text,
                                                     int generation) {
  // Tests the pointer before the generation, and must be asked again after every co_await, because
  // the editor may be edited or destroyed meanwhile.
  auto current = [&] { return self && self->generation_ == generation; };
  try {
    Json result = co_await self->callbacks_.parse(text);
    if (!current()) co_return;
    if (!result.is_object() || textOf(result, "__action") != kSetFields) {
      const Json* message = result.is_object() ? korvane::find(result, "message") : nullptr;
      self->setError(message && !message->is_null()
                         ? QString::fromStdString(message->is_string() ? message->get<std::string>() : dumpCompact(*message))
                         : QString(kCurlParseFailed));
      co_return;
    }
    const Json* fields = korvane::find(result, "fields");
    // Set before the apply, because the rebuild it causes may call showRequest while the apply is
    // still awaited.
    self->expected_ = QString::fromStdString(requestToCurl(requestOfFields(fields ? *fields : Json())));
    co_await self->callbacks_.apply(std::move(result));
    if (!current()) co_return;
    // Covers both awaits, so a parser that throws shows the update message and not the parse
    // message.
    self->setError({});
  } catch (const std::exception&) {
    if (current()) self->setError(kCurlUpdateFailed);
  }
}

namespace {

struct CurlEditorParams {
  std::string requestId;
  QString curl;
};

class RequestCurlEditorBuilder : public NodeBuilder {
 public:
  explicit RequestCurlEditorBuilder(CurlEditorCallbackMaker makeCallbacks) : makeCallbacks_(std::move(makeCallbacks)) {}

  void describe(RenderPass& pass, NodeDescription& d) const override {
    const WorkspaceStore* store = pass.view().store();
    if (!store || !store->activeRequest) {
      // The builder name is changed so that create and update can tell the plain label from the
      // editor. Both names are registered to the same object.
      d.builder = "requestCurlEditor.none";
      d.stamp = "none";
      return;
    }
    CurlEditorParams p{store->activeRequest->id,
                       QString::fromStdString(requestToCurl(requestToJson(*store->activeRequest)))};
    d.key = "requestCurlEditor." + p.requestId;
    d.stamp = p.requestId + "\n" + p.curl.toStdString();
    d.extra = std::move(p);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    if (d.builder == "requestCurlEditor.none") return new QLabel(kCurlNoRequest);
    const auto& p = std::any_cast<const CurlEditorParams&>(d.extra);
    // The callbacks are bound to this request id for the editor's whole life; update only passes a
    // new text, which is why the key carries the id.
    auto* editor = new RequestCurlEditor(makeCallbacks_ ? makeCallbacks_(c.view, p.requestId) : CurlEditorCallbacks{});
    editor->showRequest(p.requestId, p.curl);
    return editor;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    if (d.builder == "requestCurlEditor.none") return;
    const auto& p = std::any_cast<const CurlEditorParams&>(d.extra);
    static_cast<RequestCurlEditor*>(control)->showRequest(p.requestId, p.curl);
  }
  // Repeated updates cost little and lose no typing, since showRequest returns early on an
  // unchanged line.
  bool alwaysUpdate() const override { return true; }

 private:
  CurlEditorCallbackMaker makeCallbacks_;
};

}  // namespace

void registerRequestCurlEditorBuilder(CurlEditorCallbackMaker makeCallbacks) {
  auto builder = std::make_shared<RequestCurlEditorBuilder>(std::move(makeCallbacks));
  registerNodeBuilder("requestCurlEditor", builder);
  registerNodeBuilder("requestCurlEditor.none", builder);
}

}  // namespace korvane
