#pragma once
// The host realm's native node owner records (node_owner_record.h). Only the engine includes this.

#include <JavaScriptCore/JSBase.h>

namespace korvane {

// The sentence a record step fails with when a definition text is not JSON.
inline constexpr const char* kOwnerRecordNotJson = "App definition text is not JSON.";

// Makes `__kvOwnerRecords` in the context's own realm, where no plugin code runs: `start(text)` (the
// record of a starting definition), `note(record, answer, pluginId)` ([the answer's record, the
// answer's text without the host's owners member, or null when it had none]) and `report(record)`
// (the owners' JSON as the host reads them). Records are objects that only these functions read.
void installNodeOwnerRecords(JSGlobalContextRef host);

}  // namespace korvane
