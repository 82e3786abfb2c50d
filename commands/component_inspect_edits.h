#pragma once
// The two edits of the component inspect panel: setting one property to a typed value, and saving
// the changed fields of the raw node. They write the bind path (a `value` edit of a bound node), the
// built-in request field behind the target, a runtime override of the target (never the app
// definition), and the plugin bus, where the new value is kept under the property's variable and
// announced on "ui.changed"; then the workspace is saved and the studio refreshed.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <string>
#include <string_view>

namespace korvane {

class StudioViewState;

inline constexpr std::string_view kInspectChangedChannel = "ui.changed";
// "Updated <property> and published <bus variable>".
inline constexpr std::string_view kInspectUpdatedPrefix = "Updated ";
inline constexpr std::string_view kInspectUpdatedMiddle = " and published ";
// Followed by the decoder's own message.
inline constexpr std::string_view kInvalidRawNodeJson = "Invalid raw node JSON: ";
inline constexpr std::string_view kRawNodeNotObject = "Raw node must be a JSON object";
inline constexpr std::string_view kNoRawNodeChanges = "No raw node changes to save";
// "Saved raw node (<n> changes)".
inline constexpr std::string_view kSavedRawNodePrefix = "Saved raw node (";
inline constexpr std::string_view kSavedRawNodeSuffix = " changes)";

// Whether two JSON values are the same: maps by their entries whatever their order, lists item by
// item, numbers by value.
bool sameJsonValue(const Json& a, const Json& b);

// Sets `property` (trimmed; nothing happens when empty) of the node to the value text read as a
// literal. `resolved` is the node as the panel opened it.
QCoro::Task<> applyInspectedValue(QPointer<StudioViewState> view, Json resolved, std::string property,
                                  std::string valueText, std::string targetId);

// Saves every field of the raw node text that differs from `resolved` (besides `id` and `targetId`)
// as one runtime override, with the request fields and bus announcements of each.
QCoro::Task<> saveInspectedRawNode(QPointer<StudioViewState> view, Json resolved, std::string rawText,
                                   std::string targetId);

// The node as the panel shows it after an edit: `resolved` re-resolved under the target id, with the
// current bound value and overrides.
Json reresolvedInspectNode(StudioViewState& view, const Json& resolved, const std::string& targetId);

}  // namespace korvane
