#include "renderer/response_viewer_node.h"

#include "workspace/workspace_store.h"
#include "renderer/node_builder.h"
#include "renderer/render_pass.h"
#include "renderer/runtime_ui_registry.h"
#include "renderer/studio_view_state.h"
#include "renderer/response_panel.h"
#include "renderer/response_text_view.h"
#include "renderer/response_viewer.h"
#include "renderer/core_targets.h"
#include "renderer/icon_set.h"
#include "renderer/target_registry.h"

#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvane {
namespace {

constexpr const char* kPanelKind = "responsePanel";
constexpr const char* kTitleKind = "response.title";
constexpr const char* kStatusKind = "response.statusCode";
constexpr const char* kJsonButtonKind = "response.jsonButton";
constexpr const char* kLoadingKind = "response.loading";
constexpr const char* kBodyKind = "response.body";
constexpr const char* kHeadersKind = "response.headers";

// What the panel needs besides its merged node map.
struct PanelState {
  std::shared_ptr<const ResponseRecord> shown;
  int headerCount = 0;
  bool loading = false;
};

// A key's text form, or the fallback when the key is missing, null or gives an empty text.
QString textOr(const Json& node, const char* key, const char* fallback) {
  const Json* v = find(node, key);
  if (!v || v->is_null()) return QString::fromUtf8(fallback);
  if (v->is_string()) {
    const std::string& t = v->get_ref<const std::string&>();
    return t.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(t);
  }
  const std::string t = textForm(*v);
  return t.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(t);
}

QFont pieceFont(bool monospace, QFont::Weight weight) {
  QFont font = monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
  font.setPixelSize(12);
  font.setWeight(weight);
  return font;
}

// The view's step before every build: the overrides of the response targets last only as long as
// the store's response they were made for.
void dropResponseOverridesOnChange(StudioViewState& view) {
  if (!view.store()) return;
  if (!view.extension<ResponseChangeTracker>().responseChanged(*view.store())) return;
  view.runtimeUiRegistry().removeOverridesWhere([](const std::string& id) { return isResponseTargetId(id); });
}

// What the viewer computed for the response it showed last: the response itself, its target
// records and the node maps of its pieces. A rebuild that shows the same response (any other store
// notification) reuses them, so a large body is not copied into fresh records and maps every time.
struct ViewerCache {
  std::shared_ptr<const ResponseRecord> shown;
  std::vector<std::pair<std::string, std::shared_ptr<const Json>>> records;
  // Node maps of every piece, the loading bar's included, without the body texts: each build gives its
  // body piece a map of its own with them (see bodyPieceNode).
  Json nodes;
  // The viewer's map without the body, for a build whose record of it is replaced anyway, and with
  // it, made when a build first needs it.
  Json viewerNodeWithoutBody;
  Json viewerNodeWithBody;
  // The body's line counts (how many lines, how many have targets, whether that was capped) of the
  // published "response.body" record: the body piece's own record, which replaces it, carries them too.
  Json bodyLineCounts;
  // The published "responseViewer" and "response.body" records hold empty texts where the body goes:
  // the pieces' own records replace them in every build that draws the pieces. For a hidden piece
  // the whole record is made once and published in its place.
  std::shared_ptr<const Json> viewerRecordWithBody;
  std::shared_ptr<const Json> bodyRecordWithBody;
};

constexpr const char* kViewerKind = "responseViewer";

// The records and node maps of a newly shown response: the records are made with empty texts where
// the body goes, and the body is copied into the node maps only, whose records replace them.
void describeNewResponse(ViewerCache& cache) {
  Json records = responseTargetRecordsWithoutBody(*cache.shown);
  ResponseRecord withoutBody{cache.shown->statusCode, cache.shown->headers, {}};
  Json nodes = responseViewerNodes(withoutBody, true);
  cache.viewerNodeWithoutBody = nodes["viewer"];
  cache.viewerNodeWithBody = Json();
  if (!records.contains(kBodyKind)) nodes.erase("body");
  cache.nodes = std::move(nodes);
  cache.bodyLineCounts = Json::object();
  if (const Json* published = find(records, kBodyKind))
    for (const char* key : {"lineCount", "lineTargetCount", "lineTargetsCapped"})
      if (const Json* value = find(*published, key)) cache.bodyLineCounts[key] = *value;
  cache.records.clear();
  for (auto it = records.begin(); it != records.end(); ++it)
    cache.records.emplace_back(it.key(), std::make_shared<const Json>(std::move(it.value())));
  cache.viewerRecordWithBody.reset();
  cache.bodyRecordWithBody.reset();
}

// The body piece's map for one build: the cached map with the body as its value (a dash when empty)
// and as itself, in the places the cached map keeps for them.
Json bodyPieceNode(const Json& cached, const std::string& body) {
  Json node = copyWithoutChildren(cached);
  node["value"] = body.empty() ? std::string("-") : body;
  node["body"] = body;
  return node;
}

// After the pieces are drawn: a record still live as published belongs to a piece that was not drawn
// (hidden), and gets its body texts back.
void publishBodiesOfUndrawnPieces(ViewerCache& cache) {
  auto& registry = TargetRegistry::instance();
  const ResponseRecord& shown = *cache.shown;
  for (const auto& [id, record] : cache.records) {
    const bool viewer = id == kViewerKind;
    if (!viewer && id != kBodyKind) continue;
    if (registry.sharedRecord(id) != record) continue;
    std::shared_ptr<const Json>& full = viewer ? cache.viewerRecordWithBody : cache.bodyRecordWithBody;
    if (!full) {
      Json whole = *record;
      whole["value"] = responseBodyText(shown);
      whole["body"] = shown.body;
      full = std::make_shared<const Json>(std::move(whole));
    }
    registry.putSharedRecord(id, full);
  }
}

// publishResponseTargets for the cached records: the live registry gets the very record objects of
// the last build (the batched write into `uiTargetRegistry` then recognises them), and stored line
// records of a longer earlier body are removed.
void publishCachedResponseTargets(StudioViewState& view, const ViewerCache& cache) {
  auto& registry = TargetRegistry::instance();
  for (const auto& [id, record] : cache.records) registry.putSharedRecord(id, record);
  if (!view.store()) return;
  Json& data = view.store()->pluginData;
  if (!data.is_object() || !data.contains("uiTargetRegistry")) return;
  Json* stored = &data["uiTargetRegistry"];
  if (!stored->is_object()) return;
  std::vector<std::string> stale;
  for (auto it = stored->begin(); it != stored->end(); ++it)
    if (it.key().starts_with("response.body.line.") && !registry.record(it.key())) stale.push_back(it.key());
  for (const auto& id : stale) stored->erase(id);
}

// The `responseViewer` node: a frame around the panel, which is itself a UI target.
class ViewerBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    StudioViewState& view = pass.view();
    dropResponseOverridesOnChange(view);
    const WorkspaceStore* store = view.store();
    const WorkspaceStore empty;
    ResponseRecord scratch;
    const ResponseRecord& current = shownResponse(store ? *store : empty, scratch);
    auto& cache = view.extension<ViewerCache>();
    // The change tracker has just compared the store's response with its own copy, or copied it: when
    // that response is shown, its copy is the one to keep, and showing it again needs no comparison.
    const std::shared_ptr<const ResponseRecord>& seen = view.extension<ResponseChangeTracker>().lastSeen();
    const bool storeShown = store && &current == &store->response && seen;
    const bool same = cache.shown && (storeShown && cache.shown == seen ? true : sameResponse(*cache.shown, current));
    if (!same) {
      if (storeShown) cache.shown = seen;
      else if (&current == &scratch) cache.shown = std::make_shared<const ResponseRecord>(std::move(scratch));
      else cache.shown = std::make_shared<const ResponseRecord>(current);
      describeNewResponse(cache);
    }
    publishCachedResponseTargets(view, cache);

    PanelState state;
    state.shown = cache.shown;
    state.headerCount = responseHeaderCount(*state.shown);
    state.loading = store && store->loading;
    const Json& nodes = cache.nodes;
    // Drawn under its own id, the viewer node's record is registered after this build, replacing the
    // one the panel registers now: the panel's map then needs no copy of the body.
    const bool viewerRecordReplaced = d.key == kViewerKind;
    if (!viewerRecordReplaced && cache.viewerNodeWithBody.is_null()) {
      cache.viewerNodeWithBody = cache.viewerNodeWithoutBody;
      cache.viewerNodeWithBody["value"] = cache.shown->body;  // the body as it is, even empty
    }
    NodeDescriptionPtr panel =
        pass.wrapCoreNode(viewerRecordReplaced ? cache.viewerNodeWithoutBody : cache.viewerNodeWithBody, kPanelKind);
    if (panel->builder == kPanelKind) {
      Json title = nodes.at("title");
      title["text"] = textOr(panel->node, "label", kResponseTitle).toStdString();
      panel->children.push_back(pass.wrapCoreNode(title, kTitleKind));
      const std::pair<const char*, const char*> pieces[] = {{"status", kStatusKind},   {"jsonButton", kJsonButtonKind},
                                                            {"loading", kLoadingKind}, {"body", kBodyKind},
                                                            {"headers", kHeadersKind}};
      for (const auto& [name, kind] : pieces) {
        if (kind == kLoadingKind && !state.loading) continue;
        const Json* map = find(nodes, name);
        if (!map) continue;
        // The body piece registers its node under "response.body" and so replaces the response record
        // the viewer published; its record keeps that record's line counts.
        std::shared_ptr<const Json> registered;
        const Json* extras = kind == kBodyKind && !cache.bodyLineCounts.empty() ? &cache.bodyLineCounts : nullptr;
        panel->children.push_back(kind == kBodyKind
                                      ? pass.wrapCoreNode(bodyPieceNode(*map, cache.shown->body), kind, registered, extras)
                                      : pass.wrapCoreNode(*map, kind, registered, extras));
      }
      panel->extra = state;
    }
    publishBodiesOfUndrawnPieces(cache);
    d.children.push_back(std::move(panel));
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    QWidget* frame = newChildFrame();
    update(frame, d, c);
    return frame;
  }
  void update(QWidget* control, const NodeDescription&, BuildContext& c) const override { showFirstChild(control, c); }
};

class PanelBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* panel = new ResponsePanel;
    update(panel, d, c);
    return panel;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    const auto& state = std::any_cast<const PanelState&>(d.extra);
    ResponsePanelPieces pieces;
    size_t i = 0;
    auto next = [&] { return i < c.children.size() ? c.children[i++] : nullptr; };
    pieces.title = next();
    pieces.status = next();
    pieces.jsonButton = next();
    if (state.loading) pieces.loading = next();
    pieces.body = next();
    pieces.headers = next();
    static_cast<ResponsePanel*>(control)->setPieces(pieces, state.headerCount, state.shown);
  }
  // The panel keeps the shown response for its JSON dialog, which its node map does not carry whole.
  bool alwaysUpdate() const override { return true; }
};

class TitleBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(pieceFont(false, QFont::DemiBold));
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<QLabel*>(control)->setText(textOr(d.node, "text", kResponseTitle));
  }
};

class StatusBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(pieceFont(true, QFont::DemiBold));
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<QLabel*>(control)->setText(textOr(d.node, "value", kEmptyPlaceholder));
  }
};

class JsonButtonBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setIconSize(QSize(14, 14));
    button->setIcon(dataObjectIcon(button->palette().color(QPalette::ButtonText)));
    QPointer<StudioViewState> view(&c.view);
    QObject::connect(button, &QPushButton::clicked, button, [view, button] {
      // While a request is being sent, buttons have no press handler.
      if (!view || (view->store() && view->store()->loading)) return;
      for (QWidget* w = button->parentWidget(); w; w = w->parentWidget())
        if (auto* panel = qobject_cast<ResponsePanel*>(w)) {
          panel->showResponseJsonDialog();
          return;
        }
    });
    update(button, d, c);
    return button;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<QPushButton*>(control)->setText(textOr(d.node, "text", "JSON"));
  }
};

class LoadingBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext&) const override {
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(2);
    return bar;
  }
  void update(QWidget*, const NodeDescription&, BuildContext&) const override {}
};

// Body and header lines: selectable monospace text in a scrolling area.
class TextPieceBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* view = new ResponseTextView;
    view->setFrameShape(QFrame::NoFrame);
    update(view, d, c);
    return view;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<ResponseTextView*>(control)->setText(textOr(d.node, "value", kEmptyPlaceholder));
  }
};

}  // namespace

void registerResponseViewerBuilders() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerNodeBuilder("responseViewer", std::make_shared<ViewerBuilder>());
    registerNodeBuilder(kPanelKind, std::make_shared<PanelBuilder>());
    registerNodeBuilder(kTitleKind, std::make_shared<TitleBuilder>());
    registerNodeBuilder(kStatusKind, std::make_shared<StatusBuilder>());
    registerNodeBuilder(kJsonButtonKind, std::make_shared<JsonButtonBuilder>());
    registerNodeBuilder(kLoadingKind, std::make_shared<LoadingBuilder>());
    auto text = std::make_shared<TextPieceBuilder>();
    registerNodeBuilder(kBodyKind, text);
    registerNodeBuilder(kHeadersKind, text);
  });
}

}  // namespace korvane
