/*
 * Lets a real command router run against one object that plays all the subsystems around it.
 * context() hands the same object out under each interface, so requests to different subsystems
 * land in one `calls` list in the order they were made. A test fills the public fields, runs a
 * command through routerOver() and then reads `calls`, the counters and the real workspace store.
 * Some fakes also change state, such as the plugin list or the stored response, because the
 * commands that follow depend on it.
 */
#pragma once
// Every subsystem a command reaches, faked in one object: it records what the router asked of them
// and answers from fields the test sets. Plugin scripts run in the real JavaScript engine.

#include "commands/command_context.h"
#include "commands/command_router.h"
#include "commands/target_query.h"
#include "core/text_file_picker.h"
#include "plugins/app_rebuilds.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_bus.h"
#include "plugins/plugin_catalog.h"
#include "plugins/plugin_installs.h"
#include "plugins/script_runner.h"
#include "requests/request_sender.h"
#include "workspace/collection_editing.h"
#include "workspace/workspace_saving.h"
#include "workspace/workspace_store.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace korvane::test {

// The fields are public and meant to be set directly. Most methods only add a line with their name
// and arguments to `calls`; the exceptions are queries, the script engine and the command
// counters.
class FakeCommandSubsystems : public PluginCatalog,
                              public AppRebuilds,
                              public ScriptRunner,
                              public WorkspaceSaving,
                              public CollectionEditing,
                              public RequestSender,
                              public PluginInstalls,
                              public TargetQuery,
                              public PluginBus,
                              public TextFilePicker {
 public:
  // The context over all of the fakes.
  CommandContext context() {
    // The context refers back to this object, so it must not outlive it. routerOver() ties the two
    // together.
    return CommandContext{store_, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this};
  }

  std::optional<CommandRegistryEntry> commandEntry(const std::string& id) const override {
    // `registry` maps a command id to its plugin. An id that is not in it answers nullopt, which
    // is how a test presents an unknown command.
    auto it = registry.find(id);
    if (it == registry.end()) return std::nullopt;
    return CommandRegistryEntry{id, it->second};
  }
  std::vector<CommandPluginInfo> installedPluginInfos() const override { return plugins; }
  std::vector<std::string> builtInIds() const override { return builtIns; }
  QCoro::Task<> refreshCriticalPlugins() override {
    calls << "refreshCriticalPlugins";
    // Models plugins that turn up only after a refresh. The waiting list is emptied afterwards, so
    // with one waiting plugin the first refresh adds it and a second adds nothing.
    for (auto& p : pluginsAfterRefresh) plugins.push_back(p);
    pluginsAfterRefresh.clear();
    co_return;
  }

  QCoro::Task<> togglePluginEnabled(std::string id) override {
    calls << QString::fromStdString("togglePluginEnabled:" + id);
    // Flips the real entry, so a later installedPluginInfos() shows the new state. An unknown id
    // is recorded and changes nothing.
    for (auto& p : plugins)
      if (p.id == id) p.enabled = !p.enabled;
    co_return;
  }
  QCoro::Task<std::string> installPluginSource(std::string source, std::optional<PluginAsker> asker) override {
    // The asker is part of the text only when there is one: "installPluginSource:abc" for plugin
    // abc, plain "installPluginSource" otherwise.
    calls << QString::fromStdString("installPluginSource" + (asker ? ":" + asker->id : std::string()));
    installedSource = source;
    co_return std::string("generated-plugin");
  }
  QCoro::Task<Json> installPluginFromPath(Json mainJs, Json path, std::optional<PluginAsker> = std::nullopt) override {
    // Both values are written as compact JSON, so a test can tell null from text. The asker is not
    // recorded here.
    calls << QString::fromStdString("installPluginFromPath:" + dumpCompact(mainJs) + "," + dumpCompact(path));
    co_return Json{{"__action", "showMessage"}, {"title", "Install Plugin"}};
  }
  QCoro::Task<> installPluginFromPickedFiles() override {
    calls << "installPluginFromPickedFiles";
    co_return;
  }
  QCoro::Task<Json> scanDirectoryForPlugins(Json dir) override {
    calls << QString::fromStdString("scanDirectoryForPlugins:" + dumpCompact(dir));
    co_return Json{{"__action", "setPluginData"}, {"key", "pluginDirectoryScan"}};
  }
  QCoro::Task<> applyStarterMode(std::string mode) override {
    calls << QString::fromStdString("applyStarterMode:" + mode);
    co_return;
  }

  QCoro::Task<> rebuildAppDefinition() override {
    calls << "rebuildAppDefinition";
    co_return;
  }
  void scheduleAppRebuild() override { calls << "scheduleAppRebuild"; }
  void schedulePluginRefresh(const std::string& id) override {
    calls << QString::fromStdString("schedulePluginRefresh:" + id);
  }
  // These two leave no line in `calls`. They only move `inFlight`, which returns to 0 when each
  // started command has also been reported finished.
  void noteCommandStarted() override { ++inFlight; }
  void noteCommandFinished() override { --inFlight; }

  // Plugin scripts run in the real engine: a fresh context in a test environment, else the worker.
  bool isTestEnvironment() const override { return korvane::isTestEnvironment(); }
  QCoro::Task<> ensurePluginModuleCached(QString key, QString source) override {
    return korvane::ensurePluginModuleCached(std::move(key), std::move(source));
  }
  QCoro::Task<QString> evaluateScript(QString script, QString url) override {
    // Counted before the script runs, so an evaluation that throws is included. The hook comes
    // next and lets a test change state just before the script is evaluated.
    ++evaluations;
    if (beforeEvaluation) beforeEvaluation();
    co_return co_await korvane::evaluateScript(std::move(script), std::move(url));
  }

  void scheduleSave() override { calls << "scheduleSave"; }
  QCoro::Task<> saveNow() override {
    calls << "saveNow";
    co_return;
  }
  void addRequestToActiveCollection() override { calls << "addRequestToActiveCollection"; }
  void addDefaultCollection() override { calls << "addDefaultCollection"; }
  void addCollectionFromJson(Json collection) override {
    calls << QString::fromStdString("addCollectionFromJson:" + dumpCompact(collection));
  }
  void scheduleSend() override { calls << "scheduleSend"; }
  QCoro::Task<> sendActiveRequest() override {
    calls << "sendActiveRequest";
    // The prepared response is in the store before the task completes, so whatever awaits the send
    // can read it.
    store_.response = responseAfterSend;
    co_return;
  }
  QCoro::Task<std::optional<ResponseRecord>> sendRequestById(std::string id) override {
    calls << QString::fromStdString("sendRequestById:" + id);
    // Gives no response for any id; only the request itself can be checked.
    co_return std::nullopt;
  }
  QCoro::Task<Json> queryUiTarget(std::string query) override {
    calls << QString::fromStdString("queryUiTarget:" + query);
    co_return Json{{"__action", "showMessage"}, {"title", "Plugin UI Target"}};
  }
  Json buildBusState() const override { return bus; }
  QCoro::Task<Json> applyBusAction(Json action, std::optional<std::string> pluginId) override {
    // An action without a plugin is recorded as "none". The bus itself is not changed: the answer
    // is a copy of whatever `bus` holds.
    calls << QString::fromStdString("applyBusAction:" + dumpCompact(action) + "," + pluginId.value_or("none"));
    co_return Json(bus);  // QCoro moves from an lvalue given to co_return
  }
  QCoro::Task<std::optional<PickedTextFile>> pickTextFile() override {
    calls << "pickTextFile";
    // Returns a copy, so the same file can be picked repeatedly. Left unset, it acts as a picker
    // that was closed without a choice.
    co_return std::optional<PickedTextFile>(pickedFile);
  }

  // A real store, not a fake, so commands that edit the workspace can be checked by their effect.
  WorkspaceStore store_;
  QStringList calls;
  std::map<std::string, std::string> registry;  // command id -> plugin id
  std::vector<CommandPluginInfo> plugins;
  std::vector<CommandPluginInfo> pluginsAfterRefresh;
  std::vector<std::string> builtIns;
  std::string installedSource;
  ResponseRecord responseAfterSend;
  Json bus = Json{{"variables", Json::object()}, {"channels", Json::object()}, {"trace", Json::array()}};
  std::optional<PickedTextFile> pickedFile;
  std::function<void()> beforeEvaluation;
  int evaluations = 0;
  int inFlight = 0;
};

// A router over the fakes; it keeps them alive.
inline CommandRouter routerOver(std::shared_ptr<FakeCommandSubsystems> fakes) {
  // Keeps the fakes and the context that refers to them in one allocation. The context is declared
  // second, so it is destroyed first.
  struct Held {
    std::shared_ptr<FakeCommandSubsystems> fakes;
    CommandContext context;
  };
  auto held = std::make_shared<Held>(Held{fakes, fakes->context()});
  // The aliasing constructor points at the context but shares ownership of the whole Held. As long
  // as the router keeps this pointer, the fakes stay alive too.
  return CommandRouter(std::shared_ptr<const CommandContext>(held, &held->context));
}

}  // namespace korvane::test
