#pragma once
// Bind paths: how a node's `bind` names a value of the workspace, the text it shows, and how a text
// typed into a control is written back to the place the path names.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <functional>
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
// The value a "pluginData.<key>.<path>" bind path names, which resolveBindPath shows as text; nullptr
// for other paths or when nothing is there. Valid until the plugin data changes.
const Json* boundPluginDataValue(const WorkspaceStore* store, std::string_view path);

// The inspector's current value of one property of a rendered node: for "value", the bound value,
// else the text of the node's live input; otherwise the property (falling back to value, text,
// label) as text.
std::string readInspectedProperty(const StudioViewState& view, const Json& node, const std::string& property);

// Writes a text to the place a bind path names: the live inputs of the view bound to the same path
// show it at once; "pluginData.<key>.<path>" stores it (JSON-looking and boolean texts decoded)
// nested in the entry; "activeRequest.<field>" sets that field of the active request, making a
// request (and collection) first when there is none. Other paths store nothing.
void setBoundValue(StudioViewState& view, const std::string& path, const std::string& text);
// The same without a view: no live input is refreshed.
void setBoundValue(WorkspaceStore& store, const std::string& path, const std::string& text);
// setBoundValue for a text that is the JSON text of `decoded`: plugin data stores `decoded` as it is,
// rather than reading the text back (which costs more the larger the value).
void setBoundValue(StudioViewState& view, const std::string& path, const std::string& text, const Json& decoded);
// The same for typing: a plugin data path is stored without telling the store's listeners (true);
// any other path is written as above, listeners told (false).
bool setBoundValueQuietly(StudioViewState& view, const std::string& path, const std::string& text, const Json& decoded);

// The inspector's literal syntax: true, false, null, integers (also 0x...), reals, JSON maps and
// lists; anything else is the text unchanged.
Json parseLiteralValue(const std::string& text);

// One entry of a "setFields" action. `hadActiveRequest` tells whether the store had an active request
// when the action began: only then does "activeRequest.headers" with a map replace the headers.
void applyFieldValue(StudioViewState& view, const Json& path, const Json& value, bool hadActiveRequest);

// An inspector edit of a built-in request control or a key-value cell written into the active
// request; false when the property is not handled here or there is no active request.
QCoro::Task<bool> applyInspectorValueToRequest(QPointer<WorkspaceStore> store, Json node, Json parsed, std::string property,
                                               std::string raw, std::string target);

}  // namespace korvane
