/*
 * Keeps several open requests as tabs in the store's plugin data and draws them as a scrolling
 * strip. Opening, switching and closing read a normalised copy of the state, capture the editor's
 * request into the tab being left, change the copy, load the chosen request into the editor and
 * store the copy. The capture has to come before the load, because the load replaces
 * store.activeRequest, which is where the capture reads from. Storing raises the tab revision,
 * which the strip builder uses as its stamp when it turns the state into button descriptions for
 * the strip widget.
 */
#include "renderer/request_tabs.h"

#include "core/clock.h"
#include "renderer/icon_set.h"
#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"
#include "workspace/collection_tree_ops.h"
#include "workspace/records.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>

namespace korvane {
namespace {

constexpr int kStripHeight = 34;
constexpr double kStripGap = 4;
constexpr int kArrowWidth = 24;
constexpr int kScrollStep = 120;
// Plugin data entries erased when a new tab opens, so that it does not start with the previous
// tab's response.
constexpr const char* kLastResponseKeys[] = {"lastResponse", "lastResponseBody", "lastResponseOk",
                                              "lastResponseError", "lastResponseAt"};

// An empty text counts as blank too. The unsigned char parameter matters: std::isspace is
// undefined for negative values, which bytes above 127 would give where char is signed.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// Null when the store has no active request; captureEditorIntoActiveTab tests for that and then
// leaves the tabs alone.
Json activeRequestJson(const WorkspaceStore& store) {
  return store.activeRequest ? requestToJson(*store.activeRequest) : Json();
}

// Falls back to the first tab when no active id is stored, the same choice readRequestTabs makes,
// so both agree on which tab is active.
std::string activeTabIdOf(const Json& state) {
  std::string id = textFormOf(state, "activeTabId");
  if (id.empty()) {
    const Json* tabs = find(state, "tabs");
    if (tabs && tabs->is_array() && !tabs->empty()) id = textFormOf(tabs->front(), "id");
  }
  return id;
}

Json& tabsOf(Json& state) { return state["tabs"]; }

// The text of a payload's tabId; "" when the payload is no map or the id is blank.
std::string payloadTabId(const Json& payload) {
  if (!payload.is_object()) return {};
  std::string id = textFormOf(payload, "tabId");
  return blank(id) ? std::string() : id;
}

// The id of the tab that holds a stored request: opened from it, or made from it as the initial tab;
// "" when none does.
std::string tabHoldingRequest(const Json& state, const std::string& requestId) {
  if (blank(requestId)) return {};
  const Json* tabs = find(state, "tabs");
  if (!tabs || !tabs->is_array()) return {};
  for (const Json& tab : *tabs) {
    const Json* request = find(tab, "request");
    // The source key is needed besides the request's own id, because loadRequestIntoEditor can
    // give the tab's copy a new id. The first match in strip order wins.
    if (textFormOf(tab, kTabSourceRequestKey) == requestId || (request && textFormOf(*request, "id") == requestId))
      return textFormOf(tab, "id");
  }
  return {};
}

}  // namespace

// The view must have a store, since it is dereferenced unchecked; callers test for it first. List
// entries that are not objects are dropped, while other keys of the stored map are carried over.
std::optional<Json> readRequestTabs(const StudioViewState& view) {
  const WorkspaceStore& store = *view.store();
  const Json* stored = find(store.pluginData, kRequestTabsKey);
  Json state = stored && stored->is_object() ? *stored : Json::object();
  Json tabs = Json::array();
  if (const Json* list = find(state, "tabs"); list && list->is_array())
    for (const Json& tab : *list)
      if (tab.is_object()) tabs.push_back(tab);
  if (tabs.empty()) {
    if (!store.activeRequest) return std::nullopt;
    const RequestRecord& request = *store.activeRequest;
    // The initial tab is rebuilt at each read until something stores it, so its id has to come out
    // the same each time. Taking the request's id does that: for request "r7" the strip's payload
    // names tab "r7", and a later switch or close finds that tab again.
    tabs.push_back(Json{{"id", blank(request.id) ? std::string(kInitialTabId) : request.id},
                        {"name", request.name.empty() ? std::string(kInitialTabName) : request.name},
                        {"request", activeRequestJson(store)}});
  }
  // Only an empty active id is replaced. An id that matches no tab is kept, and a capture then
  // changes nothing.
  std::string active = textFormOf(state, "activeTabId");
  if (active.empty()) active = textFormOf(tabs.front(), "id");
  if (active.empty()) active = kInitialTabId;
  state["tabs"] = std::move(tabs);
  state["activeTabId"] = active;
  return state;
}

void captureEditorIntoActiveTab(const StudioViewState& view, Json& state) {
  const Json request = activeRequestJson(*view.store());
  if (request.is_null()) return;
  const std::string active = activeTabIdOf(state);
  for (Json& tab : tabsOf(state)) {
    // Only the first tab with the active id takes the editor's request. The tab's name follows the
    // request's name, so a rename in the editor reaches the strip with the next capture.
    if (textFormOf(tab, "id") != active) continue;
    if (const Json* name = find(request, "name"); name && name->is_string()) tab["name"] = *name;
    tab["request"] = request;
    return;
  }
}

void storeRequestTabs(StudioViewState& view, Json state) {
  view.store()->pluginData[kRequestTabsKey] = std::move(state);
  view.raiseRequestTabRevision();
}

// This also makes a derived initial tab permanent, since the whole normalised state is written
// back.
void syncActiveRequestIntoTabs(StudioViewState& view) {
  if (!view.store()) return;
  std::optional<Json> state = readRequestTabs(view);
  if (!state) return;
  captureEditorIntoActiveTab(view, *state);
  storeRequestTabs(view, std::move(*state));
}

// The number n goes into the name only; uniqueness rests on the id. If "tab_500" is taken the
// stamp moves on to 501, giving tab "tab_501" and request "request_tab_501".
Json newRequestTab(const Json& state, int n) {
  // Two tabs made within the same microsecond would share an id, and a switch or close would then
  // reach both: take the next free stamp.
  const Json* tabs = find(state, "tabs");
  auto taken = [&](const std::string& id) {
    return tabs && tabs->is_array() &&
           std::any_of(tabs->begin(), tabs->end(), [&](const Json& tab) { return textFormOf(tab, "id") == id; });
  };
  std::int64_t stamp = nowMicros();
  std::string tabId = "tab_" + std::to_string(stamp);
  while (taken(tabId)) tabId = "tab_" + std::to_string(++stamp);
  const std::string name = "New Request " + std::to_string(n);
  Json request{{"id", "request_" + tabId}, {"name", name},       {"method", "GET"},
               {"url", ""},               {"headers", Json::object()}, {"body", ""}};
  return Json{{"id", tabId}, {"name", name}, {"request", std::move(request)}};
}

void setControllerText(StudioViewState& view, const std::string& inputId, const std::string& text) {
  TextController* controller = view.inputController(inputId);
  const QString value = QString::fromStdString(text);
  if (controller && controller->text() != value) controller->setText(value);
}

void loadRequestIntoEditor(StudioViewState& view, const Json& requestJson) {
  WorkspaceStore& store = *view.store();
  RequestPtr record;
  try {
    record = requestFromJson(requestJson);
  } catch (const std::exception&) {
    // JSON that cannot be read as a request still yields a record, built from its id alone, so the
    // editor gets something to show.
    record = requestFromJson(Json{{"id", textFormOf(requestJson, "id")}});
  }
  // The editor works on a detached copy, which must not share an id with a request stored in the
  // workspace. The tab's JSON picks up the new id at the next capture.
  if (findRequestById(store, record->id)) record->id = "request_" + std::to_string(nowMicros());
  store.activeRequest = record;
  // Drops what the inputs still hold from the previous request before the new texts go in. The
  // key-value table controllers are only cleared here, while the URL, name and body controllers
  // are overwritten below.
  view.pendingBindEdits = Json::object();
  for (auto& [id, controller] : view.inputControllers)
    if (id.starts_with("kvTable.") && controller) controller->clear();
  setControllerText(view, "urlInput", record->url);
  setControllerText(view, "requestNameInput", record->name);
  setControllerText(view, "bodyEditor", record->body);
}

bool openNewRequestTab(StudioViewState& view, const RequestRecord* request) {
  if (!view.store()) return false;
  std::optional<Json> state = readRequestTabs(view);
  if (!state) return false;
  if (request) {
    if (const std::string open = tabHoldingRequest(*state, request->id); !open.empty()) {
      // The tab keeps naming its stored request after its own copy gets a fresh id on a later load.
      for (Json& tab : tabsOf(*state))
        if (textFormOf(tab, "id") == open) tab[kTabSourceRequestKey] = request->id;
      // switchRequestTab reads the plugin data afresh, so the source key set above has to be
      // written first or it would be lost. The revision is left to the switch, which raises it
      // when it stores its result.
      view.store()->pluginData[kRequestTabsKey] = std::move(*state);
      return switchRequestTab(view, Json{{"tabId", open}});
    }
  }
  // Has to run while activeTabId still names the old tab; after the change below, the old editor
  // content would go into the new tab.
  captureEditorIntoActiveTab(view, *state);
  // The name is numbered by tab count: with three tabs open the next one is "New Request 4".
  Json tab = newRequestTab(*state, static_cast<int>(tabsOf(*state).size()) + 1);
  if (request) {
    Json json = requestToJson(*cloneRequest(*request));
    // The clone keeps the stored request's content but takes the id made for the new tab, so the
    // two stay separate. The link back is held in the source key alone.
    json["id"] = tab["request"]["id"];
    tab["name"] = request->name;
    tab["request"] = std::move(json);
    tab[kTabSourceRequestKey] = request->id;
  }
  (*state)["activeTabId"] = tab["id"];
  // Copied out first, because the tab is moved into the list on the next line.
  const Json loaded = tab["request"];
  tabsOf(*state).push_back(std::move(tab));
  loadRequestIntoEditor(view, loaded);
  WorkspaceStore& store = *view.store();
  // A new tab has no response yet, so the shown response and the saved last-response entries are
  // cleared together.
  store.response = ResponseRecord{};
  Json data = store.pluginData;
  for (const char* key : kLastResponseKeys) data.erase(key);
  store.pluginData = std::move(data);
  storeRequestTabs(view, std::move(*state));
  scheduleSave(store);
  store.notify();
  return true;
}

// Works on a copy until the target tab and its request have been found, so a false return leaves
// the editor and the stored state as they were.
bool switchRequestTab(StudioViewState& view, const Json& payload) {
  const std::string tabId = payloadTabId(payload);
  if (tabId.empty() || !view.store()) return false;
  std::optional<Json> state = readRequestTabs(view);
  if (!state) return false;
  // Capturing before the lookup also covers a switch to the tab that is already active: it reloads
  // the current edits, not the older copy in the plugin data.
  captureEditorIntoActiveTab(view, *state);
  const Json& tabs = tabsOf(*state);
  auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const Json& t) { return textFormOf(t, "id") == tabId; });
  if (tab == tabs.end()) return false;
  const Json* request = find(*tab, "request");
  if (!request || !request->is_object()) return false;
  (*state)["activeTabId"] = tabId;
  // The request pointer refers into state, so the load has to come before state is moved away
  // below.
  loadRequestIntoEditor(view, Json(*request));
  storeRequestTabs(view, std::move(*state));
  scheduleSave(*view.store());
  return true;
}

// A payload without a usable tabId closes the active tab. Nothing is written until the next tab's
// request is known to be an object, so a false return changes nothing.
bool closeRequestTab(StudioViewState& view, const Json& payload) {
  if (!view.store()) return false;
  std::optional<Json> state = readRequestTabs(view);
  if (!state) return false;
  captureEditorIntoActiveTab(view, *state);
  std::string tabId = payloadTabId(payload);
  if (tabId.empty()) tabId = textFormOf(*state, "activeTabId");
  if (blank(tabId)) return false;
  Json& tabs = tabsOf(*state);
  int index = -1;
  Json kept = Json::array();
  for (const Json& tab : tabs) {
    if (textFormOf(tab, "id") == tabId) {
      // The number of tabs kept so far is the closed tab's position. Later tabs with the same id
      // are removed as well, but the first one sets the index.
      if (index < 0) index = static_cast<int>(kept.size());
      continue;
    }
    kept.push_back(tab);
  }
  // Closing the last tab puts a fresh "New Request 1" in its place. The list is therefore never
  // empty, which the clamp below relies on: its upper bound would otherwise be -1, below its lower
  // bound of 0.
  if (kept.empty()) kept.push_back(newRequestTab(kept, 1));
  tabs = std::move(kept);
  // The right-hand neighbour moves into the closed position and becomes active; at the end it is
  // the left one. With A, B, C, closing B gives index 1, now C, and closing C gives index 2,
  // clamped to 1, which is B.
  const int chosen = std::clamp(index, 0, static_cast<int>(tabs.size()) - 1);
  const Json& next = tabs[chosen];
  (*state)["activeTabId"] = next["id"];
  const Json* request = find(next, "request");
  if (!request || !request->is_object()) return false;
  loadRequestIntoEditor(view, Json(*request));
  storeRequestTabs(view, std::move(*state));
  scheduleSave(*view.store());
  return true;
}

// Ids made by newRequestTab pass through unchanged; others are altered, for example "a-1" becomes
// "a_1". A tab id therefore cannot be read back from a button id.
std::string requestTabButtonId(const std::string& tabId) {
  std::string id = kTabButtonIdPrefix;
  for (unsigned char c : tabId) id += std::isalnum(c) || c == '_' ? static_cast<char>(c) : '_';
  return id;
}

Json buildRequestTabNodes(const Json& state) {
  Json nodes = Json::array();
  nodes.push_back(Json{{"type", "tabButton"},
                       {"id", kNewTabButtonId},
                       {"text", "+"},
                       {"command", kNewTabCommand},
                       {"action", {{"command", kNewTabCommand}}}});
  const std::string active = activeTabIdOf(state);
  const Json* tabs = find(state, "tabs");
  if (!tabs || !tabs->is_array()) return nodes;
  for (const Json& tab : *tabs) {
    const std::string tabId = textFormOf(tab, "id");
    const Json* name = find(tab, "name");
    // Carries the raw tab id, not the button id, because switching and closing compare it with the
    // ids in the state.
    const Json payload{{"tabId", tabId}};
    nodes.push_back(Json{{"type", "tabButton"},
                         {"id", requestTabButtonId(tabId)},
                         {"text", name && !name->is_null() ? textFormOf(tab, "name") : std::string(kUntitledTabName)},
                         {"active", tabId == active},
                         {"command", kSwitchTabCommand},
                         {"payload", payload},
                         {"action", {{"command", kSwitchTabCommand}, {"payload", payload}}},
                         {"closeCommand", kCloseTabCommand},
                         {"closePayload", payload},
                         {"closeAction", {{"command", kCloseTabCommand}, {"payload", payload}}}});
  }
  return nodes;
}

namespace {

// The strip: the new-tab button, then the tab buttons side by side in a horizontally scrolling area
// without a scroll bar, then two arrow buttons that show while the tabs are wider than the strip. A new active tab, or
// a new number of tabs, scrolls the active tab into view. The buttons are drawn by the tabButton
// builder directly; they are not UI targets.
class RequestTabStrip : public QWidget {
 public:
  RequestTabStrip() {
    setObjectName(QStringLiteral("requestTabStrip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The arrow's click handler reads area_ only when it runs, so the button can be made before
    // the area exists.
    back_ = arrow("requestTabStripBack", kScrollBackTooltip, -1);
    area_ = new QScrollArea;
    area_->setObjectName(QStringLiteral("requestTabStripArea"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is stretched to fill the viewport when the tabs are narrower, and keeps its own
    // minimum width when they are wider, which is what gives the scroll bar a range.
    area_->setWidgetResizable(true);
    area_->viewport()->setAutoFillBackground(false);
    row_ = new NodeBox;
    // Never narrower than its tabs: the area scrolls instead of squeezing them.
    row_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    rowLayout_ = new FlexRowLayout(row_);
    area_->setWidget(row_);
    row_->installEventFilter(this);
    forward_ = arrow("requestTabStripForward", kScrollForwardTooltip, 1);
    layout->addWidget(area_, 1);
    layout->addWidget(back_);
    layout->addWidget(forward_);
    layout_ = layout;
    QScrollBar* bar = area_->horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] { updateArrows(); });
    connect(bar, &QScrollBar::valueChanged, this, [this] { updateArrows(); });
    // Sets the starting state without waiting for a signal. It touches both arrows and the area,
    // so it has to come after all three are made.
    updateArrows();
  }

  // The controls in strip order; with `leadingNewTab` the first is the new-tab button, which stays in
  // place at the strip's start while the tabs scroll.
  void setTabs(std::vector<QWidget*> controls, bool leadingNewTab, int activeIndex, const std::string& activeKey,
               QColor ink) {
    if (leadingNewTab && !controls.empty()) {
      QWidget* plus = controls.front();
      controls.erase(controls.begin());
      // The index counted the new-tab button. With +, A, B and B active, 2 becomes 1; a -1 for no
      // active tab becomes -2 and still fails the range test below.
      --activeIndex;
      if (plus != newTab_) {
        if (newTab_) layout_->removeWidget(newTab_);
        layout_->insertWidget(0, plus);
        newTab_ = plus;
      }
    }
    rowLayout_->setParams(kStripGap, CrossAlign::center);
    rowLayout_->setControls(controls);
    // ink_ starts as an invalid colour, so the first call sets the icons whatever ink it brings.
    if (ink != ink_) {
      ink_ = ink;
      back_->setIcon(setIcon(kIconChevronLeft, ink));
      forward_->setIcon(setIcon(kIconChevronRight, ink));
    }
    // Updates that change neither the active tab nor the number of tabs must not scroll, or they
    // would pull the strip back from where the user has moved it.
    const bool moved = activeKey != revealedKey_ || controls.size() != revealedCount_;
    revealedKey_ = activeKey;
    revealedCount_ = controls.size();
    if (!moved) return;
    active_ = activeIndex >= 0 && activeIndex < static_cast<int>(controls.size())
                  ? controls[static_cast<size_t>(activeIndex)]
                  : nullptr;
    revealActiveSoon();
  }

  QScrollArea* area() const { return area_; }

 protected:
  // The row grows with new tabs after the strip was told about them: the active tab is shown again
  // once the row has its new size.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == row_ && event->type() == QEvent::Resize) revealActiveSoon();
    return QWidget::eventFilter(watched, event);
  }

  // The wheel over the strip moves it sideways.
  void wheelEvent(QWheelEvent* event) override {
    const QPoint delta = event->angleDelta();
    const int steps = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = area_->horizontalScrollBar();
    // An ignored event goes on to the parent, so the wheel still works for the surroundings when
    // all tabs fit.
    if (steps == 0 || bar->maximum() == 0) {
      event->ignore();
      return;
    }
    // One wheel notch is 120 angle units, so with a step of 120 a notch of -120 moves the strip
    // 120 pixels to the right. The bar limits the value to its range.
    bar->setValue(bar->value() - steps * kScrollStep / 120);
    event->accept();
  }

 private:
  QToolButton* arrow(const char* name, const char* tooltip, int direction) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromUtf8(tooltip));
    button->setAutoRaise(true);
    // Holding an arrow down repeats its click, so the strip keeps scrolling.
    button->setAutoRepeat(true);
    button->setFixedSize(kArrowWidth, kStripHeight - 4);
    connect(button, &QToolButton::clicked, this, [this, direction] {
      QScrollBar* bar = area_->horizontalScrollBar();
      bar->setValue(bar->value() + direction * kScrollStep);
    });
    return button;
  }

  // After the row has been laid out: scrolls the active tab into view.
  void revealActiveSoon() {
    if (!active_) return;
    QPointer<RequestTabStrip> self(this);
    // A zero timer runs once control is back in the event loop. The button may be deleted in the
    // meantime, so active_ is tested again when the timer fires.
    QTimer::singleShot(0, this, [self] {
      if (self && self->active_) self->area_->ensureWidgetVisible(self->active_, kStripGap, 0);
    });
  }

  void updateArrows() {
    const QScrollBar* bar = area_->horizontalScrollBar();
    const bool overflows = bar->maximum() > 0;
    back_->setVisible(overflows);
    forward_->setVisible(overflows);
    // At either end the arrow pointing that way is disabled but stays visible, so the layout does
    // not jump while scrolling.
    back_->setEnabled(bar->value() > bar->minimum());
    forward_->setEnabled(bar->value() < bar->maximum());
  }

  QHBoxLayout* layout_;
  // This and active_ are guarded pointers because the buttons come from outside the strip; a
  // deleted one reads as null.
  QPointer<QWidget> newTab_;
  QToolButton* back_;
  QToolButton* forward_;
  QScrollArea* area_;
  NodeBox* row_;
  FlexRowLayout* rowLayout_;
  std::string revealedKey_;
  size_t revealedCount_ = 0;
  QPointer<QWidget> active_;
  QColor ink_;
};

struct StripParams {
  // The defaults are used when describe returned before it set any parameters.
  QColor ink = Qt::black;
  std::string activeKey;  // the key of the active tab's button
};

class RequestTabStripBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    d.stamp = std::to_string(pass.view().requestTabRevision());
    // Without a store or any tabs the description keeps no children, and update then gives the
    // strip a height of 0.
    std::optional<Json> state = pass.view().store() ? readRequestTabs(pass.view()) : std::nullopt;
    if (!state) return;
    const NodeBuilder* tabButton = nodeBuilder("tabButton");
    if (!tabButton) return;
    for (Json& node : buildRequestTabNodes(*state)) {
      auto child = std::make_unique<NodeDescription>();
      child->builder = "tabButton";
      child->key = textFormOf(node, "id");
      child->inspectable = false;
      child->node = std::move(node);
      child->childrenFromRoot = false;
      tabButton->describe(pass, *child);
      d.children.push_back(std::move(child));
    }
    // The key goes through the same function as the button ids above, so update can find the
    // active button by comparing keys.
    d.extra = StripParams{pass.theme().text, requestTabButtonId(activeTabIdOf(*state))};
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* strip = new RequestTabStrip;
    update(strip, d, c);
    return strip;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* strip = static_cast<RequestTabStrip*>(control);
    const StripParams p = d.extra.has_value() ? std::any_cast<StripParams>(d.extra) : StripParams{};
    int active = -1;
    // The index is found in the descriptions but applied to c.children, so both lists have to be
    // in the same order.
    for (size_t i = 0; i < d.children.size(); ++i)
      if (d.children[i]->key == p.activeKey) active = static_cast<int>(i);
    const bool leadingNewTab = !d.children.empty() && d.children.front()->key == kNewTabButtonId;
    strip->setTabs(c.children, leadingNewTab, active, p.activeKey, p.ink);
    strip->setFixedHeight(d.children.empty() ? 0 : kStripHeight);
  }
  bool alwaysUpdate() const override { return true; }
};

}  // namespace

void registerRequestTabStripBuilder() {
  registerNodeBuilder(kRequestTabsStripId, std::make_shared<RequestTabStripBuilder>());
}

}  // namespace korvane
