#pragma once
// The fixed records of the built-in request controls, seeded at every build of a main view; the
// records of the last response's parts; and the registry every queued command receives: the stored
// records, overlaid by the live ones, overlaid by a summary of every node of the app definition.

#include "core/json.h"
#include "workspace/records.h"

namespace korvane {

class StudioViewState;
class WorkspaceStore;

// The fourteen core records, in their fixed order; values of the bound inputs read from the store.
Json coreTargetRecords(const WorkspaceStore* store);
// Puts the core records into the live targets and into the plugin data entry `uiTargetRegistry`.
void seedCoreTargets(StudioViewState& view);
// Installs the seeding as the studio build hook: it runs in every build that resets the registry.
void installCoreTargetSeeding();

// The response records of one response, fixed records first, then one per body line.
Json responseTargetRecords(const ResponseRecord& response);
// The same records with empty texts where the body goes ("value" and "body" of the viewer's and the
// body's records), for a caller that puts the body in place itself.
Json responseTargetRecordsWithoutBody(const ResponseRecord& response);
void publishResponseTargets(StudioViewState& view, const ResponseRecord& response);
// publishResponseTargets with the store's current response.
void refreshResponseTargets(StudioViewState& view);

// One summary per typed node of a definition, depth first through `layout` and `children`.
Json collectTreeTargets(const Json& definition);
// Stored records, then the live targets, then the tree summaries of the host's app definition.
Json mergedTargetRegistry(StudioViewState& view);

}  // namespace korvane
