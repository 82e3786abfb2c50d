#pragma once
// The two requests that ask the model for plugin source: a new plugin from the user's description,
// and a repaired one from a plugin that failed validation or that the user reported. Each sends a
// system text (fixed rules, the build instructions, a developer-docs excerpt) and a user document
// (the task, the UI inventory, the intent contract, target candidates, runtime contracts) through
// the Responses client and turns the answer into plugin source, or throws one fixed sentence.
//
// What these prompts carry of the workspace (the UI inventory, target candidates, the runtime error,
// console entries) has its secrets masked and is cut to a size before it leaves the machine.

#include "ai/intent_contract.h"
#include "core/json.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace korvane {

inline constexpr const char* kPluginModelName = "gpt-5.5-2026-04-23";
inline constexpr const char* kEmptyPluginSource = "OpenAI returned empty plugin source.";
inline constexpr const char* kInvalidPluginSource = "OpenAI returned invalid plugin source.";
inline constexpr const char* kEmptyRepairedSource = "OpenAI returned empty repaired plugin source.";
inline constexpr const char* kInvalidRepairedSource = "OpenAI returned invalid repaired plugin source.";

// The runtime error and issue text the build flow sends when a generated plugin failed validation.
inline constexpr const char* kValidationFailedMessage = "Generated plugin failed pre-install validation.";
inline constexpr const char* kValidationRepairIssue =
    "Repair the plugin so it satisfies the inferred validation contract exactly.";

// Where the prompts come from besides their arguments: the studio's inventory and target search.
struct PluginPromptSources {
  AiUiSources ui;
};

// A new plugin's source. Throws AppException with one of the sentences above, the Responses
// client's error text, or the transport's exception unchanged.
QCoro::Task<std::string> requestPluginBuild(std::string apiKey, std::string buildInstructions, std::string name,
                                            std::string placementId, std::string userRequest,
                                            PluginPromptSources sources);

// The repaired source of a plugin. `runtimeError` is a map with at least `message`; `consoleEntries`
// the AI console entries to show the model (a list).
QCoro::Task<std::string> requestPluginRepair(std::string apiKey, std::string name, std::string placementId,
                                             std::string originalPrompt, Json runtimeError,
                                             std::string currentSource, std::optional<std::string> userReportedIssue,
                                             PluginPromptSources sources, Json consoleEntries = Json::array());

}  // namespace korvane
