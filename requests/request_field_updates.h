#pragma once
// Small operations around a hook-driven send: the field updates that after-response actions make to
// the active request, the end of the sending state, and the empty response a send starts from.

#include "core/json.h"
#include "workspace/records.h"

namespace korvane {

class WorkspaceStore;

// For each entry of `fields` keyed "activeRequest.name", ".method", ".url", ".body" or ".headers",
// sets that field of the request from the value's text (null: an empty text, "GET" for the method;
// the method is not upper-cased). Headers change only for a map value. Other keys are ignored.
void applyRequestFieldUpdates(RequestRecord& request, const Json& fields);

// Clears the store's sending flag and tells its listeners.
void finishLoading(WorkspaceStore& store);

// No status code, no headers, an empty body.
inline ResponseRecord emptyResponse() { return ResponseRecord{}; }

}  // namespace korvane
