#pragma once
// Finds the record of a target id: live first (as given, then canonical), else the stored registry
// `uiTargetRegistry`, whose copy then becomes live until the next reset.

#include "core/json.h"

#include <optional>
#include <string_view>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

std::optional<Json> lookupTargetRecord(StudioViewState& view, std::string_view id);
std::optional<Json> lookupTargetRecord(const WorkspaceStore* store, std::string_view id);

}  // namespace korvane
