#pragma once
// Turns a pressed node into the arguments its command receives: the node's payload with references to
// live inputs replaced by their current text, and `key`/`value` filled from key and value inputs.

#include "core/json.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace korvane {

// One live text input of a studio view, in the order the view first built it. A secret input (an API
// key field, an obscured input) never lends its text to a payload.
struct LiveInput {
  std::string id;
  std::string text;
  bool secret = false;
};

// The node's payload resolved against the live inputs; logs "PLUGIN RESOLVED PAYLOAD keys=<k1,k2>".
Json resolvePayload(const Json& node, const std::vector<LiveInput>& inputs);

// What a queued node command receives before the queue adds its UI keys: {payload, uiState,
// uiTargetRegistry}. `clickContextTargets` is the map of target records the node names;
// `uiStateFor` builds the UI state snapshot limited to a set of ids.
Json nodeCommandArgs(const Json& node, const std::vector<LiveInput>& inputs, const Json& clickContextTargets,
                     const std::function<Json(const std::set<std::string>&)>& uiStateFor);

}  // namespace korvane
