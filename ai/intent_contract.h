#pragma once
// The intent contract: the demands of a plugin description that can be checked in the generated
// source (send and show the response, click Send, copy a value between targets, set a target's
// value). It travels to the model with the build and repair requests and decides, with the
// validation report, whether a generated plugin is installed or repaired. Also here: the mapping of a
// typed placement text onto a placement id.

#include "core/json.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class StudioViewState;

// What the assistant reads of the studio when it builds a prompt or a contract: the UI inventory and
// the target search, both computed afresh on every call. The shell hands in the studio view's own
// functions; tests hand in fixed documents. An unset function reads as an empty inventory or no hits.
struct AiUiSources {
  std::function<Json()> uiInventory;                               // the inventory map
  std::function<Json(const std::string& query)> searchTargets;     // every hit, best first
};

// The sources of a studio view: its UI inventory for the model and its target search. The view is
// held weakly: once it is gone, the inventory is empty and the search finds nothing.
AiUiSources studioUiSources(StudioViewState& view);

// The inventory of the sources (an empty map when there is none).
Json readUiInventory(const AiUiSources& sources);
// The first `limit` hits of the target search for the query (an empty list when there is none).
Json firstTargetHits(const AiUiSources& sources, const std::string& query, std::size_t limit);

// Texts of the intents.
inline constexpr const char* kSendThenShowDescription =
    "A plugin button must send the active request, wait for completion, then show the response in a "
    "modal/window/popup or inline response display.";
inline constexpr const char* kClickTargetDescription = "A plugin button must click/run the Send button.";
inline constexpr const char* kCopyValueDescription =
    "A plugin button must read the source value and write it to the target value.";
inline constexpr const char* kSetValueDescription = "A plugin button must set the inspected target value or label.";
inline constexpr const char* kSendButtonTargetId = "core.request.sendButton";

// The contract of a description, read against the targets of a fresh UI inventory.
Json inferIntentContract(const std::string& description, const AiUiSources& sources);
// The contract of a description against a given target registry (a map from key to target entry).
Json buildIntentContract(const std::string& description, const Json& targetRegistry);
// The first registry entry whose searchable text holds any of the words: its targetId, else its key.
std::optional<std::string> findTargetByWords(const std::vector<std::string>& words, const Json& targetRegistry);

// The placement id for a typed placement text ("Response Viewer" -> rightPanel); an unknown text
// comes back trimmed, as typed.
std::string normalizePlacementId(const std::string& placement);

}  // namespace korvane
