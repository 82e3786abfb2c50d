#pragma once
// The process-wide registry of drawn targets (`liveTargets`), their on-screen rectangles and mounted
// controls, shared by every studio view, and its mirror in the plugin data entry `uiTargetRegistry`.

#include "core/json.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

class TargetRegistry {
 public:
  static TargetRegistry& instance();

  bool contains(const std::string& id) const { return placeOf(id) != kNowhere; }
  // The record of a live id. A standing record at rest is read from the store's `uiTargetRegistry`,
  // its only copy: the pointer then holds until the plugin data changes.
  const Json* record(const std::string& id) const;
  // Stores or replaces the record of an id (the id keeps its first place in the order).
  void put(const std::string& id, Json record);
  // Stores a record object that the caller keeps and may store again unchanged (no copy is made and
  // no rectangle is added).
  void putSharedRecord(const std::string& id, std::shared_ptr<const Json> record) { putShared(id, std::move(record)); }
  // Reserves an id while its node is being built, so that generated ids below it stay unique.
  void reserve(const std::string& id);
  // Forgets the record of an id (the id stays reserved).
  void forget(const std::string& id);
  // Empties the live targets and drops the standing records.
  void clear();
  // Empties the live targets for a build that starts them afresh; the standing records are filed
  // again by fileStandingRecords.
  void clearForBuild();

  // Records of controls outside every studio view (the workspace shell's), which no build draws:
  // they replace the owner's earlier ones in the live targets at once (ids no longer among them are
  // forgotten), and every build that empties the live targets files them again at its end. They go
  // with their owner.
  // Between builds their one copy is the store's `uiTargetRegistry` (see record()): the registry
  // keeps their ids only, and a build files them again from the entry its reset emptied.
  void setStandingRecords(QObject* owner, std::vector<std::pair<std::string, Json>> records);
  // Puts the standing records into the live targets; false when there are none.
  bool fileStandingRecords();
  // Copies the standing records filed from the emptied entry, for a flush that has no store to leave
  // them in.
  void ownStandingRecords();
  // Once a flush wrote the filed standing records into the store, drops the registry's copies of
  // them: that store's entry holds them from then on.
  void releaseStandingRecords(QObject* store);
  size_t size() const { return count_; }
  // Every record, in registration order, as a map id -> record (reserved ids without a record are left out).
  Json toJson() const;
  std::vector<std::string> ids() const;

  // Records put since the last flush (each id once), for the batched write into the plugin data.
  std::vector<std::string> takePending();
  // The same as the registry's own (id, record) pairs, leaving out ids without a record; valid until
  // the registry changes.
  using Entry = std::pair<std::string, std::shared_ptr<const Json>>;
  std::vector<const Entry*> takePendingEntries();

  // The plugin data entry as it was before the last reset, kept until the next flush.
  void keepPreviousEntry(Json entry) { previousEntry_ = std::move(entry); }
  Json takePreviousEntry() { return std::exchange(previousEntry_, Json()); }

  // Registers the record of a node under an id and gives it back. The same node, bound text and
  // rectangle as last time reuse the record built then.
  // `extras`, when given, are members added to the record after its rectangle: what a record carries
  // beyond its node map (the response body's line counts).
  std::shared_ptr<const Json> putNode(const std::string& id, const Json& node, const std::string& bound,
                                      const Json* extras = nullptr);
  // Registers `last` again, a record that putNode gave for the id, when it still stands for what the id
  // registered then (same node and bound text, same rectangle): the caller knows the node is unchanged,
  // so it is not compared. False, with nothing stored, when the record no longer holds.
  bool putNodeAgain(const std::string& id, const std::shared_ptr<const Json>& last);
  // The node map and bound text last registered under an id (what the inspect gesture shows), or null.
  Json inspectedNode(const std::string& id) const;

  // What the last flush wrote, so that an unchanged build can be recognised without comparing records
  // that are the very objects written then (valid while the entry was not replaced since).
  struct FlushMemory {
    // By place in the entry: the record written there (null where it is not known).
    std::vector<std::shared_ptr<const Json>> written;
    const void* entryData = nullptr;
    size_t entrySize = 0;
  };
  FlushMemory& flushMemory() { return flushMemory_; }
  // An entry was changed outside the flush (`storageBefore`: its map's storage before the change):
  // if it is the entry the flush wrote last, what the flush knows of its places no longer holds.
  // An entry a reset made afresh is another one, and leaves that knowledge as it is.
  void entryChangedOutsideFlush(const void* storageBefore) {
    if (flushMemory_.entryData == storageBefore) flushMemory_ = {};
  }
  std::shared_ptr<const Json> sharedRecord(const std::string& id) const;

  // Where the targets are on screen and which control shows them.
  std::unordered_map<std::string, QRectF> targetRects;
  std::unordered_map<std::string, QPointer<QWidget>> targetContexts;

 private:
  using RecordPtr = std::shared_ptr<const Json>;
  void clearPending();
  void putShared(const std::string& id, RecordPtr record);
  const Json* rectJsonOf(const std::string& id);

  static constexpr size_t kNowhere = static_cast<size_t>(-1);
  size_t placeOf(const std::string& id) const;
  // The live place of an id, made at the end when it has none (its record then null).
  size_t placeFor(const std::string& id);
  // Where an id is in order_; an entry of an earlier generation (before the last clear) is not live.
  // A clear keeps both, so that the next build registering the same ids in the same order copies no
  // id text and grows no table.
  struct Slot {
    size_t place = 0;
    unsigned generation = 0;
  };
  std::unordered_map<std::string, Slot> index_;
  std::vector<Entry> order_;  // the first count_ are the live ones
  size_t count_ = 0;
  unsigned generation_ = 1;
  // Places in order_ put since the last flush, each once (pendingMark_ runs parallel to order_).
  std::vector<size_t> pending_;
  std::vector<char> pendingMark_;
  struct CachedRecord {
    // The node map, with null in place of each long text that the record holds as it is (`elided`):
    // a body of megabytes is kept once, in the record.
    Json node;
    std::vector<std::string> elided;
    std::string bound;
    std::optional<QRectF> rect;
    RecordPtr record;
    Json extras;  // null without
    bool sameNode(const Json& other) const;
    Json wholeNode() const;
  };
  static CachedRecord cachedRecord(const Json& node, const std::string& bound, std::optional<QRectF> rect,
                                   RecordPtr record, const Json* extras);
  std::unordered_map<std::string, std::pair<QRectF, Json>> rectJsonCache_;
  std::unordered_map<std::string, CachedRecord> recordCache_;
  // The entry each id held before its last one: two nodes registered under one id in every build
  // (a built-in panel inside a node of the same id) both find their record again.
  std::unordered_map<std::string, CachedRecord> previousRecordCache_;
  Json previousEntry_;
  FlushMemory flushMemory_;
  QPointer<QObject> standingOwner_;
  // The standing records: ids always, records only from a reset until the next flush.
  std::vector<Entry> standing_;
  QPointer<QObject> standingStore_;
  bool standingFiled_ = false;   // filed since the last release
  bool standingTouched_ = false;  // a standing record at rest replaced since the last release
  // By place in order_: where a standing record at rest was last found in the store's entry.
  static constexpr size_t kMissing = static_cast<size_t>(-1);  // not in the entry last searched
  mutable std::vector<size_t> entryHint_;
  // The entry whose places were last all found again (a miss in it needs no second search).
  mutable const void* hintedData_ = nullptr;
  mutable size_t hintedSize_ = 0;
  // The record of a place, reading a standing record at rest from the store's entry.
  const Json* resolve(size_t place) const;
};

// Builds a node's record and stores it in the live targets and (at the end of the running build, or at
// once outside a build) in `uiTargetRegistry`, without notifying and without saving.
void registerTarget(StudioViewState& view, const Json& node);

// registerTarget for a node whose id and bound text are already known; gives the registered record.
std::shared_ptr<const Json> registerTargetRecord(StudioViewState& view, const std::string& id, const Json& node,
                                                 const std::string& bound, const Json* extras = nullptr);
// registerTargetRecord for a node registered before under the id, unchanged since, whose record was `last`:
// that record is stored again when it still holds (see TargetRegistry::putNodeAgain), else the node is
// registered anew. Gives the registered record.
std::shared_ptr<const Json> registerTargetRecordAgain(StudioViewState& view, const std::string& id, const Json& node,
                                                      const std::shared_ptr<const Json>& last);

// The target id of a node for a view (uses the view's counter).
std::string deriveTargetId(StudioViewState& view, Json& node);

// Writes the records put since the last flush into a copy of the plugin data entry `uiTargetRegistry`
// (a new map when it is not one) and stores the copy straight into the store's plugin data map.
void flushTargetRegistry(WorkspaceStore* store);

// Empties the live targets and sets `uiTargetRegistry` to an empty map. The standing records are
// filed again at the end of the running build (at once outside a build).
void resetTargetRegistry(WorkspaceStore* store);

// Takes the records that `isOwn` accepts from `uiTargetRegistry`, where the shell wrote them for its
// own controls, as the owner's standing records: live at once and filed again after every reset.
void fileStandingTargets(WorkspaceStore* store, QObject* owner, const std::function<bool(const std::string&)>& isOwn);

// The rectangle record {left, top, right, bottom, width, height, centerX, centerY} of a rectangle.
Json rectJson(const QRectF& rect);

// Records where a framed target is on screen: keeps the rectangle, and when the id has a live record,
// a copy of it with `rect` replaces it in the live targets and in `uiTargetRegistry`.
void storeTargetRect(WorkspaceStore* store, const std::string& id, const QRectF& rect);

// The control that shows a target, kept while it is mounted.
void storeTargetElement(const std::string& id, QWidget* control);

}  // namespace korvane

namespace korvane {
// Registrations between these two calls are written into the plugin data once, at the end.
void beginTargetBatch();
void endTargetBatch(WorkspaceStore* store);
}  // namespace korvane
