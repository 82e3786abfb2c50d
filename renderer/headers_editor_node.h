#pragma once
// The built-in `headersEditor` node: the active request's headers as rows of name and value in the
// key/value grid, an "Add Header" dialog and an "Edit Headers JSON" dialog. The node's own keys are
// not read. Every change saves the workspace at once and notifies the store's listeners.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <string>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

inline constexpr const char* kAddHeaderTitle = "Add Header";
inline constexpr const char* kEditHeadersJsonTitle = "Edit Headers JSON";
inline constexpr const char* kInvalidHeadersJson = "Invalid headers JSON: ";
inline constexpr const char* kHeadersJsonNotObject = "Headers JSON must be an object";

// Sets one header of the active request in place (an existing name keeps its place), starts a save
// and notifies. Nothing without an active request.
void setActiveRequestHeader(WorkspaceStore& store, const std::string& name, const std::string& value);
// Removes one header of the active request in place, starts a save and notifies (also for a missing
// name). Nothing without an active request.
void removeActiveRequestHeader(WorkspaceStore& store, const std::string& name);

// `source` with the member `oldKey` renamed to `newKey` trimmed, in place. When the new key is already
// another member's, the later of the two values wins at the earlier one's place. A blank or unchanged
// new key gives the map unchanged.
Json renamedMembers(const Json& source, const std::string& oldKey, const std::string& newKey);

// Renames a header of the active request, waits for the save, then notifies.
QCoro::Task<> renameHeader(QPointer<WorkspaceStore> store, std::string oldName, std::string newName);
// The flows of the JSON button and the add button.
QCoro::Task<> editHeadersJson(QPointer<StudioViewState> view);
QCoro::Task<> addHeaderFromDialog(QPointer<StudioViewState> view);

void registerHeadersEditorBuilder();

}  // namespace korvane
