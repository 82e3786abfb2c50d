#pragma once
// The two requests that ask the model for plugin source: a new plugin from the user's description,
// and a repaired one from a plugin that failed validation or that the user reported. Each sends a
// system text (fixed rules, the build instructions, a developer-docs excerpt) and a user document
// (the task, the UI inventory, the intent contract, target candidates, runtime contracts) through
// the Responses client and turns the answer into plugin source, or throws one fixed sentence.
//
// What these prompts carry of the workspace (the UI inventory, target candidates, the runtime error,
// console entries) leaves the machine for an outside service: its credentials are masked, long texts
// are cut, and the UI context is held to kUiContextLimit characters. The user's own description and
// the plugin source being repaired go as they are.

#include "ai/build_instructions.h"
#include "ai/intent_contract.h"
#include "ai/openai_responses_client.h"
#include "core/json.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace korvane {

inline constexpr const char* kPluginModelName = kOpenAiPluginModel;
inline constexpr const char* kEmptyPluginSource = kPluginBuildAnswer.empty;
inline constexpr const char* kInvalidPluginSource = kPluginBuildAnswer.invalid;
inline constexpr const char* kEmptyRepairedSource = kPluginRepairAnswer.empty;
inline constexpr const char* kInvalidRepairedSource = kPluginRepairAnswer.invalid;

// The runtime error and issue text the build flow sends when a generated plugin failed validation.
inline constexpr const char* kValidationFailedMessage = "Generated plugin failed pre-install validation.";
inline constexpr const char* kValidationRepairIssue =
    "Repair the plugin so it satisfies the inferred validation contract exactly.";

// The public plugin developer documentation the rule texts name (the model cannot browse it); the
// same address the build instructions give.
inline constexpr const char* kDeveloperDocsAddress = kPluginDeveloperDocsUrl;
// How many target search hits each request carries.
inline constexpr std::size_t kBuildTargetCandidates = 5;
inline constexpr std::size_t kRepairTargetCandidates = 10;

// The size the UI context of a request is held to: characters of its compact JSON (counted as UTF-8
// bytes, so never more characters than this). What does not fit is left out from the end of its
// largest lists and maps, and the marker below says how much.
inline constexpr std::size_t kUiContextLimit = 60000;
inline constexpr const char* kUiContextCutKey = "contextCut";
inline constexpr const char* kUiContextCutMarker =
    "The UI context was cut to %1 characters for this request: %2 entries were left out.";
// The longest text of workspace values the model receives; longer ones are cut and marked.
inline constexpr int kPromptValueLimit = 2000;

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

// --- the pieces of the two requests ---

// The build system text: the rules, the trimmed build instructions, the docs heading and excerpt.
std::string pluginBuildSystemText(const std::string& buildInstructions, const std::string& docsExcerpt);
// The repair system text: the rules, the docs heading and the trimmed excerpt.
std::string pluginRepairSystemText(const std::string& docsExcerpt);
// The runtime contracts of the user documents.
Json buildRuntimeContract();
Json repairRuntimeContract();
// The text the repair's developer docs are chosen for: the description, the issue, the error's
// message and the source, the blank ones left out, joined by line breaks.
std::string repairDocsText(const std::string& originalPrompt, const std::optional<std::string>& userReportedIssue,
                           const Json& runtimeError, const std::string& currentSource);

// A workspace value as the model may see it: credentials masked (secret header and field values,
// bearer tokens, API keys) and texts cut to kPromptValueLimit.
Json redactForModel(const Json& value);
// The UI context held to `limit` characters of compact JSON, with the cut marker when anything was
// left out.
Json capUiContext(Json context, std::size_t limit = kUiContextLimit);

}  // namespace korvane
