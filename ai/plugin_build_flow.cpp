/*
 * Turns a panel's typed fields into an installed plugin. buildAndLoadPlugin checks the input,
 * saves the key and runs buildValidateInstall inside a try block; that asks for a source, passes
 * it through validateWithRepairs, waits for the user's yes, then writes, installs, scans and
 * records. Console lines and build history both live in the store's pluginData. The view may close
 * during any wait, so it is held in a QPointer and tested again before it is used.
 */
#include "ai/plugin_build_flow.h"

#include "ai/generated_source_dialog.h"
#include "ai/plugin_build_services.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/studio_action_wiring.h"
#include "commands/studio_services.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/slug.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QFileInfo>

namespace korvane {

// A view that is gone or unmounted drops the notice silently, so callers may use this after any
// wait without a test of their own.
void showAiNotice(const QPointer<StudioViewState>& view, const QString& text) {
  if (view && view->mounted()) view->showNotice(text);
}

// Without a view or store the entry is dropped. The kept entries are copied out before
// setPluginDataEntry replaces the list they came from, and items that are not maps fall away. With
// 30 maps already there, the new one makes 31 and the oldest, at the end, is erased.
QCoro::Task<> appendAiConsoleEntry(QPointer<StudioViewState> view, Json details, std::string level, std::string message) {
  if (!view || !view->store()) co_return;
  QPointer<WorkspaceStore> store(view->store());
  Json entries = Json::array();
  if (const Json* console = find(store->pluginData, kAiConsoleEntry); console && console->is_array())
    for (const Json& entry : *console)
      if (entry.is_object()) entries.push_back(entry);
  Json entry = Json::object();
  entry["level"] = std::move(level);
  entry["message"] = std::move(message);
  entry["details"] = std::move(details);
  entry["createdAt"] = isoLocal(now());
  entries.insert(entries.begin(), std::move(entry));
  while (entries.size() > static_cast<size_t>(kAiConsoleEntriesKept)) entries.erase(entries.end() - 1);
  store->setPluginDataEntry(kAiConsoleEntry, std::move(entries));
  co_await saveNow(*store);
}

// "My Plugin!" at 1700000000000 gives "my_plugin_1700000000000.js". The time keeps builds of the
// same name in different milliseconds from sharing a file.
QString generatedPluginFileName(const std::string& name, std::int64_t millis) {
  const std::string slug = asciiSlug(QString::fromStdString(name).toLower().toStdString(), '_');
  const QString stem = slug.empty() ? QStringLiteral("generated_plugin") : QString::fromStdString(slug);
  return stem + QLatin1Char('_') + QString::number(millis) + QStringLiteral(".js");
}

QString writeGeneratedPluginFile(const std::string& name, const std::string& source) {
  const QString directory = generatedPluginsDirectory();
  ensurePrivateDirectory(directory);
  const QString path = directory + QLatin1Char('/') + generatedPluginFileName(name, nowMillis());
  writeUtf8File(path, QString::fromStdString(source));
  return path;
}

// A report whose errors are missing, empty or not an array still yields a sentence, so the thrown
// text never stops after its lead.
std::string validationSummary(const Json& report) {
  const Json* errors = find(report, "errors");
  if (!errors || !errors->is_array() || errors->empty()) return kUnknownValidationFailure;
  std::string summary;
  for (const Json& error : *errors) {
    if (!summary.empty()) summary += ' ';
    summary += textForm(error);
  }
  return summary;
}

namespace {

// Strict on purpose of safety in the loop below: a missing "passed", or one that is not a boolean,
// such as 1 or "true", counts as a failure.
bool reportPassed(const Json& report) {
  const Json* passed = find(report, "passed");
  return passed && passed->is_boolean() && passed->get<bool>();
}

}  // namespace

QCoro::Task<ValidatedSource> validateWithRepairs(QPointer<StudioViewState> view,
                                                 std::shared_ptr<PluginAuthoring> authoring, std::string key,
                                                 std::string name, std::string placement, std::string prompt,
                                                 std::string source) {
  // Inferred once, so every repaired source is judged by the same contract as the first.
  const Json contract = co_await authoring->inferIntentContract(view, prompt);
  Json report = co_await authoring->validateGeneratedPlugin(view, contract, name, placement, prompt, source);
  // With two repairs allowed, a source is validated at most three times. If the first report fails
  // and the second passes, one warning is logged and the loop ends at attempt 2.
  for (int attempt = 1; !reportPassed(report) && attempt <= kMaxValidationRepairs; ++attempt) {
    co_await appendAiConsoleEntry(view, report, kConsoleWarning,
                                  QString::fromUtf8(kRepairAttemptStarted).arg(attempt).toStdString());
    PluginRepairRequest repair;
    repair.key = key;
    repair.name = name;
    repair.placement = placement;
    repair.prompt = prompt;
    // Carries the newest report, and the source below is the newest too, so a second repair builds
    // on the first one's result.
    repair.runtimeError = Json{{"message", kPreInstallValidationFailed}, {"validationReport", report}, {"validationContract", contract}};
    repair.issue = std::string(kRepairToContract);
    repair.source = source;
    source = co_await authoring->requestPluginRepair(view, std::move(repair));
    report = co_await authoring->validateGeneratedPlugin(view, contract, name, placement, prompt, source);
  }
  // The loop ends on a pass or on spent repairs; this test tells the two apart.
  if (!reportPassed(report)) {
    co_await appendAiConsoleEntry(view, report, kConsoleError, kRejectedBeforeInstall);
    // buildAndLoadPlugin catches this and logs its own line, so a rejected source leaves two error
    // entries in the console.
    throw AppException(kFailedValidationLead + validationSummary(report));
  }
  co_await appendAiConsoleEntry(view, report, kConsoleInfo, kPassedValidation);
  co_return ValidatedSource{std::move(source), std::move(report), contract};
}

namespace {

// What the guarded part of the flow needs to go on after each wait.
struct BuildRun {
  QPointer<StudioViewState> view;
  std::shared_ptr<PluginAuthoring> authoring;
  std::string key;
  std::string instructions;
  std::string name;
  // The normalised placement id, not the text as typed.
  std::string placement;
  std::string prompt;
};

// Throwing takes the flow to the catch in buildAndLoadPlugin. If the view itself is gone the
// notice is dropped there; if only its host or store is missing, it can still appear.
[[noreturn]] void viewGone() { throw AppException("The studio view was closed before the plugin was installed."); }

// From the model's first answer to the recorded history entry. False when the user did not confirm.
QCoro::Task<bool> buildValidateInstall(BuildRun run) {
  QPointer<StudioViewState> view = run.view;
  // The fields are copied, not moved, because validation and the history record need them again.
  PluginBuildRequest request{run.key, run.instructions, run.name, run.placement, run.prompt};
  std::string source = co_await run.authoring->requestPluginBuild(view, std::move(request));
  ValidatedSource validated =
      co_await validateWithRepairs(view, run.authoring, run.key, run.name, run.placement, run.prompt, std::move(source));

  // The user reads the code before it is written anywhere or run.
  const QString lead = QString::fromUtf8(kGeneratedSourceLead).arg(QString::fromStdString(run.name));
  const bool confirmed = co_await confirmGeneratedSource(view, lead, QString::fromStdString(validated.source));
  // Declining is an outcome, not an error: it returns false, so the caller shows the "not
  // installed" notice instead of a failure.
  if (!confirmed) {
    Json declined = Json{{"name", run.name}};
    co_await appendAiConsoleEntry(view, std::move(declined), kConsoleInfo, kInstallNotConfirmedConsole);
    co_return false;
  }
  if (!view || !view->host() || !view->store()) viewGone();
  QPointer<PluginHost> host(view->host());
  // Counted before the install for comparison after the scan: 4 then 5 records installedDirectly
  // as true, 4 then 4 as false.
  const auto countBefore = static_cast<long long>(host->sortedPlugins().size());
  // Written before the install, so if the install throws, the file stays on disk without a history
  // entry.
  const QString path = writeGeneratedPluginFile(run.name, validated.source);
  co_await pluginInstallsFor(*host).installSource(validated.source, true);
  if (!view || !host) viewGone();

  StudioServicesPtr services = studioServicesOf(*view);
  // The scan takes the folder, not the file: ".../generated_plugins/a_1.js" becomes
  // ".../generated_plugins".
  Json scanPayload = Json{{"directoryPath", QFileInfo(path).path().toStdString()}};
  const Json scan = co_await services->host->executeCommand(std::string(kScanDirectoryCommand), std::move(scanPayload));
  // A scan result that is not a map carries no action to dispatch and is passed over.
  if (scan.is_object()) co_await dispatchPluginAction(services, scan);
  if (!view || !host || !view->store()) viewGone();
  const auto countAfter = static_cast<long long>(host->sortedPlugins().size());

  Json record = Json::object();
  record["id"] = std::to_string(nowMicros());
  record["name"] = run.name;
  record["placement"] = run.placement;
  record["prompt"] = run.prompt;
  record["generatedAt"] = isoLocal(now());
  record["path"] = path.toStdString();
  record["installedByScan"] = false;
  record["installedDirectly"] = countAfter > countBefore;
  record["pluginCountBefore"] = countBefore;
  record["pluginCountAfter"] = countAfter;
  QPointer<WorkspaceStore> store(view->store());
  Json history = Json::array();
  // The new record goes first, then the earlier maps, so the history runs newest to oldest. This
  // is a copy, since the record itself is moved into the last-plugin entry below. Unlike the
  // console, the history is not cut to a length here.
  history.push_back(record);
  if (const Json* earlier = find(store->pluginData, kGeneratedPluginsEntry); earlier && earlier->is_array())
    for (const Json& entry : *earlier)
      if (entry.is_object()) history.push_back(entry);
  store->setPluginDataEntry(kGeneratedPluginsEntry, std::move(history));
  store->setPluginDataEntry(kLastGeneratedPluginEntry, std::move(record));
  co_await saveNow(*store);
  if (view) refreshAfterAction(*services);
  co_return true;
}

}  // namespace

QCoro::Task<> buildAndLoadPlugin(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                 PluginBuildFields fields) {
  // Read the inputs.
  const QString prompt = fields.prompt.trimmed();
  QString name = fields.name.trimmed();
  if (name.isEmpty()) name = QString::fromUtf8(kDefaultGeneratedPluginName);
  QString placementText = fields.placement.trimmed();
  if (placementText.isEmpty()) placementText = QString::fromUtf8(kDefaultPlacement);
  const QString key = fields.key.trimmed();
  // Trimming only decides whether the field is blank; instructions that hold text go on exactly as
  // typed.
  const QString instructions = fields.instructions.trimmed().isEmpty() ? fields.defaultInstructions : fields.instructions;
  if (prompt.isEmpty()) {
    showAiNotice(view, QString::fromUtf8(kDescribePluginFirst));
    co_return;
  }
  if (key.isEmpty()) {
    showAiNotice(view, QString::fromUtf8(kOpenAiKeyRequired));
    co_return;
  }
  if (!view || !view->store()) co_return;

  // Store the key, and a copy for this run of the application.
  const bool stored = co_await authoring->storeOpenAiKey(key);
  if (!view || !view->store()) co_return;
  QPointer<WorkspaceStore> store(view->store());
  store->setPluginDataEntry(kOpenAiKeyCopyEntry, key.toStdString());
  co_await saveNow(*store);
  // A failed store does not stop the build: the copy in the plugin data is already set, and the
  // user is only told, with the storage error when there is one.
  if (!stored && view && view->mounted()) {
    QString notice = QString::fromUtf8(kBuildKeySessionOnly);
    const QString error = authoring->lastSecureStorageError();
    if (!error.isEmpty()) notice += QString::fromUtf8(kSecureStorageErrorLead) + error;
    view->showNotice(notice);
  }

  BuildRun run{view,
               authoring,
               key.toStdString(),
               instructions.toStdString(),
               name.toStdString(),
               authoring->normalizePlacementId(placementText.toStdString()),
               prompt.toStdString()};
  // C++ forbids co_await inside a catch handler, so the handler only keeps the text and the
  // console entry is awaited after it.
  std::string failure;
  bool installed = false;
  try {
    installed = co_await buildValidateInstall(run);
  } catch (...) {
    failure = currentErrorText();
  }
  if (!failure.empty()) {
    co_await appendAiConsoleEntry(view, Json(failure), kConsoleError, kBuildFailedConsole);
    showAiNotice(view, QString::fromUtf8(kBuildFailedNotice) + QString::fromStdString(failure));
    co_return;
  }
  showAiNotice(view, installed ? QString::fromUtf8(kPluginLoadedNotice) + name : QString::fromUtf8(kBuildNotConfirmedNotice));
}

}  // namespace korvane
