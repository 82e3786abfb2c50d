#pragma once
// Filling the workspace store at start-up: the state file (or the preference mirror when the file is
// missing or unreadable), repaired collection ids, the built-in collections from the asset bundle, and
// the active collection and request. A damaged file never costs the readable part of the workspace:
// unreadable collections are skipped one by one, a copy of the damaged input is kept beside the state
// file before any save replaces it, and one log line says what was dropped.

#include "core/json.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <string>
#include <vector>

namespace korvane {

class WorkspaceStore;

// Collections of older releases that every load removes, by exact name.
inline constexpr const char* kLegacySampleCollectionNames[] = {"Cloud API Examples", "Shop REST API"};
// Asset keys of built-in collections start with this.
inline constexpr char kBundledAssetPrefix[] = "critical plugins/";

// Log texts.
inline constexpr char kBundledCollectionUnreadable[] = "Bundled collection unreadable: ";
inline constexpr char kBundledManifestUnavailable[] = "Bundled collection asset manifest unavailable: ";
inline constexpr char kBundledAssetUnreadable[] = "Bundled collection asset unreadable: ";
// "WORKSPACE STATE RECOVERED source=... skippedCollections=... copy=... error=...": written once by
// a load that had to drop or salvage part of its input.
inline constexpr char kWorkspaceStateRecovered[] = "WORKSPACE STATE RECOVERED";
// Reasons in that line's error field for a state file that parses but cannot be used.
inline constexpr char kStateFileTooDeep[] = "state file nests deeper than %1 levels";
inline constexpr char kStateFieldMisTyped[] = "state file field %1 has the wrong type";
// The copy of damaged input is "<state file>.corrupt-<stamp>"; a content already kept is not copied again.
inline constexpr char kCorruptCopyInfix[] = ".corrupt-";

// Whether a load waits for the save that writes the collections it merged and the repairs it made.
// The program's start does not: writing a large workspace takes seconds, the window need not wait
// for it, and a quit meanwhile still flushes it.
enum class MergeSave { Await, Start };

// Completes after the store is filled and its listeners were notified once. Fails only when the
// support directory, the preference store or an awaited save fails (a started one logs its failure).
QCoro::Task<> loadWorkspaceState(WorkspaceStore& store, MergeSave mergeSave = MergeSave::Await);

// The saved document, or the legacy map {"collections": text or null, "pluginData": text or null} of
// the preference mirror (written into the state file when it holds anything). A state file that cannot
// be used is copied aside first; when no mirror exists either, the complete collections and plugin data
// entries at the start of a cut-off file are returned.
Json readStoredState(WorkspaceStore& store);

// New ids for collections with a blank or repeated id; true when one changed.
bool repairCollectionIds(WorkspaceStore& store);
// Removes the legacy sample collections; true when one was removed.
bool removeLegacySampleCollections(WorkspaceStore& store);
// Appends the built-in collections whose id and name are both new, and saves when it added any.
QCoro::Task<> mergeBundledCollections(WorkspaceStore& store);
// The same without the save; true when it added any.
bool appendBundledCollections(WorkspaceStore& store);
// The texts of the built-in collection assets, in asset key order.
std::vector<std::string> readBundledCollectionSources(WorkspaceStore& store);
// Percent-decoded key under "critical plugins/", ending in ".json" in any case, no "backup" segment.
// Throws AppException for a malformed percent escape.
bool isBundledCollectionAsset(const QString& key);
bool sameIdOrName(const CollectionRecord& existing, const CollectionRecord& candidate);

// Tests read built-in assets from a directory holding "critical plugins/..." instead of the
// compiled-in resources; an empty path restores them.
void setBundledAssetRootForTesting(const QString& directory);

}  // namespace korvane
