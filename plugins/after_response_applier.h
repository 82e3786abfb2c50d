#pragma once
// The actions an afterResponse hook may answer with: plugin data writes (which may also replace the
// response later hooks see), field updates of the active request, bus writes, a message panel left
// in the workspace, and chained requests. They act on one after-response run and its current
// response.

#include "core/json.h"
#include "plugins/request_hooks.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>

namespace korvane {

// The plugin data entry of the message panel and the ids of its nodes.
inline constexpr const char* kResponsePopupKey = "showResponsePopup";
inline constexpr const char* kResponsePopupId = "afterResponseMessagePopup";
inline constexpr const char* kResponsePopupTextAreaId = "afterResponseMessagePopupTextArea";
inline constexpr const char* kResponsePopupDefaultTitle = "Message";
inline constexpr const char* kAfterResponseMessageLog = "AFTER RESPONSE MESSAGE: ";
inline constexpr const char* kAfterResponseActionMessageLog = "AFTER RESPONSE ACTION MESSAGE: ";

// One after-response run as its appliers see it.
struct AfterResponseRun {
  HookServices services;
  ResponseRecord current;
};

// A list is walked in order (nested lists too), a map applied as an action; anything else ignored.
QCoro::Task<> applyAfterResponseResult(std::shared_ptr<AfterResponseRun> run, Json value);

// Applies one action map; may replace the run's current response.
QCoro::Task<> applyAfterResponseActions(std::shared_ptr<AfterResponseRun> run, Json action);

// The action name with the after-response aliases resolved ("storage.set" -> "setPluginDataAfterResponse", ...).
std::string canonicalAfterResponseActionName(const std::string& name);

// The panel {type: "panel", id, children: [title text, read-only message area]}.
Json responsePopupPanel(const std::string& title, const std::string& message);

}  // namespace korvane
