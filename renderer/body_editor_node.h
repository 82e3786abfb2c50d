#pragma once
// The built-in `bodyEditor` node: the active request's body as a table of its top-level JSON fields in
// the key/value grid, an "Add Body Field" dialog and an "Edit Body JSON" dialog. The node's own keys
// are not read. Every change rewrites the body as JSON indented by two spaces, sets "Content-Type" to
// "application/json", saves the workspace at once and notifies the store's listeners.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <string>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

inline constexpr const char* kAddBodyFieldTitle = "Add Body Field";
inline constexpr const char* kEditBodyJsonTitle = "Edit Body JSON";
inline constexpr const char* kBodyJsonNotObject = "Body JSON must be an object";
inline constexpr const char* kCannotUpdateBodyField = "Cannot update body field: ";
inline constexpr const char* kCannotRenameBodyField = "Cannot rename body field: ";
inline constexpr const char* kCannotRemoveBodyField = "Cannot remove body field: ";
inline constexpr const char* kCannotAddBodyField = "Cannot add body field: ";
inline constexpr const char* kInvalidBodyJson = "Invalid body JSON: ";

// The fields of a body: empty for a blank body, else the body decoded as a JSON object. Fails with
// the reader's message, or with "Body JSON must be an object".
Json parseBodyFields(const std::string& body);

// Replaces the active request's body by the fields and sets its "Content-Type" header, waits for the
// save, then notifies.
QCoro::Task<> writeBodyFields(QPointer<WorkspaceStore> store, Json fields);

// The row operations. A value that reads the same as the field's current value keeps that value (a
// number stays a number); a new text is stored as a JSON string.
QCoro::Task<> setBodyField(QPointer<StudioViewState> view, std::string key, std::string value);
QCoro::Task<> renameBodyField(QPointer<StudioViewState> view, std::string oldKey, std::string newKey);
QCoro::Task<> removeBodyField(QPointer<StudioViewState> view, std::string key);
// The flows of the add button and the JSON button.
QCoro::Task<> addBodyField(QPointer<StudioViewState> view);
QCoro::Task<> editBodyJson(QPointer<StudioViewState> view);

void registerBodyEditorBuilder();

}  // namespace korvane
