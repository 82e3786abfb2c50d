#pragma once
// The collection tree, drawn for every `requestList` node: a "Collections" accordion whose header
// holds the plugins' Import and Export buttons and the New collection button, and whose body holds
// the search field, the node's further controls and one tile per collection with its folders and
// requests nested below. Every part is a UI target; the tree is described afresh from the store at
// each build of the view, and the reconciler keeps the tiles (and a name being edited) in place.

#include <QString>

namespace korvane {

inline constexpr char kNewCollectionTooltip[] = "New collection";
inline constexpr char kImportCollectionTooltip[] = "Import collection";
inline constexpr char kExportCollectionTooltip[] = "Export collection";
inline constexpr char kSearchCollectionsHint[] = "Search collections";
inline constexpr char kClearCollectionSearchTooltip[] = "Clear collection search";

// Registers the `requestList` builder and the builders of its parts.
void registerCollectionTreeBuilders();

}  // namespace korvane
