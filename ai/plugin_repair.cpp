/*
 * Repairs the last generated plugin in place and manages the records about it. The entry point
 * copies what it needs from plugin data, confines the file path and obtains a key, then hands a
 * self-contained run to a helper that requests, validates, confirms, writes, rescans and
 * reinstalls. The helper reports trouble by throwing, and the entry point turns the outcome into a
 * console entry or a notice. The view can vanish at each suspension, so it is held weakly and
 * tested again before its store is used.
 */
#include "ai/plugin_repair.h"

#include "ai/generated_source_dialog.h"
#include "ai/plugin_build_flow.h"
#include "ai/plugin_build_services.h"
#include "ai/repair_issue_dialog.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/runtime_action_dispatcher.h"
#include "commands/studio_action_wiring.h"
#include "commands/studio_services.h"
#include "core/error.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QFile>
#include <QFileInfo>

namespace korvane {
namespace {

constexpr const char* kRuntimeErrorEntry = "lastPluginRuntimeError";
constexpr const char* kDirectoryScanEntry = "pluginDirectoryScan";

// A record field as text; the fallback when it is absent or null.
std::string fieldText(const Json& record, std::string_view key, const std::string& fallback) {
  const Json* value = find(record, key);
  return value && !value->is_null() ? textForm(*value) : fallback;
}

QString readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw AppException("Could not read the generated plugin file: " + path.toStdString());
  return QString::fromUtf8(file.readAll());
}

[[noreturn]] void viewGone() { throw AppException("The studio view was closed before the plugin was repaired."); }

// Holds copies, not references into plugin data, because the run outlives several suspensions
// during which the store can change or go away.
struct RepairRun {
  QPointer<StudioViewState> view;
  std::shared_ptr<PluginAuthoring> authoring;
  std::string key;
  std::string name;
  std::string placement;
  std::string prompt;
  Json runtimeError;
  QString path;
  std::optional<std::string> issue;
};

// From reading the file to the reinstall. False when the user did not confirm the repaired source.
QCoro::Task<bool> repairValidateReinstall(RepairRun run) {
  QPointer<StudioViewState> view = run.view;
  PluginRepairRequest request;
  request.key = run.key;
  request.name = run.name;
  request.placement = run.placement;
  request.prompt = run.prompt;
  request.runtimeError = run.runtimeError;
  // Read afresh from disk, so the request carries the file's present content; an unreadable file
  // throws and ends the repair before the model is asked.
  request.source = readWholeFile(run.path).toStdString();
  request.issue = run.issue;
  if (!view || !view->store()) viewGone();
  Json console = Json::array();
  if (const Json* entries = find(view->store()->pluginData, kAiConsoleEntry); entries && entries->is_array())
    for (const Json& entry : *entries) {
      // Only object entries count towards the limit: if 2 of the first 14 entries are strings, the
      // other 12 are all sent.
      if (console.size() >= static_cast<size_t>(kRepairConsoleEntries)) break;
      if (entry.is_object()) console.push_back(entry);
    }
  request.console = std::move(console);
  std::string repaired = co_await run.authoring->requestPluginRepair(view, std::move(request));
  ValidatedSource validated = co_await validateWithRepairs(view, run.authoring, run.key, run.name, run.placement,
                                                           run.prompt, std::move(repaired));

  const QString lead = QString::fromUtf8(kRepairedSourceLead).arg(QString::fromStdString(run.name));
  // Nothing has been written so far, so declining leaves the file on disk as it was and adds only
  // a console entry.
  if (!co_await confirmGeneratedSource(view, lead, QString::fromStdString(validated.source))) {
    Json declined = Json{{"name", run.name}, {"path", run.path.toStdString()}};
    co_await appendAiConsoleEntry(view, std::move(declined), kConsoleInfo, kRepairNotConfirmedConsole);
    co_return false;
  }
  // The confirmation may have stayed open for long. Testing here, before the write, means a closed
  // view leaves the old file intact.
  if (!view || !view->store()) viewGone();
  writeUtf8File(run.path, QString::fromStdString(validated.source));

  StudioServicesPtr services = studioServicesOf(*view);
  // The scan covers the folder holding the file: for "/g/plugins/a.js" it is "/g/plugins".
  Json scanPayload = Json{{"directoryPath", QFileInfo(run.path).path().toStdString()}};
  const Json scan = co_await services->host->executeCommand(std::string(kScanDirectoryCommand), std::move(scanPayload));
  // Must come before the reinstall, which looks the file up in the directory scan entry of plugin
  // data and does nothing when it is not listed there.
  if (scan.is_object()) co_await dispatchRuntimeAction(services, scan);
  co_await reinstallRepairedPlugin(view, run.path);
  if (!view || !view->store()) viewGone();
  refreshAfterAction(*services);
  QPointer<WorkspaceStore> store(view->store());
  // The recorded error belonged to the replaced source. With null here, a later repair sends the
  // generic unknown-error message unless a new error has been recorded.
  store->setPluginDataEntry(kRuntimeErrorEntry, nullptr);
  co_await saveNow(*store);
  if (view) view->scheduleRebuild();
  co_return true;
}

}  // namespace

QString confinedGeneratedPluginPath(const QString& path) {
  // Canonical paths have symbolic links and ".." resolved, so a link inside the folder that points
  // elsewhere is judged by its target. A path that does not exist gives an empty string, which the
  // next test rejects.
  const QString file = QFileInfo(path).canonicalFilePath();
  const QString root = QFileInfo(generatedPluginsDirectory()).canonicalFilePath();
  if (file.isEmpty() || root.isEmpty()) return {};
  if (!QFileInfo(file).isFile() || !file.endsWith(QStringLiteral(".js"))) return {};
  // The added slash keeps sibling folders out: with root "/g/plugins", the file
  // "/g/plugins-old/a.js" shares the prefix but does not match.
  if (!file.startsWith(root + QLatin1Char('/'))) return {};
  return file;
}

Json scanEntryForFile(const Json& scan, const QString& filePath) {
  if (!scan.is_object()) return nullptr;
  const Json* list = nullptr;
  // The first key with a non-null value decides, even if that value is no array: {"files": {},
  // "plugins": [...]} gives null without looking at "plugins".
  for (const char* key : {"files", "plugins", "scannedPlugins", "items"})
    if (const Json* value = find(scan, key); value && !value->is_null()) {
      list = value;
      break;
    }
  if (!list || !list->is_array()) return nullptr;
  const std::string wanted = filePath.toStdString();
  // The leading slash forces a match on the whole file name: "/x.js" matches "/other/x.js" but not
  // "/other/my-x.js", nor the bare name "x.js".
  const std::string tail = "/" + QFileInfo(filePath).fileName().toStdString();
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    std::string path;
    for (const char* key : {"path", "filePath", "sourcePath", "pluginPath"})
      if (const Json* value = find(entry, key); value && !value->is_null()) {
        path = textForm(*value);
        break;
      }
    if (path == wanted || (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0))
      return entry;
  }
  return nullptr;
}

QCoro::Task<> reinstallRepairedPlugin(QPointer<StudioViewState> view, QString filePath) {
  if (!view || !view->store() || !view->host()) co_return;
  const Json* scan = find(view->store()->pluginData, kDirectoryScanEntry);
  // Copied out of plugin data, so the entry stays valid whatever happens to the store. Without a
  // scan it is a null value, which the object test below rejects.
  const Json entry = scan ? scanEntryForFile(*scan, filePath) : Json();
  if (!entry.is_object()) co_return;
  const bool readable = boolOf(entry, "readable").value_or(false) || !textOf(entry, "mainJs").empty();
  // What is installed is the file the user just confirmed, never another path or an inline source
  // that the scan entry (plugin data, which plugins can write) might name.
  const QString confined = confinedGeneratedPluginPath(filePath);
  if (!readable || confined.isEmpty()) co_return;
  // The user confirmed this source a moment ago: the install does not ask a second time.
  QPointer<PluginHost> host(view->host());
  const Json result = co_await pluginInstallsFor(*host).installFromPath(Json(nullptr), Json(confined.toStdString()),
                                                                       PathInstallAsk::never);
  // The install may have outlasted the view; its result is then dropped, as there are no services
  // left to dispatch it to.
  if (!view) co_return;
  co_await dispatchPluginAction(studioServicesOf(*view), result);
  if (view) view->scheduleRebuild();
}

QCoro::Task<> repairLastGeneratedPlugin(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                        std::optional<std::string> issue) {
  if (!view || !view->store()) co_return;
  // These references into the store are used only before the first suspension; by then every
  // needed field has been copied into the run.
  const Json& data = view->store()->pluginData;
  const Json* record = find(data, kLastGeneratedPluginEntry);
  if (!record || !record->is_object()) {
    showAiNotice(view, QString::fromUtf8(kNoGeneratedPluginToRepair));
    co_return;
  }
  RepairRun run;
  run.view = view;
  run.authoring = authoring;
  run.issue = std::move(issue);
  const QString path = QString::fromStdString(fieldText(*record, "path", ""));
  run.name = fieldText(*record, "name", kDefaultGeneratedPluginName);
  run.prompt = fieldText(*record, "prompt", "");
  run.placement = fieldText(*record, "placement", kDefaultPlacement);
  const Json* runtimeError = find(data, kRuntimeErrorEntry);
  run.runtimeError = runtimeError && runtimeError->is_object() ? *runtimeError : Json{{"message", kUnknownRuntimeError}};
  // Tested apart from the confinement below, which answers empty for a missing file too, so that
  // the user can be told which of the two problems it is.
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    showAiNotice(view, QString::fromUtf8(kGeneratedFileNotFound));
    co_return;
  }
  run.path = confinedGeneratedPluginPath(path);
  if (run.path.isEmpty()) {
    showAiNotice(view, QString::fromUtf8(kRepairFileOutsideFolder));
    co_return;
  }

  // Resolved only after the record and the file have passed their tests, so a repair that cannot
  // start does not get as far as needing a key.
  const QString key = co_await authoring->resolveOpenAiKey(view);
  if (!view || !view->mounted()) co_return;
  if (key.trimmed().isEmpty()) {
    showAiNotice(view, QString::fromUtf8(kRepairKeyRequired));
    co_return;
  }
  run.key = key.trimmed().toStdString();

  // Kept for the final notice, since the run is moved away below.
  const std::string name = run.name;
  std::string failure;
  bool installed = false;
  try {
    installed = co_await repairValidateReinstall(std::move(run));
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, so the error is kept as text and the
    // console entry is written after the block.
    failure = currentErrorText();
  }
  if (!failure.empty()) {
    co_await appendAiConsoleEntry(view, Json(failure), kConsoleError, kRepairFailedConsole);
    showAiNotice(view, QString::fromUtf8(kRepairFailedNotice) + QString::fromStdString(failure));
    co_return;
  }
  showAiNotice(view, installed ? QString::fromUtf8(kRepairedPluginNotice) + QString::fromStdString(name)
                               : QString::fromUtf8(kRepairNotConfirmedNotice));
}

QCoro::Task<> askIssueAndRepair(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring) {
  const std::optional<QString> issue = co_await buildRepairIssueDialog(view);
  // No answer, a blank answer and a view closed in the meantime all end here, before any repair
  // work starts.
  if (!issue || issue->trimmed().isEmpty() || !view) co_return;
  co_await repairLastGeneratedPlugin(view, std::move(authoring), issue->trimmed().toStdString());
}

QCoro::Task<> clearGeneratedPluginHistory(QPointer<StudioViewState> view) {
  if (!view || !view->store()) co_return;
  QPointer<WorkspaceStore> store(view->store());
  store->setPluginDataEntry(kGeneratedPluginsEntry, Json::array());
  // Null is not an object, so a later repair finds no record and shows the nothing-to-repair
  // notice.
  store->setPluginDataEntry(kLastGeneratedPluginEntry, nullptr);
  co_await saveNow(*store);
  if (view) refreshAfterAction(*studioServicesOf(*view));
}

}  // namespace korvane
