#pragma once
// Ranks the registered targets against free text, for the assistant's prompts: every live and stored
// record is scored by how its id, label, role, type, selector and aliases match the text's slug.

#include "core/json.h"

#include <string_view>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

// Hits below this score are left out.
inline constexpr int kTargetSearchThreshold = 120;
// Only the start of a longer query is searched for (in UTF-8 bytes): each of its words is looked for
// in every record, and a pasted text of thousands of words would stall the prompt's build.
inline constexpr size_t kTargetSearchQueryLimit = 2000;

// The search over a live target map and a stored registry (id -> record each); a record held by both
// is taken from the stored one. Each hit is a copy of its record with `targetId` set to its key and
// `score` last; best first, equal scores in ascending order of `targetId`.
Json searchTargetRecords(const Json& liveTargets, const Json& storedRegistry, std::string_view query);

// The search over the live targets and the store's `uiTargetRegistry`.
Json searchTargets(StudioViewState& view, std::string_view query);
Json searchLiveAndStoredTargets(const WorkspaceStore* store, std::string_view query);

}  // namespace korvane
