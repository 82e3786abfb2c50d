/*
 * Runs the plugin list's flows as coroutines: most ask through a dialog, hand the answer to the
 * host's install service, then show a notice or rebuild the view. View and host are held weakly
 * and can vanish during a wait, so the view is tested again after a dialog and the service is
 * fetched only then. Scan results live in the view's store under kPluginDirectoryScanKey, whose
 * lists are emptied before a scan fills them. StudioPluginListActions starts the flows detached;
 * the picker wrapper and the two dialog classes lend the same dialogs to other callers.
 */
#include "commands/plugin_list_actions.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/tasks.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/plugin_dialogs.h"
#include "commands/studio_action_wiring.h"
#include "plugins/plugin_directory_scan.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "workspace/workspace_store.h"

#include <QFileInfo>

namespace korvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

std::shared_ptr<PluginDialogs> dialogsOf(StudioViewState& view) { return pluginDialogsFor(view.view()); }

// The install service of the view's host; null once the host is gone.
PluginInstallService* installsOf(StudioViewState& view) {
  // A borrowed pointer: fetch it after a wait, not before, because the host can go while a dialog
  // is open.
  return view.host() ? &pluginInstallsFor(*view.host()) : nullptr;
}

// Applies a result, then redraws. A result that is neither object nor array, such as null, skips
// the dispatch but still gets the rebuild.
QCoro::Task<> dispatchThenRebuild(QPointer<StudioViewState> view, Json result) {
  if (!view) co_return;
  if (result.is_object() || result.is_array()) {
    StudioServicesPtr services = studioServicesOf(*view);
    co_await dispatchPluginAction(services, std::move(result));
  }
  if (view) view->scheduleRebuild();
}

}  // namespace

// A `millis` of 1234 gives the id "custom-plugin-1234", and the same value gives the same id
// again. Left unedited, transformApp returns the app it was given.
std::string newPluginTemplate(std::int64_t millis) {
  return "module.exports = {\n"
         "  manifest: {\n"
         "    id: \"custom-plugin-" + std::to_string(millis) + "\",\n"
         "    name: \"Custom Plugin\",\n"
         "    version: \"1.0.0\",\n"
         "    priority: 900,\n"
         "    permissions: [\"ui.transform\"]\n"
         "  },\n"
         "\n"
         "  transformApp: function (app, api) {\n"
         "    return app;\n"
         "  },\n"
         "\n"
         "  commands: {}\n"
         "};\n";
}

Json pluginManifestSummary(const InstalledPlugin& plugin) {
  Json summary = Json::object();
  summary["id"] = plugin.manifest.id;
  summary["name"] = plugin.manifest.name;
  summary["version"] = plugin.manifest.version;
  summary["priority"] = plugin.manifest.priority;
  summary["permissions"] = plugin.manifest.permissions;
  // The switch is kept on the installed record, not in the manifest.
  summary["enabled"] = plugin.enabled;
  return summary;
}

QCoro::Task<> showPluginManifest(QPointer<StudioViewState> view, InstalledPluginPtr plugin) {
  if (!view || !plugin) co_return;
  // The local shared pointer keeps the dialogs object alive through the wait, even if the view
  // goes.
  std::shared_ptr<PluginDialogs> dialogs = dialogsOf(*view);
  QString title = q(plugin->manifest.name);
  QString manifest = QString::fromStdString(dumpIndented(pluginManifestSummary(*plugin)));
  QString source = q(plugin->mainJs);
  co_await dialogs->showManifest(std::move(title), std::move(manifest), std::move(source));
}

QCoro::Task<> editPluginSource(QPointer<StudioViewState> view, InstalledPluginPtr plugin) {
  if (!view || !plugin) co_return;
  std::shared_ptr<PluginDialogs> dialogs = dialogsOf(*view);
  const std::string name = plugin->manifest.name;  // the name on the card, before the update
  QString title = QString::fromUtf8(kUpdateTitlePrefix) + q(name);
  QString label = QString::fromUtf8(kUpdateLabel);
  const std::optional<QString> edited = co_await dialogs->editSource(std::move(title), q(plugin->mainJs),
                                                                     std::move(label), QSize(820, 560));
  // No value means the user cancelled. An accepted but empty text is a value and still goes to the
  // install service.
  if (!edited || !view) co_return;
  PluginInstallService* installs = installsOf(*view);
  if (!installs) co_return;
  std::string failure;
  // The error is kept as text so that one place after the block reports both outcomes; an empty
  // text stands for success.
  try {
    co_await installs->updatePluginSource(plugin->manifest.id, edited->toStdString());
  } catch (...) {
    // Taken inside the handler, because the exception is no longer current once the handler ends.
    failure = currentErrorText();
  }
  // The update is not undone when the view has gone meanwhile; only the notice is dropped.
  if (!view) co_return;
  view->showNotice(failure.empty() ? q(name) + QString::fromUtf8(kUpdatedNoticeSuffix)
                                   : QString::fromUtf8(kUpdateFailedNotice) + q(failure));
}

QCoro::Task<> confirmDeletePlugin(QPointer<StudioViewState> view, InstalledPluginPtr plugin) {
  if (!view || !plugin) co_return;
  std::shared_ptr<PluginDialogs> dialogs = dialogsOf(*view);
  QString title = QString::fromUtf8(kDeletePluginTitle);
  QString text = QStringLiteral("Delete \"%1\"?").arg(q(plugin->manifest.name));
  QString label = QString::fromUtf8(kDeleteLabel);
  const bool yes = co_await dialogs->confirm(std::move(title), std::move(text), std::move(label));
  if (!yes || !view) co_return;
  // Unlike the edit and create flows, nothing is caught here: a failed delete leaves the coroutine
  // as an exception.
  if (PluginInstallService* installs = installsOf(*view)) co_await installs->deletePlugin(plugin->manifest.id);
}

QCoro::Task<> createPluginFromEditor(QPointer<StudioViewState> view) {
  if (!view) co_return;
  std::shared_ptr<PluginDialogs> dialogs = dialogsOf(*view);
  QString title = QString::fromUtf8(kCreatePluginTitle);
  // The id takes the time the editor opens, not the time of saving, and the user may change it
  // before accepting.
  QString text = q(newPluginTemplate(nowMillis()));
  QString label = QString::fromUtf8(kCreateLabel);
  const std::optional<QString> written =
      co_await dialogs->editSource(std::move(title), std::move(text), std::move(label), QSize(760, 520));
  if (!written || !view) co_return;
  PluginInstallService* installs = installsOf(*view);
  if (!installs) co_return;
  std::string failure;
  try {
    co_await installs->installSource(written->toStdString());
  } catch (...) {
    failure = currentErrorText();
  }
  if (!view) co_return;
  view->showNotice(failure.empty() ? QString::fromUtf8(kPluginCreatedNotice)
                                   : QString::fromUtf8(kCreateFailedNotice) + q(failure));
}

QCoro::Task<> installScannedPlugin(QPointer<StudioViewState> view, Json payload) {
  if (!view) co_return;
  PluginInstallService* installs = installsOf(*view);
  if (!installs) co_return;
  // A payload without a path passes null on to the install service.
  Json path = payload.contains("path") ? payload["path"] : Json(nullptr);
  // The user pressed Install on this row. The rows live in plugin data, which plugins write: what is
  // installed is the file read from disk now, from a directory the user picked, never a source a row
  // carries; the install asks before it replaces a plugin.
  Json result = co_await installs->installFromPath(Json(nullptr), std::move(path), PathInstallAsk::beforeReplacing);
  co_await dispatchThenRebuild(view, std::move(result));
}

QCoro::Task<> autoScanPluginDirectory(QPointer<StudioViewState> view, Json entry, std::string directory) {
  if (!view || !view->store()) co_return;
  Json marked = entry.is_object() ? entry : Json::object();
  marked["autoScannedAt"] = "queued";
  for (const char* key : {"files", "plugins", "scannedPlugins", "items"}) marked[key] = Json::array();
  // Stored before the test below, so an entry whose directory is not listed again still ends up
  // marked and with empty lists, and no rebuild follows.
  view->store()->pluginData[kPluginDirectoryScanKey] = marked;
  PluginInstallService* installs = installsOf(*view);
  // Only a directory the user picked is listed again; one that plugin data names alone is not.
  if (!installs || !installs->isUserPickedDirectory(q(directory))) co_return;
  Json result = co_await installs->scanDirectoryForPlugins(Json(directory));
  co_await dispatchThenRebuild(view, std::move(result));
}

QCoro::Task<> pickAndScanPluginDirectory(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host) {
  if (!view || !view->mounted()) co_return;
  std::shared_ptr<PluginDialogs> dialogs = pluginDialogsFor(nullptr);
  const std::optional<QString> picked = co_await dialogs->pickDirectory();
  // View, store and host can all change while the dialog is open, so they are tested after it. A
  // path of blanks counts as cancelled, and " /tools/plugins " becomes "/tools/plugins" below.
  if (!view->mounted() || !picked || picked->trimmed().isEmpty() || !view->store() || !host) co_return;
  const std::string directory = picked->trimmed().toStdString();
  Json reset = Json::object();
  reset["directory"] = directory;
  for (const char* key : {"files", "plugins", "scannedPlugins", "items"}) reset[key] = Json::array();
  reset["autoScannedAt"] = nullptr;
  reset["clearedAt"] = isoLocal(now());
  // Written before the scan so that the former directory's rows are gone while it runs, and the
  // result has a fresh entry to merge into.
  view->store()->pluginData[kPluginDirectoryScanKey] = reset;
  const Json result = co_await pluginInstallsFor(*host).scanPickedDirectory(Json(directory));
  if (!view->mounted() || !view->store()) co_return;
  // Two kinds of result are handled: new data, stored under the scan key unless the result names
  // another, and a message. Others are ignored, though the rebuild below still runs.
  if (textOf(result, "__action") == "setPluginData") {
    // Merged one level into the reset entry, as the plugin action dispatcher merges it.
    const std::string key = textOf(result, "key", kPluginDirectoryScanKey);
    view->store()->setPluginDataEntry(key, result.contains("value") ? result["value"] : Json::object());
  } else if (textOf(result, "__action") == "showMessage") {
    if (std::shared_ptr<DialogService> messages = view->dialogs()) {
      MessageDialogSetup setup = messageDialogSetup(result);
      co_await messages->showMessage(std::move(setup));
    }
  }
  if (view->mounted()) view->scheduleRebuild();
}

namespace {

// The files family with the plugin directory picker served here; its other entries stay with the
// family it wraps.
class PluginDirectoryPickerFiles final : public FileActions {
 public:
  PluginDirectoryPickerFiles(std::shared_ptr<FileActions> wrapped, std::shared_ptr<StudioViewAccess> view,
                             QPointer<PluginHost> host)
      : wrapped_(std::move(wrapped)), view_(std::move(view)), host_(std::move(host)) {}
  QCoro::Task<> saveFile(Json action) override { return wrapped_->saveFile(std::move(action)); }
  QCoro::Task<> showForm(Json action) override { return wrapped_->showForm(std::move(action)); }
  QCoro::Task<> editPluginData(Json action) override { return wrapped_->editPluginData(std::move(action)); }
  // The action's own fields are ignored; the directory comes from the user's choice.
  QCoro::Task<> scanDirectoryPicker(Json) override { return pickAndScanPluginDirectory(view_, host_); }

 private:
  std::shared_ptr<FileActions> wrapped_;
  std::shared_ptr<StudioViewAccess> view_;
  QPointer<PluginHost> host_;
};

}  // namespace

ActionFamilyMaker pluginDirectoryPickerMaker() {
  return [](const ActionFamilyContext& context, ActionFamilies& families) {
    // The files family must be set before this maker runs: with none there is nothing to wrap and
    // the picker is not served. Running it twice would nest one wrapper in another.
    if (families.files) families.files = std::make_shared<PluginDirectoryPickerFiles>(families.files, context.view, context.host);
  };
}

// The korvane:: prefix is needed, as the bare name would find this member instead of the
// coroutine. The weak pointer is there because the flow is started, not awaited, and can outlast
// the view.
void StudioPluginListActions::createPluginFromEditor(StudioViewState& view) {
  startDetached(korvane::createPluginFromEditor(QPointer<StudioViewState>(&view)), QStringLiteral("create plugin"));
}

void StudioPluginListActions::showPluginManifest(StudioViewState& view, InstalledPluginPtr plugin) {
  startDetached(korvane::showPluginManifest(QPointer<StudioViewState>(&view), std::move(plugin)),
                QStringLiteral("view plugin"));
}

void StudioPluginListActions::editPluginSource(StudioViewState& view, InstalledPluginPtr plugin) {
  startDetached(korvane::editPluginSource(QPointer<StudioViewState>(&view), std::move(plugin)),
                QStringLiteral("edit plugin"));
}

void StudioPluginListActions::confirmDeletePlugin(StudioViewState& view, InstalledPluginPtr plugin) {
  startDetached(korvane::confirmDeletePlugin(QPointer<StudioViewState>(&view), std::move(plugin)),
                QStringLiteral("delete plugin"));
}

void StudioPluginListActions::installScannedPlugin(StudioViewState& view, Json payload) {
  startDetached(korvane::installScannedPlugin(QPointer<StudioViewState>(&view), std::move(payload)),
                QStringLiteral("install scanned plugin"));
}

void StudioPluginListActions::autoScanPluginDirectory(StudioViewState& view, Json entry, std::string directory) {
  startDetached(korvane::autoScanPluginDirectory(QPointer<StudioViewState>(&view), std::move(entry), std::move(directory)),
                QStringLiteral("plugin directory rescan"));
}

// No view is at hand here, so null is passed in its place. The answer is true only when the dialog
// was confirmed.
QCoro::Task<bool> DialogInstallConsent::confirmInstall(QString title, QString message) {
  std::shared_ptr<PluginDialogs> dialogs = pluginDialogsFor(nullptr);
  QString label = QString::fromUtf8(kInstallLabel);
  const bool yes = co_await dialogs->confirm(std::move(title), std::move(message), std::move(label));
  co_return yes;
}

QCoro::Task<QStringList> DialogPluginFilePicker::pickPluginFiles() {
  std::shared_ptr<PluginDialogs> dialogs = pluginDialogsFor(nullptr);
  QStringList files = co_await dialogs->pickPluginFiles();
  co_return files;
}

// Both objects have no fields and look up the dialogs on each call, so wiring needs the host but
// no view.
void wirePluginInstallDialogs(PluginHost& host) {
  PluginInstallService& installs = pluginInstallsFor(host);
  installs.setConsent(std::make_shared<DialogInstallConsent>());
  installs.setFilePicker(std::make_shared<DialogPluginFilePicker>());
}

}  // namespace korvane
