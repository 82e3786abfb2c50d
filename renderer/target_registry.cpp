#include "renderer/target_registry.h"

#include "workspace/workspace_store.h"
#include "core/json_entry_copies.h"
#include "renderer/bind_paths.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_ids.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace korvane {

namespace {

// What the live targets hold at the place of a standing record at rest: the record itself is read
// from the store's entry.
const std::shared_ptr<const Json>& atRest() {
  static const auto marker = std::make_shared<const Json>();
  return marker;
}

}  // namespace

TargetRegistry& TargetRegistry::instance() {
  static TargetRegistry registry;
  return registry;
}

size_t TargetRegistry::placeOf(const std::string& id) const {
  auto it = index_.find(id);
  return it == index_.end() || it->second.generation != generation_ ? kNowhere : it->second.place;
}

const Json* TargetRegistry::record(const std::string& id) const {
  const size_t place = placeOf(id);
  return place == kNowhere ? nullptr : resolve(place);
}

std::shared_ptr<const Json> TargetRegistry::sharedRecord(const std::string& id) const {
  const size_t place = placeOf(id);
  if (place == kNowhere || order_[place].second == atRest()) return nullptr;
  return order_[place].second;
}

const Json* TargetRegistry::resolve(size_t place) const {
  const RecordPtr& record = order_[place].second;
  if (record != atRest()) return record.get();
  const auto* store = static_cast<const WorkspaceStore*>(standingStore_.data());
  const Json* entry = store ? find(store->pluginData, "uiTargetRegistry") : nullptr;
  if (!entry || !entry->is_object()) return nullptr;
  using Items = std::vector<std::pair<const std::string, Json>>;
  const auto& items = static_cast<const Items&>(entry->get_ref<const Json::object_t&>());
  const std::string& id = order_[place].first;
  if (entryHint_.size() < order_.size()) entryHint_.resize(order_.size(), 0);
  size_t& hint = entryHint_[place];
  if (hint < items.size() && items[hint].first == id) return &items[hint].second;
  // Not there when the places were last found, in the entry as it still is.
  if (hint == kMissing && items.data() == hintedData_ && items.size() == hintedSize_) return nullptr;
  // The entry changed since: the places of every standing record at rest are found again in one pass.
  hintedData_ = items.data();
  hintedSize_ = items.size();
  std::unordered_map<std::string_view, size_t> positions;
  positions.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) positions.emplace(items[i].first, i);
  for (size_t other = 0; other < count_; ++other) {
    if (order_[other].second != atRest()) continue;
    auto at = positions.find(order_[other].first);
    entryHint_[other] = at == positions.end() ? kMissing : at->second;
  }
  if (hint < items.size() && items[hint].first == id) return &items[hint].second;
  return nullptr;
}

const Json* TargetRegistry::rectJsonOf(const std::string& id) {
  auto rect = targetRects.find(id);
  if (rect == targetRects.end()) return nullptr;
  auto& cached = rectJsonCache_[id];
  if (cached.second.is_null() || cached.first != rect->second) cached = {rect->second, rectJson(rect->second)};
  return &cached.second;
}

size_t TargetRegistry::placeFor(const std::string& id) {
  auto [it, added] = index_.try_emplace(id);
  Slot& slot = it->second;
  if (!added && slot.generation == generation_) return slot.place;
  slot = Slot{count_++, generation_};
  if (slot.place < order_.size()) {
    Entry& entry = order_[slot.place];
    if (entry.first != id) entry.first = id;
    entry.second.reset();
  } else {
    order_.emplace_back(id, nullptr);
  }
  return slot.place;
}

void TargetRegistry::putShared(const std::string& id, RecordPtr record) {
  const size_t place = placeFor(id);
  if (order_[place].second == atRest()) standingTouched_ = true;
  order_[place].second = std::move(record);
  if (pendingMark_.size() < order_.size()) pendingMark_.resize(order_.size(), 0);
  if (!pendingMark_[place]) {
    pendingMark_[place] = 1;
    pending_.push_back(place);
  }
}

void TargetRegistry::put(const std::string& id, Json record) {
  // A target drawn before keeps its last known rectangle until the next frame reports a new one.
  if (record.is_object() && !record.contains("rect"))
    if (const Json* rect = rectJsonOf(id)) record["rect"] = *rect;
  putShared(id, std::make_shared<const Json>(std::move(record)));
}

std::shared_ptr<const Json> TargetRegistry::putNode(const std::string& id, const Json& node,
                                                    const std::string& bound, const Json* extras) {
  auto rect = targetRects.find(id);
  std::optional<QRectF> known = rect == targetRects.end() ? std::nullopt : std::optional<QRectF>(rect->second);
  auto matches = [&](const CachedRecord& c) {
    return c.bound == bound && c.rect == known && (extras ? c.extras == *extras : c.extras.is_null()) && c.sameNode(node);
  };
  auto it = recordCache_.find(id);
  if (it != recordCache_.end() && matches(it->second)) {
    putShared(id, it->second.record);
    return it->second.record;
  }
  auto previous = previousRecordCache_.find(id);
  if (it != recordCache_.end() && previous != previousRecordCache_.end() && matches(previous->second)) {
    std::swap(it->second, previous->second);
    putShared(id, it->second.record);
    return it->second.record;
  }
  Json record = buildTargetRecord(node, id, bound);
  if (known) record["rect"] = *rectJsonOf(id);
  if (extras && extras->is_object())
    for (auto member = extras->begin(); member != extras->end(); ++member) record[member.key()] = member.value();
  auto shared = std::make_shared<const Json>(std::move(record));
  if (it != recordCache_.end()) previousRecordCache_[id] = std::move(it->second);
  recordCache_[id] = cachedRecord(node, bound, known, shared, extras);
  putShared(id, shared);
  return shared;
}

bool TargetRegistry::putNodeAgain(const std::string& id, const std::shared_ptr<const Json>& last) {
  if (!last) return false;
  auto it = recordCache_.find(id);
  if (it == recordCache_.end()) return false;
  CachedRecord* entry = &it->second;
  if (entry->record != last) {
    auto previous = previousRecordCache_.find(id);
    if (previous == previousRecordCache_.end() || previous->second.record != last) return false;
    entry = &previous->second;
  }
  auto rect = targetRects.find(id);
  const bool sameRect = rect == targetRects.end() ? !entry->rect : entry->rect == rect->second;
  if (!sameRect) return false;
  if (entry != &it->second) std::swap(it->second, *entry);
  putShared(id, last);
  return true;
}

namespace {

// Texts at least this long are kept by the cache in the record only.
constexpr size_t kElideTextsFrom = 64 * 1024;

}  // namespace

TargetRegistry::CachedRecord TargetRegistry::cachedRecord(const Json& node, const std::string& bound,
                                                          std::optional<QRectF> rect, RecordPtr record,
                                                          const Json* extras) {
  CachedRecord cached{Json(), {}, bound, rect, std::move(record), extras ? *extras : Json()};
  if (!node.is_object()) {
    cached.node = node;
    return cached;
  }
  cached.node = Json::object();
  auto& members = cached.node.get_ref<Json::object_t&>();
  members.reserve(node.size());
  for (auto it = node.begin(); it != node.end(); ++it) {
    const Json& value = it.value();
    if (value.is_string() && value.get_ref<const std::string&>().size() >= kElideTextsFrom) {
      const Json* held = find(*cached.record, it.key());
      if (held && held->is_string() && *held == value) {
        members.emplace_back(it.key(), Json());
        cached.elided.push_back(it.key());
        continue;
      }
    }
    members.emplace_back(it.key(), value);
  }
  return cached;
}

bool TargetRegistry::CachedRecord::sameNode(const Json& other) const {
  if (elided.empty()) return node == other;
  if (!other.is_object() || other.size() != node.size()) return false;
  for (auto mine = node.begin(), theirs = other.begin(); mine != node.end(); ++mine, ++theirs) {
    if (mine.key() != theirs.key()) return false;
    const bool held = mine.value().is_null() && std::find(elided.begin(), elided.end(), mine.key()) != elided.end();
    if (!(held ? record->at(mine.key()) == theirs.value() : mine.value() == theirs.value())) return false;
  }
  return true;
}

Json TargetRegistry::CachedRecord::wholeNode() const {
  Json whole = node;
  for (const std::string& key : elided) whole[key] = record->at(key);
  return whole;
}

Json TargetRegistry::inspectedNode(const std::string& id) const {
  auto it = recordCache_.find(id);
  if (it == recordCache_.end()) return Json();
  Json node = it->second.wholeNode();
  if (!it->second.bound.empty()) node["value"] = it->second.bound;
  return node;
}

void TargetRegistry::reserve(const std::string& id) { placeFor(id); }

void TargetRegistry::forget(const std::string& id) {
  if (const size_t place = placeOf(id); place != kNowhere) order_[place].second.reset();
}

void TargetRegistry::clear() {
  clearForBuild();
  standing_.clear();
  standingOwner_ = nullptr;
}

void TargetRegistry::setStandingRecords(QObject* owner, std::vector<std::pair<std::string, Json>> records) {
  std::unordered_set<std::string> kept;
  for (const auto& record : records) kept.insert(record.first);
  for (const Entry& old : standing_)
    if (!kept.count(old.first)) forget(old.first);
  standing_.clear();
  standing_.reserve(records.size());
  for (auto& [id, record] : records) standing_.emplace_back(std::move(id), std::make_shared<const Json>(std::move(record)));
  standingOwner_ = owner;
  fileStandingRecords();
}

void TargetRegistry::releaseStandingRecords(QObject* store) {
  if (!store || !(standingFiled_ || standingTouched_)) return;
  const bool filed = std::exchange(standingFiled_, false);
  standingTouched_ = false;
  standingStore_ = store;
  // The flush wrote every live record of a standing id (a rectangle's copy included) into the entry.
  std::unordered_set<const Json*> released;
  for (Entry& standing : standing_) {
    if (const size_t place = placeOf(standing.first); place != kNowhere) {
      RecordPtr& live = order_[place].second;
      if (live && live != atRest()) {
        released.insert(live.get());
        live = atRest();
        if (entryHint_.size() < order_.size()) entryHint_.resize(order_.size(), 0);
        entryHint_[place] = 0;
      }
    }
    if (filed && standing.second) {
      released.insert(standing.second.get());
      standing.second.reset();
    }
  }
  for (auto& written : flushMemory_.written)
    if (written && released.count(written.get())) written.reset();
}

void TargetRegistry::ownStandingRecords() {
  for (const Entry& standing : standing_)
    if (const size_t place = placeOf(standing.first); place != kNowhere) {
      RecordPtr& live = order_[place].second;
      if (live && live != atRest() && live.use_count() == 0) live = std::make_shared<const Json>(*live);
    }
}

bool TargetRegistry::fileStandingRecords() {
  if (!standingOwner_) standing_.clear();
  // Records at rest are taken from the entry the last reset emptied, which stays until the flush that
  // follows the filing: they are filed as they stand there, without a copy (the flush then leaves them
  // at rest again).
  std::unordered_map<std::string_view, const Json*> emptied;
  if (previousEntry_.is_object() && !standing_.empty()) {
    emptied.reserve(previousEntry_.size());
    for (auto it = previousEntry_.begin(); it != previousEntry_.end(); ++it) emptied.emplace(it.key(), &it.value());
  }
  for (const Entry& entry : standing_) {
    RecordPtr record = entry.second;
    if (!record) {
      auto at = emptied.find(entry.first);
      if (at == emptied.end() || !at->second->is_object()) continue;
      record = RecordPtr(RecordPtr(), at->second);
    }
    // A control drawn before keeps its last known rectangle until its frame reports a new one.
    if (const Json* rect = rectJsonOf(entry.first)) {
      Json copy = *record;
      copy["rect"] = *rect;
      putShared(entry.first, std::make_shared<const Json>(std::move(copy)));
    } else {
      putShared(entry.first, std::move(record));
    }
  }
  standingFiled_ = standingFiled_ || !standing_.empty();
  return !standing_.empty();
}

void TargetRegistry::clearForBuild() {
  for (size_t place : pending_) pendingMark_[place] = 0;
  pending_.clear();
  for (size_t place = 0; place < count_; ++place) order_[place].second.reset();
  count_ = 0;
  ++generation_;
  // Ids that no longer come back are dropped from time to time, so the table does not keep growing.
  if (index_.size() > 2 * order_.size() + 256) {
    index_.clear();
    order_.clear();
    pendingMark_.clear();
  }
}

Json TargetRegistry::toJson() const {
  // Ids are unique here: the records go straight to the end of the map, without the ordered map's
  // linear look-up of each key.
  Json map = Json::object();
  auto& members = map.get_ref<Json::object_t&>();
  members.reserve(count_);
  for (size_t place = 0; place < count_; ++place)
    if (const Json* record = resolve(place)) members.emplace_back(order_[place].first, *record);
  return map;
}

std::vector<std::string> TargetRegistry::ids() const {
  std::vector<std::string> out;
  for (size_t place = 0; place < count_; ++place)
    if (resolve(place)) out.push_back(order_[place].first);
  return out;
}

void TargetRegistry::clearPending() {
  for (size_t place : pending_) pendingMark_[place] = 0;
  pending_.clear();  // keeps its room: the next build puts as many
}

std::vector<std::string> TargetRegistry::takePending() {
  std::vector<std::string> out;
  out.reserve(pending_.size());
  for (size_t place : pending_) out.push_back(order_[place].first);
  clearPending();
  return out;
}

std::vector<const TargetRegistry::Entry*> TargetRegistry::takePendingEntries() {
  std::vector<const Entry*> out;
  out.reserve(pending_.size());
  for (size_t place : pending_)
    if (order_[place].second && order_[place].second != atRest()) out.push_back(&order_[place]);
  clearPending();
  return out;
}

namespace {

bool& batchOpen() {
  static bool open = false;
  return open;
}

// Set by a reset inside a batch: the standing records are filed when the batch ends.
bool& standingDue() {
  static bool due = false;
  return due;
}

}  // namespace

std::string deriveTargetId(StudioViewState& view, Json& node) { return deriveTargetIdWithCounter(node, view.targetIdCounter); }

void registerTarget(StudioViewState& view, const Json& node) {
  Json copy = node;
  const std::string id = deriveTargetId(view, copy);
  std::string bound;
  if (const Json* bind = find(node, "bind"); bind && !bind->is_null()) {
    std::string path = valueText(*bind);
    auto a = path.find_first_not_of(" \t\r\n");
    auto b = path.find_last_not_of(" \t\r\n");
    path = a == std::string::npos ? std::string() : path.substr(a, b - a + 1);
    if (!path.empty()) bound = resolveBindPath(view, path);
  }
  registerTargetRecord(view, id, copy, bound);
}

std::shared_ptr<const Json> registerTargetRecord(StudioViewState& view, const std::string& id, const Json& node,
                                                 const std::string& bound, const Json* extras) {
  auto record = TargetRegistry::instance().putNode(id, node, bound, extras);
  if (!batchOpen()) flushTargetRegistry(view.store());
  return record;
}

std::shared_ptr<const Json> registerTargetRecordAgain(StudioViewState& view, const std::string& id, const Json& node,
                                                      const std::shared_ptr<const Json>& last) {
  auto& registry = TargetRegistry::instance();
  if (!registry.putNodeAgain(id, last)) return registerTargetRecord(view, id, node, std::string());
  if (!batchOpen()) flushTargetRegistry(view.store());
  return last;
}


namespace {

using PendingEntries = std::vector<const TargetRegistry::Entry*>;
using FlushMemory = TargetRegistry::FlushMemory;

// Whether the memory of the last flush describes this entry: nobody replaced it since.
bool remembers(const FlushMemory& memory, const Json& entry) {
  return entry.get_ref<const Json::object_t&>().data() == memory.entryData && entry.size() == memory.entrySize;
}

// Turns `previous` (the entry as it was before the last reset) into what merging the pending records
// into `entry` gives, when both hold the same ids in the same order: only records that differ are
// copied into it. Records that are the objects the last flush wrote into an entry that nobody
// replaced since are equal without comparing them. False when the ids differ (`previous` is then of
// no further use). `written` gets the records now at each place of `previous`.
bool patchPrevious(Json& previous, const Json& entry, const PendingEntries& pending, const FlushMemory& memory,
                   std::vector<std::shared_ptr<const Json>>& written) {
  const bool trusted = remembers(memory, previous);
  written.assign(previous.size(), nullptr);
  size_t place = 0;
  auto put = [&](Json& member, const std::shared_ptr<const Json>& record) {
    const bool known = trusted && place < memory.written.size() && memory.written[place] == record;
    if (!known && &member != record.get() && member != *record) assignChangedMembers(member, *record);
    written[place] = record;
  };
  if (entry.empty()) {
    // Right after a reset: the entry is the pending records in their order, nothing else.
    if (previous.size() != pending.size()) return false;
    auto prev = previous.begin();
    for (const TargetRegistry::Entry* item : pending) {
      if (prev.key() != item->first) return false;
      put(*prev, item->second);
      ++prev;
      ++place;
    }
    return true;
  }
  // Members of the entry (written there since the reset, without the batch), with their pending
  // record if they have one; the other pending records come after them.
  std::unordered_map<std::string_view, const TargetRegistry::Entry*> inEntry;
  inEntry.reserve(entry.size());
  for (auto it = entry.begin(); it != entry.end(); ++it) inEntry.emplace(it.key(), nullptr);
  std::vector<const TargetRegistry::Entry*> appended;
  appended.reserve(pending.size());
  for (const TargetRegistry::Entry* item : pending) {
    auto at = inEntry.find(item->first);
    if (at != inEntry.end()) at->second = item;
    else appended.push_back(item);
  }
  if (previous.size() != entry.size() + appended.size()) return false;
  auto prev = previous.begin();
  for (auto it = entry.begin(); it != entry.end(); ++it, ++prev, ++place) {
    if (prev.key() != it.key()) return false;
    const TargetRegistry::Entry* item = inEntry.at(it.key());
    if (item) {
      put(*prev, item->second);
    } else if (*prev != it.value()) {
      *prev = it.value();
    } else if (trusted && place < memory.written.size()) {
      written[place] = memory.written[place];
    }
  }
  for (const TargetRegistry::Entry* item : appended) {
    if (prev.key() != item->first) return false;
    put(*prev, item->second);
    ++prev;
    ++place;
  }
  return true;
}

void rememberEntry(FlushMemory& memory, const Json& entry, std::vector<std::shared_ptr<const Json>> written) {
  memory.written = std::move(written);
  memory.entryData = entry.get_ref<const Json::object_t&>().data();
  memory.entrySize = entry.size();
}

}  // namespace

// Up to this many records are written without an index of the entry's keys.
constexpr size_t kLookUpInPlaceAtMost = 8;

namespace {

void writePendingRecords(WorkspaceStore* store) {
  auto& registry = TargetRegistry::instance();
  const PendingEntries pending = registry.takePendingEntries();
  Json previous = registry.takePreviousEntry();
  if (!store) return;
  auto& memory = registry.flushMemory();
  // The entry is updated in place: it is runtime state that nothing holds a reference to.
  Json& entry = store->pluginData["uiTargetRegistry"];
  if (!entry.is_object()) entry = Json::object();
  // A build that registered the same targets as the last one gives back the same map, with only the
  // records that changed written into it.
  std::vector<std::shared_ptr<const Json>> written;
  if (previous.is_object() && patchPrevious(previous, entry, pending, memory, written)) {
    entry = std::move(previous);
    rememberEntry(memory, entry, std::move(written));
    return;
  }
  if (pending.empty()) return;
  // What the memory knows of the entry's places holds only while nobody replaced the entry since.
  if (remembers(memory, entry)) written = std::move(memory.written);
  else written.clear();
  auto& items = static_cast<std::vector<std::pair<const std::string, Json>>&>(entry.get_ref<Json::object_t&>());
  // Growing the map copies its members (their keys are const), large records included: grow once.
  items.reserve(items.size() + pending.size());
  // A few records (a rectangle reported after layout) are looked up in place; many go through an index
  // of the keys, which the map's own strings back (reserved above, they do not move).
  const bool indexed = pending.size() > kLookUpInPlaceAtMost;
  std::unordered_map<std::string_view, size_t> positions;
  if (indexed) {
    positions.reserve(items.size() + pending.size());
    for (size_t i = 0; i < items.size(); ++i) positions.emplace(items[i].first, i);
  }
  const auto placeOf = [&](const std::string& key) -> std::optional<size_t> {
    if (indexed) {
      auto at = positions.find(key);
      return at == positions.end() ? std::nullopt : std::optional<size_t>(at->second);
    }
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].first == key) return i;
    return std::nullopt;
  };
  // A new member starts from the entry before the reset where that held the id (the targets of the
  // build differ, a piece came or went): of a record that barely changed, only what changed is copied.
  // Indexed when a member is first missing.
  std::unordered_map<std::string_view, Json*> before;
  bool beforeIndexed = false;
  const auto earlierMember = [&](const std::string& key) -> Json* {
    if (!std::exchange(beforeIndexed, true) && previous.is_object()) {
      before.reserve(previous.size());
      for (auto it = previous.begin(); it != previous.end(); ++it) before.emplace(it.key(), &it.value());
    }
    auto at = before.find(key);
    if (at == before.end()) return nullptr;
    Json* member = at->second;
    before.erase(at);
    return member;
  };
  for (const TargetRegistry::Entry* item : pending) {
    size_t place;
    if (const std::optional<size_t> at = placeOf(item->first)) {
      place = *at;
      assignChangedMembers(items[place].second, *item->second);
    } else {
      place = items.size();
      if (Json* base = earlierMember(item->first)) {
        // A standing record filed from that entry is the very member: it moves over as it is.
        const bool itself = base == item->second.get();
        items.emplace_back(item->first, std::move(*base));
        if (!itself) assignChangedMembers(items.back().second, *item->second);
      } else {
        items.emplace_back(item->first, *item->second);
      }
      if (indexed) positions.emplace(items.back().first, place);
    }
    if (written.size() < items.size()) written.resize(items.size());
    written[place] = item->second;
  }
  written.resize(items.size());
  rememberEntry(memory, entry, std::move(written));
}

}  // namespace

void flushTargetRegistry(WorkspaceStore* store) {
  auto& registry = TargetRegistry::instance();
  // Standing records filed from the emptied entry are left at rest by the flush, before the entry goes.
  if (!store) registry.ownStandingRecords();
  writePendingRecords(store);
  registry.releaseStandingRecords(store);
}

void resetTargetRegistry(WorkspaceStore* store) {
  auto& registry = TargetRegistry::instance();
  registry.clearForBuild();
  if (store) {
    Json& entry = store->pluginData["uiTargetRegistry"];
    registry.keepPreviousEntry(std::move(entry));
    entry = Json::object();
  }
  // Filed after the build's own records, the standing ones keep the places they had in the entry.
  if (batchOpen()) standingDue() = true;
  else if (registry.fileStandingRecords()) flushTargetRegistry(store);
}

void fileStandingTargets(WorkspaceStore* store, QObject* owner, const std::function<bool(const std::string&)>& isOwn) {
  std::vector<std::pair<std::string, Json>> records;
  const Json* entry = store ? find(store->pluginData, "uiTargetRegistry") : nullptr;
  if (entry && entry->is_object())
    for (auto it = entry->begin(); it != entry->end(); ++it)
      if (it.value().is_object() && isOwn(it.key())) records.emplace_back(it.key(), it.value());
  TargetRegistry::instance().setStandingRecords(owner, std::move(records));
  if (!batchOpen()) flushTargetRegistry(store);
}

Json rectJson(const QRectF& r) {
  return Json{{"left", r.left()},        {"top", r.top()},
              {"right", r.right()},      {"bottom", r.bottom()},
              {"width", r.width()},      {"height", r.height()},
              {"centerX", r.center().x()}, {"centerY", r.center().y()}};
}

void storeTargetRect(WorkspaceStore* store, const std::string& id, const QRectF& rect) {
  auto& registry = TargetRegistry::instance();
  registry.targetRects[id] = rect;
  const Json* live = registry.record(id);
  if (!live) return;
  Json copy = *live;
  copy["rect"] = rectJson(rect);
  registry.put(id, std::move(copy));
  if (!batchOpen()) flushTargetRegistry(store);
}

void storeTargetElement(const std::string& id, QWidget* control) {
  // Refreshed after every layout for every target: a guard that already watches the control stays.
  QPointer<QWidget>& slot = TargetRegistry::instance().targetContexts[id];
  if (slot.data() != control || slot.isNull()) slot = control;
}

// Opens and closes the batch in which registrations are collected and written once.
void beginTargetBatch() { batchOpen() = true; }
void endTargetBatch(WorkspaceStore* store) {
  batchOpen() = false;
  if (std::exchange(standingDue(), false)) TargetRegistry::instance().fileStandingRecords();
  flushTargetRegistry(store);
}

}  // namespace korvane
