#pragma once
// Turning a model's answer into plugin source: strip a surrounding Markdown fence, cut leading prose,
// rewrite known wrong forms, drop asynchronous syntax and add a manifest when the source has none.
// The rewrites touch code only: string literals (single, double and template quoted), regular
// expression literals and comments are left as they are, and so are longer names that merely end in
// a known form (myapp.placementId) and async or await used as names (options.async = false).
// Pure functions of their inputs and the clock.

#include <string>

namespace korvane {

// The trimmed text without a leading "```lang" fence and its closing fence.
std::string stripCodeFences(const std::string& text);

// The fence-stripped answer made into a plugin source for the placement and plugin name.
std::string normalizeGeneratedSource(const std::string& answer, const std::string& placementId,
                                     const std::string& pluginName);

// The source with a manifest block inserted after "module.exports = {" unless it already has one.
std::string ensureGeneratedManifest(const std::string& source, const std::string& pluginName);

}  // namespace korvane
