#include "commands/studio_action_wiring.h"

#include "core/error.h"
#include "workspace/workspace_store.h"
#include "commands/host_command_context.h"
#include "commands/dialog_widgets.h"
#include "commands/plugin_data_merge.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "plugins/rebuild_scheduler.h"
#include "workspace/collection_tree_ops.h"
#include "plugins/host_send_pipeline.h"
#include "renderer/runtime_layer.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_registry.h"

#include <QPointer>

#include <vector>

namespace korvane {

namespace {

struct StudioActionsExtension {
  StudioServicesPtr services;
};

std::vector<StudioServicesHook>& hooks() {
  static std::vector<StudioServicesHook> list;
  return list;
}

// A plugin modal's content is drawn by a studio view of its own on the opening view's store and host.
DialogContentFactory modalContentFactory(QPointer<StudioViewState> opener) {
  return [opener](const Json& content, QWidget* parent) -> QWidget* {
    if (!opener) return QtDialogService::plainContent(content, parent);
    auto* view = new StudioView(opener->store(), opener->host(), StudioViewRole::modal, parent);
    view->setRoot(content);
    return view;
  };
}

QCoro::Task<> saveToFirstCollection(QPointer<StudioViewState> view) {
  if (!view || !view->store()) co_return;
  const bool saved = view->store()->activeRequest != nullptr;
  const std::string notice = saveActiveRequestToFirstCollection(*view->store());
  if (!view) co_return;
  if (saved) {
    if (PluginHost* host = view->host(); host && !host->isDisposed()) host->rebuildScheduler().scheduleAppRebuild();
    view->scheduleRebuild();
  }
  view->showNotice(QString::fromStdString(notice));
}

void fillFromView(StudioViewState& view, StudioServices& s) {
  QPointer<StudioViewState> v(&view);
  s.mounted = [v] { return v && v->mounted(); };
  s.store = view.store();
  if (StudioView* widget = view.view())
    s.dialogs = std::make_shared<QtDialogService>(widget, modalContentFactory(v), modalContentFactory(v));
  s.scheduleRebuild = [v] {
    if (v) v->scheduleRebuild();
  };
  s.showNotice = [v](const QString& text) {
    if (v) v->showNotice(text);
  };
  s.runtimeUi = [v]() -> RuntimeUiRegistry* { return v ? &v->runtimeUiRegistry() : nullptr; };
  s.disposeBoundInputsWhere = [v](const std::function<bool(const std::string&)>& predicate) {
    if (v) disposeBoundInputsWhere(*v, predicate);
  };
  s.focusTarget = [v](std::string id) {
    if (v) focusTarget(*v, id);
  };
  s.setLiveInputText = [v](std::string id, std::string text) {
    if (!v) return;
    TextController* controller = v->inputController(id);
    const QString value = QString::fromStdString(text);
    if (controller && controller->text() != value) controller->setText(value);
  };
  s.liveNode = [](std::string id) {
    const Json* record = TargetRegistry::instance().record(id);
    return record ? *record : Json();
  };
  s.collectNodeOwners = [v] { return v ? collectNodeOwners(*v) : Json::object(); };
  s.saveActiveRequestToFirstCollection = [v]() -> QCoro::Task<> { return saveToFirstCollection(v); };
}

QCoro::Task<> rebuildOf(QPointer<PluginHost> host) {
  if (host) co_await host->rebuildAppDefinition();
}

QCoro::Task<Json> executeOn(QPointer<PluginHost> host, std::string command, Json args) {
  if (!host) throw AppException(actionNotAvailableSentence("Running commands"));
  co_return co_await commandRouterFor(*host).executeCommand(std::move(command), std::move(args));
}

void fillFromHost(StudioViewState& view, StudioServices& s) {
  PluginHost* host = view.host();
  if (!host) return;
  QPointer<PluginHost> h(host);
  QPointer<StudioViewState> v(&view);
  s.syncManagerStore = [v, h] {
    if (v && h && v->store()) syncManagerStore(*v->store(), h->store());
  };
  s.scheduleAppRebuild = [h] {
    if (h) h->rebuildScheduler().scheduleAppRebuild();
  };
  s.rebuildAppDefinition = [h] { return rebuildOf(h); };
  s.executeCommand = [h](std::string command, Json args) { return executeOn(h, std::move(command), std::move(args)); };
  s.scheduleSend = [h] {
    if (h) sendPipelineFor(*h).scheduleSend();
  };
  s.sortedPluginIds = [h] {
    std::vector<std::string> ids;
    if (h)
      for (const auto& plugin : h->sortedPlugins()) ids.push_back(plugin->manifest.id);
    return ids;
  };
}

}  // namespace

StudioServicesPtr studioServicesOf(StudioViewState& view) {
  auto& extension = view.extension<StudioActionsExtension>();
  if (!extension.services) {
    extension.services = std::make_shared<StudioServices>();
    fillFromView(view, *extension.services);
    fillFromHost(view, *extension.services);
    for (const auto& hook : hooks()) hook(view, *extension.services);
  }
  return extension.services;
}

void addStudioServicesHook(StudioServicesHook hook) { hooks().push_back(std::move(hook)); }

}  // namespace korvane
