#pragma once
// The "Build and Load Plugin" flow of a builder panel: the user's description becomes a model-written
// plugin source, validated against the description's intent contract (with up to two repairs), shown
// to the user, and only once the user confirms it written to the generated-plugins directory,
// installed into the view's plugin host and recorded in the build history. Every stage leaves a line
// in the AI console (`aiPluginConsole`), and the outcome is a notice at the bottom of the view.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

class PluginAuthoring;
class StudioViewState;

// Notices of the flow.
inline constexpr const char* kDescribePluginFirst = "Describe what the plugin should do first.";
inline constexpr const char* kOpenAiKeyRequired = "OpenAI API key is required.";
inline constexpr const char* kBuildKeySessionOnly = "Secure storage is unavailable; using OpenAI key for this session only.";
inline constexpr const char* kSecureStorageErrorLead = " Error: ";
inline constexpr const char* kBuildFailedNotice = "AI plugin build failed: ";
inline constexpr const char* kPluginLoadedNotice = "Generated plugin loaded: ";
inline constexpr const char* kBuildNotConfirmedNotice = "Generated plugin was not installed.";

// Console lines of the flow (and of the repair, which validates the same way).
inline constexpr const char* kRepairAttemptStarted = "Generated plugin failed validation. Repair attempt %1 started.";
inline constexpr const char* kRejectedBeforeInstall = "Generated plugin rejected before install because it failed validation.";
inline constexpr const char* kPassedValidation = "Generated plugin passed validation.";
inline constexpr const char* kBuildFailedConsole = "AI plugin build failed.";
inline constexpr const char* kInstallNotConfirmedConsole =
    "Generated plugin was not installed: the user did not confirm its source.";

// What the repair requests of the validation loop carry.
inline constexpr const char* kPreInstallValidationFailed = "Generated plugin failed pre-install validation.";
inline constexpr const char* kRepairToContract = "Repair the plugin so it satisfies the inferred validation contract exactly.";
// The failure of a source that did not pass, followed by the report's summary.
inline constexpr const char* kFailedValidationLead = "Generated plugin failed validation: ";
inline constexpr const char* kUnknownValidationFailure = "Unknown validation failure.";

inline constexpr const char* kDefaultGeneratedPluginName = "Generated Plugin";
inline constexpr const char* kDefaultPlacement = "rightPanel";
inline constexpr int kAiConsoleEntriesKept = 30;
inline constexpr const char* kConsoleInfo = "info";
inline constexpr const char* kConsoleWarning = "warning";
inline constexpr const char* kConsoleError = "error";
// How many repairs a source that fails validation gets before it is rejected.
inline constexpr int kMaxValidationRepairs = 2;

// Plugin data entries of the assistant.
inline constexpr const char* kAiConsoleEntry = "aiPluginConsole";
inline constexpr const char* kGeneratedPluginsEntry = "aiGeneratedPlugins";
inline constexpr const char* kLastGeneratedPluginEntry = "lastAiGeneratedPlugin";
inline constexpr const char* kOpenAiKeyCopyEntry = "openAiApiKey";
inline constexpr const char* kScanDirectoryCommand = "core.plugin.scanDirectory";

// Puts {level, message, details, createdAt} at the front of `aiPluginConsole`, keeps the newest 30
// map entries and saves.
QCoro::Task<> appendAiConsoleEntry(QPointer<StudioViewState> view, Json details, std::string level, std::string message);

// The directory is the plugin installer's generatedPluginsDirectory(), "<support directory>/generated_plugins".
// "<slug>_<ms>.js", the slug being the name lower-cased with every run outside a-z and 0-9 turned into
// one "_" and the outer "_" removed; "generated_plugin_<ms>.js" for an empty slug.
QString generatedPluginFileName(const std::string& name, std::int64_t millis);
// Writes the source into the generated-plugins directory (made when missing) under the name above
// and gives the file's path. Throws AppException when the file cannot be written.
QString writeGeneratedPluginFile(const std::string& name, const std::string& source);

// The summary of a failed validation report: its `errors` joined with one space, or "Unknown
// validation failure." when there are none.
std::string validationSummary(const Json& report);

// A source that has passed validation, with the report and the contract it passed.
struct ValidatedSource {
  std::string source;
  Json report;
  Json contract;
};

// Validates the source against the prompt's intent contract; while it fails and repairs are left,
// asks for a repair (logging a warning with the report) and validates again. A final failure is logged
// as an error and thrown as "Generated plugin failed validation: <summary>"; a pass is logged as info.
QCoro::Task<ValidatedSource> validateWithRepairs(QPointer<StudioViewState> view,
                                                 std::shared_ptr<PluginAuthoring> authoring, std::string key,
                                                 std::string name, std::string placement, std::string prompt,
                                                 std::string source);

// What a builder panel hands to the flow when its button is pressed: its fields' texts as typed and
// the default instructions the panel was built with.
struct PluginBuildFields {
  QString prompt;
  QString name;
  QString placement;
  QString key;
  QString instructions;
  QString defaultInstructions;
};

// The flow. A failure to save the key copy is raised; every later failure ends inside (console line
// and notice).
QCoro::Task<> buildAndLoadPlugin(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                 PluginBuildFields fields);

// Shows the notice while the view is on screen.
void showAiNotice(const QPointer<StudioViewState>& view, const QString& text);

}  // namespace korvane
