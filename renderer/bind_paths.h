#pragma once
// Bind paths: how a node's `bind` names a value of the workspace, and the text it shows.

#include <string>
#include <string_view>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

// The text that a bind path names, read from the store at the moment of the call: the active
// request's name, method ("GET" without one), url or body; the response body or status code ("-"
// without one); a value inside a plugin data entry for "pluginData.<key>.<path>" (maps and lists as
// two-space JSON); the empty text for anything else. Paths are compared exactly (callers trim).
std::string resolveBindPath(const WorkspaceStore* store, std::string_view path);
std::string resolveBindPath(const StudioViewState& view, std::string_view path);

}  // namespace korvane
