/*
 * Keeps one record per UI target in memory and mirrors the changes into the store's plugin data.
 * registerTarget and storeTargetRect put a record, which queues its id; flushTargetRegistry then
 * copies the queued records to the store. Outside a batch each of them flushes at once, while
 * between beginTargetBatch and endTargetBatch the ids collect for a single write. The registry and
 * the batch flag are shared by the whole process.
 */
#include "targets/target_registry.h"

#include "app/workspace_store.h"
#include "renderer/bind_paths.h"
#include "renderer/studio_view_state.h"
#include "targets/target_ids.h"

namespace korvane {

TargetRegistry& TargetRegistry::instance() {
  static TargetRegistry registry;
  return registry;
}

// An unknown id and a reserved one without a record both give null. The pointer leads into order_,
// so do not hold it across a put, reserve or clear.
const Json* TargetRegistry::record(const std::string& id) const {
  auto it = index_.find(id);
  if (it == index_.end() || order_[it->second].second.is_null()) return nullptr;
  return &order_[it->second].second;
}

// The first put fixes the target's place in the order, and later ones replace the record there. An
// id put twice is queued twice, which only makes the flush copy the same latest record again.
void TargetRegistry::put(const std::string& id, Json record) {
  auto it = index_.find(id);
  if (it == index_.end()) {
    index_.emplace(id, order_.size());
    order_.emplace_back(id, std::move(record));
  } else {
    order_[it->second].second = std::move(record);
  }
  pending_.push_back(id);
}

// Holds a place in the order for a later put. The null record stays out of record, ids and toJson,
// and nothing is queued for the store.
void TargetRegistry::reserve(const std::string& id) {
  if (index_.count(id)) return;
  index_.emplace(id, order_.size());
  order_.emplace_back(id, Json());
}

void TargetRegistry::clear() {
  index_.clear();
  order_.clear();
  pending_.clear();
}

Json TargetRegistry::toJson() const {
  Json map = Json::object();
  for (const auto& [id, record] : order_)
    if (!record.is_null()) map[id] = record;
  return map;
}

std::vector<std::string> TargetRegistry::ids() const {
  std::vector<std::string> out;
  for (const auto& [id, record] : order_)
    if (!record.is_null()) out.push_back(id);
  return out;
}

std::vector<std::string> TargetRegistry::takePending() {
  std::vector<std::string> out;
  out.swap(pending_);
  return out;
}

namespace {

// A plain flag, not a counter: with nested batches the first end closes them all.
bool& batchOpen() {
  static bool open = false;
  return open;
}

}  // namespace

std::string deriveTargetId(StudioViewState& view, Json& node) { return deriveTargetId(node, view.targetIdCounter); }

void registerTarget(StudioViewState& view, const Json& node) {
  // deriveTargetId takes its node by non-const reference, so it works on a copy and the caller's
  // node stays as it was.
  Json copy = node;
  const std::string id = deriveTargetId(view, copy);
  std::string bound;
  if (const Json* bind = find(node, "bind"); bind && !bind->is_null()) {
    std::string path = valueText(*bind);
    // Trims the path, so "  a.b " becomes "a.b". A path of blanks alone becomes empty and is not
    // resolved, which leaves bound empty.
    auto a = path.find_first_not_of(" \t\r\n");
    auto b = path.find_last_not_of(" \t\r\n");
    path = a == std::string::npos ? std::string() : path.substr(a, b - a + 1);
    if (!path.empty()) bound = resolveBindPath(view, path);
  }
  TargetRegistry::instance().put(id, buildTargetRecord(copy, id, bound));
  if (!batchOpen()) flushTargetRegistry(view.store());
}

void flushTargetRegistry(WorkspaceStore* store) {
  auto& registry = TargetRegistry::instance();
  // The queue is emptied before the checks, so a flush without a store drops these ids from it;
  // their records remain in the registry.
  const std::vector<std::string> pending = registry.takePending();
  if (!store || pending.empty()) return;
  const Json* current = find(store->pluginData, "uiTargetRegistry");
  // Starts from the stored map so that targets not in the queue keep their entries; a value that
  // is not an object is replaced by a new map.
  Json copy = current && current->is_object() ? *current : Json::object();
  for (const auto& id : pending)
    if (const Json* record = registry.record(id)) copy[id] = *record;
  store->pluginData["uiTargetRegistry"] = std::move(copy);
}

// Clears both sides together, since a flush only adds or replaces entries and would leave old ones
// in the store.
void resetTargetRegistry(WorkspaceStore* store) {
  TargetRegistry::instance().clear();
  if (store) store->pluginData["uiTargetRegistry"] = Json::object();
}

// A rectangle at 10, 20 sized 100 by 40 gives right 110, bottom 60 and centre 60, 40.
Json rectJson(const QRectF& r) {
  return Json{{"left", r.left()},        {"top", r.top()},
              {"right", r.right()},      {"bottom", r.bottom()},
              {"width", r.width()},      {"height", r.height()},
              {"centerX", r.center().x()}, {"centerY", r.center().y()}};
}

void storeTargetRect(WorkspaceStore* store, const std::string& id, const QRectF& rect) {
  auto& registry = TargetRegistry::instance();
  // The rectangle is kept even for an id without a record; only a live record also gets it as
  // "rect" and is queued.
  registry.targetRects[id] = rect;
  const Json* live = registry.record(id);
  if (!live) return;
  // A copy is changed because live points into the registry's own storage, which put is about to
  // overwrite.
  Json copy = *live;
  copy["rect"] = rectJson(rect);
  registry.put(id, std::move(copy));
  if (!batchOpen()) flushTargetRegistry(store);
}

// Kept beside the records and not in them, so nothing is queued or flushed.
void storeTargetElement(const std::string& id, QWidget* control) {
  TargetRegistry::instance().targetContexts[id] = control;
}

// Opens and closes the batch in which registrations are collected and written once.
void beginTargetBatch() { batchOpen() = true; }
void endTargetBatch(WorkspaceStore* store) {
  batchOpen() = false;
  flushTargetRegistry(store);
}

}  // namespace korvane
