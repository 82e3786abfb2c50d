#pragma once
// Fields of the platform bridge's result envelopes that plugins read while the application runs but
// that no saved copy of the plugin data holds: secure-storage values, environment values, clipboard
// text and file contents, and the audio of the media bridge's stopped recordings. A result slot keeps the rest of such an envelope on disk.

#include "core/json.h"

namespace korvane {

// Removes those fields from every envelope one level inside the plugin data's entries (each result
// key and lastPlatformResult of a slot).
void removeMemoryOnlyResults(Json& pluginData);

}  // namespace korvane
