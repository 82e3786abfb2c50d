#pragma once
// The request tabs of a studio view: several open requests, each a detached copy, one of them the
// store's active request. Their state is the plugin data entry "requestTabsPlugin" ({tabs, activeTabId});
// every operation reads it afresh, works on a copy and writes the whole map back, raising the view's
// request-tab revision. Everything runs on the UI thread and nothing here waits.

#include "core/json.h"

#include <optional>
#include <string>

namespace korvane {

class StudioViewState;
struct RequestRecord;

inline constexpr char kRequestTabsKey[] = "requestTabsPlugin";
inline constexpr char kRequestTabsStripId[] = "requestTabsPluginStrip";
inline constexpr char kNewTabCommand[] = "requestTabsFixed.newTab";
inline constexpr char kSwitchTabCommand[] = "requestTabsFixed.switchTab";
inline constexpr char kCloseTabCommand[] = "requestTabsFixed.closeTab";
inline constexpr char kNewTabButtonId[] = "requestTabsPluginNewTabButton";
inline constexpr char kTabButtonIdPrefix[] = "requestTabsPluginTabButton_";
inline constexpr char kInitialTabId[] = "tab_initial";
inline constexpr char kInitialTabName[] = "Initial Request";
inline constexpr char kUntitledTabName[] = "Untitled Request";
// The tab key naming the stored request a tab was opened from.
inline constexpr char kTabSourceRequestKey[] = "sourceRequestId";
inline constexpr char kScrollBackTooltip[] = "Scroll tabs left";
inline constexpr char kScrollForwardTooltip[] = "Scroll tabs right";

// A normalised copy of the stored state; none when it has no tabs and the store no active request.
// An initial tab made from the active request is not written back here.
std::optional<Json> readRequestTabs(const StudioViewState& view);
// Puts the editor's request (the store's active request) into the state's active tab.
void captureEditorIntoActiveTab(const StudioViewState& view, Json& state);
// Writes the state into the plugin data (no notification, no save) and raises the tab revision.
void storeRequestTabs(StudioViewState& view, Json state);
// Reads, captures and stores the state, when there is one.
void syncActiveRequestIntoTabs(StudioViewState& view);

// A fresh tab {id, name, request} named "New Request <n>" whose id differs from every id in `state`.
Json newRequestTab(const Json& state, int n);
// Makes the request JSON the store's active request (a fresh id when a stored request has its id)
// and puts its url, name and body into the view's inputs.
void loadRequestIntoEditor(StudioViewState& view, const Json& requestJson);
// Sets the text of the view's input controller with that id, when there is one and it differs.
void setControllerText(StudioViewState& view, const std::string& inputId, const std::string& text);

// The operations behind the three tab commands; true when they changed the tabs. Each schedules a
// save of the workspace so the open tabs and the active one survive a restart. Opening a stored
// request that a tab already holds (opened from it, or the initial tab made from it) switches to that
// tab instead of opening another.
bool openNewRequestTab(StudioViewState& view, const RequestRecord* request = nullptr);
bool switchRequestTab(StudioViewState& view, const Json& payload);
bool closeRequestTab(StudioViewState& view, const Json& payload);

// The tabButton node maps of the strip: the new-tab button first, then one per tab.
Json buildRequestTabNodes(const Json& state);
// The button id of a tab: the prefix and the tab id with every character outside [a-zA-Z0-9_] as "_".
std::string requestTabButtonId(const std::string& tabId);

// Registers the strip drawn in place of the row "requestTabsPluginStrip".
void registerRequestTabStripBuilder();

}  // namespace korvane
