/*
 * Draws a drag handle between two panels and turns mouse movement into new panel widths. Each move
 * passes its step to a callback, which changes both widths in a copy of the app definition, stores
 * them as plugin data, schedules a save and publishes the copy. Every step starts from the widths
 * then in the definition, so the handle itself remembers only the last pointer position.
 */
#include "renderer/splitter_node.h"

#include "plugins/app_definition.h"
#include "plugins/plugin_host.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace korvane {
namespace {

constexpr double kDefaultHandleWidth = 8;
constexpr double kLineAlpha = 0.45;

// A width as JSON: whole widths as integers, so saved files read as the user would write them.
Json widthJson(double width) {
  // Up to about 9.007e15 (2^53) a double holds every whole number exactly, so below this bound the
  // cast loses nothing. 240.0 is written as 240, while 240.5 stays a double.
  if (std::trunc(width) == width && std::abs(width) < 9.0e15) return Json(static_cast<long long>(width));
  return Json(width);
}

// A missing or null id gives nullopt, and the drag callback then does nothing.
std::optional<std::string> idTextOf(const Json& node, std::string_view key) {
  const Json* v = find(node, key);
  if (!v || v->is_null()) return std::nullopt;
  return idText(*v);
}

struct SplitterConfig {
  std::optional<std::string> previousId;
  std::optional<std::string> nextId;
  SplitterLimits limits;
  double width = kDefaultHandleWidth;
  QColor line;
};

// The handle: a transparent strip with a thin line in its middle that reports horizontal drag steps.
class SplitterHandle : public QWidget {
 public:
  SplitterHandle() {
    setCursor(Qt::SplitHCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

  void apply(const SplitterConfig& config) {
    config_ = config;
    // At least one pixel wide, so a zero or negative width in the node still leaves something to
    // grab.
    setFixedWidth(std::max(1, roundPx(config.width)));
    update();
  }
  const SplitterConfig& config() const { return config_; }

  std::function<void(double dx)> dragged;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(width() / 2, 0, 1, height()), config_.line);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return event->ignore();
    dragging_ = true;
    // Global coordinates are used because the handle moves as the panels resize, which would shift
    // positions measured inside it.
    lastX_ = event->globalPosition().x();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The held button is checked as well as the flag, so a release that never reached the handle
    // does not leave it dragging.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return event->ignore();
    const double x = event->globalPosition().x();
    const double dx = x - lastX_;
    // Moving the reference point makes each report a step and not a total: a press at 100 followed
    // by moves to 104 and 110 reports 4 and then 6.
    lastX_ = x;
    if (dx != 0 && dragged) dragged(dx);
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    event->accept();
  }

 private:
  SplitterConfig config_;
  bool dragging_ = false;
  double lastX_ = 0;
};

class SplitterBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    SplitterConfig c;
    c.previousId = idTextOf(d.node, "previousId");
    c.nextId = idTextOf(d.node, "nextId");
    c.limits = splitterLimitsOf(d.node);
    c.width = numberOr(find(d.node, "width"), kDefaultHandleWidth);
    // The theme's divider colour, at the handle's own alpha.
    c.line = pass.theme().text;
    c.line.setAlphaF(kLineAlpha);
    // The line colour comes from the theme and not from the node, so the stamp carries it.
    d.stamp = c.line.name(QColor::HexArgb).toStdString();
    d.extra = c;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* handle = new SplitterHandle;
    // A guarded pointer, so a drag that arrives after the view is destroyed ends at the first
    // check in the callback.
    QPointer<StudioViewState> view(&c.view);
    handle->dragged = [handle, view](double dx) {
      // Read at each drag step and not captured, so ids and limits set by a later update take
      // effect without connecting the callback again.
      const SplitterConfig& config = handle->config();
      if (!view || !view->host() || !view->store() || view->host()->isDisposed()) return;
      if (!config.previousId || !config.nextId) return;
      resizeSplitPanels(*view->host(), *view->store(), *config.previousId, *config.nextId, dx, config.limits);
    };
    update(handle, d, c);
    return handle;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<SplitterHandle*>(control)->apply(std::any_cast<const SplitterConfig&>(d.extra));
  }
};

}  // namespace

SplitterLimits splitterLimitsOf(const Json& node) {
  SplitterLimits limits;
  limits.minPrevious = numberOr(find(node, "minPrevious"), limits.minPrevious);
  limits.maxPrevious = numberOr(find(node, "maxPrevious"), limits.maxPrevious);
  limits.minNext = numberOr(find(node, "minNext"), limits.minNext);
  limits.maxNext = numberOr(find(node, "maxNext"), limits.maxNext);
  return limits;
}

// The next panel gives up what the previous one really gained, not the raw step. With widths 200
// and 300, a step of 50 and maxPrevious 230, previous stops at 230 and next becomes 270 if its
// limits allow. Limits are checked first because std::clamp is undefined when the low bound is
// above the high one.
std::optional<SplitWidths> splitPanelWidths(double oldPrevious, double oldNext, double dx, const SplitterLimits& limits) {
  if (!limits.valid()) return std::nullopt;
  SplitWidths widths;
  widths.previous = std::clamp(oldPrevious + dx, limits.minPrevious, limits.maxPrevious);
  widths.next = std::clamp(oldNext - (widths.previous - oldPrevious), limits.minNext, limits.maxNext);
  return widths;
}

// Searches depth first, testing an object's own id before its members, and returns the first match
// or null. The pointer leads into the value passed in, so it is usable only while that value lives
// and is not restructured.
Json* findNodeById(Json& value, std::string_view id) {
  if (value.is_object()) {
    if (const Json* own = find(value, "id"); own && !own->is_null() && idText(*own) == id) return &value;
    for (auto& [key, member] : value.items())
      if (Json* hit = findNodeById(member, id)) return hit;
  } else if (value.is_array()) {
    for (Json& element : value)
      if (Json* hit = findNodeById(element, id)) return hit;
  }
  return nullptr;
}

// Returns false, with nothing stored or published, when the limits are invalid or either id is not
// in the definition.
bool resizeSplitPanels(PluginHost& host, WorkspaceStore& store, const std::string& previousId,
                       const std::string& nextId, double dx, const SplitterLimits& limits) {
  if (!limits.valid()) return false;
  Json definition = host.appDefinition();
  Json* previous = findNodeById(definition, previousId);
  Json* next = findNodeById(definition, nextId);
  if (!previous || !next) return false;

  // A panel without a width of its own is taken to start at its minimum.
  const double oldPrevious = numberOr(find(*previous, "width"), limits.minPrevious);
  const double oldNext = numberOr(find(*next, "width"), limits.minNext);
  const std::optional<SplitWidths> widths = splitPanelWidths(oldPrevious, oldNext, dx, limits);
  if (!widths) return false;

  (*previous)["width"] = widthJson(widths->previous);
  (*next)["width"] = widthJson(widths->next);
  Json saved = Json::object();
  saved[previousId] = widthJson(widths->previous);
  saved[nextId] = widthJson(widths->next);
  store.setPluginDataEntry(kPanelWidthsEntry, std::move(saved), false);
  scheduleSave(store);
  // Moved out last, because `previous` and `next` point into this copy.
  host.publishAppDefinition(std::move(definition));
  return true;
}

void registerSplitterNodeBuilder() { registerNodeBuilder("splitter", std::make_shared<SplitterBuilder>()); }

}  // namespace korvane
