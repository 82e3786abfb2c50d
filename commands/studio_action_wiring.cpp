#include "commands/studio_action_wiring.h"

#include "commands/builtin_add_targets.h"
#include "commands/target_trigger.h"
#include "commands/workflow_recorder.h"
#include "core/error.h"
#include "workspace/workspace_store.h"
#include "commands/action_caller.h"
#include "commands/host_command_context.h"
#include "commands/collection_actions.h"
#include "commands/dialog_widgets.h"
#include "commands/node_actions.h"
#include "commands/plugin_data_merge.h"
#include "commands/plugin_form_dialog.h"
#include "commands/studio_file_actions.h"
#include "commands/variables_editor_dialog.h"
#include "plugins/plugin_bus.h"
#include "renderer/plugin_list_node.h"
#include "plugins/plugin_host.h"
#include "plugins/node_owners.h"
#include "plugins/plugin_records.h"
#include "plugins/rebuild_scheduler.h"
#include "workspace/collection_tree_ops.h"
#include "plugins/host_send_pipeline.h"
#include "renderer/bind_paths.h"
#include "renderer/request_tabs.h"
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

std::vector<ActionFamilyMaker>& familyMakers() {
  static std::vector<ActionFamilyMaker> makers;
  return makers;
}

// Gives a view's own services the origin of the work that opened it (a modal's content view).
void setViewOrigin(StudioViewState& view, ActionOrigin origin);

// A plugin modal's content is drawn by a studio view of its own on the opening view's store and host.
// Presses inside it run with the origin of the work that opened it: `openingOrigin` while a chain
// from a page or a replay opens a dialog (OriginDialogs), else the opening view's own.
DialogContentFactory modalContentFactory(QPointer<StudioViewState> opener,
                                         std::shared_ptr<const ActionOrigin> openingOrigin) {
  return [opener, openingOrigin](const Json& content, QWidget* parent) -> QWidget* {
    if (!opener) return QtDialogService::plainContent(content, parent);
    const ActionOrigin origin =
        openingOrigin->restricted() ? *openingOrigin : studioServicesOf(*opener)->origin;
    auto* view = new StudioView(opener->store(), opener->host(), StudioViewRole::modal, parent);
    if (origin.restricted()) setViewOrigin(view->state(), origin);
    // An action's answer gave the content: what it says about owners is not the host's record.
    Json root = content;
    dropNodeOwners(root);
    view->setRoot(std::move(root));
    return view;
  };
}

// The view's dialogs as a chain from a page or a replay opens them: the modals it shows remember
// the chain's origin. The dialogs stay the view's one stack.
class OriginDialogs final : public DialogService {
 public:
  OriginDialogs(std::shared_ptr<DialogService> dialogs, std::shared_ptr<ActionOrigin> openingOrigin,
                ActionOrigin origin)
      : dialogs_(std::move(dialogs)), openingOrigin_(std::move(openingOrigin)), origin_(origin) {}

  QCoro::Task<> showMessage(MessageDialogSetup desc) override { return dialogs_->showMessage(std::move(desc)); }
  // The content is made before the dialog first waits, so the origin is in force exactly then.
  QCoro::Task<> showPluginModal(PluginModalSetup desc) override {
    Opening opening(*openingOrigin_, origin_);
    return dialogs_->showPluginModal(std::move(desc));
  }
  QCoro::Task<> showNodeModal(NodeModalSetup desc, ModalButtonRunner runButton) override {
    Opening opening(*openingOrigin_, origin_);
    return dialogs_->showNodeModal(std::move(desc), std::move(runButton));
  }
  void closeTopDialog() override { dialogs_->closeTopDialog(); }
  void closeDialogWith(DialogHandle handle) override { dialogs_->closeDialogWith(handle); }

 private:
  class Opening {
   public:
    Opening(ActionOrigin& slot, ActionOrigin origin) : slot_(slot), before_(slot) { slot_ = origin; }
    ~Opening() { slot_ = before_; }

   private:
    ActionOrigin& slot_;
    ActionOrigin before_;
  };

  std::shared_ptr<DialogService> dialogs_;
  std::shared_ptr<ActionOrigin> openingOrigin_;
  ActionOrigin origin_;
};

// The view state as the actions see it. The store is the one the view was made with: null once it is
// destroyed, even while the view lives on.
class ViewStateAccess final : public StudioViewAccess {
 public:
  explicit ViewStateAccess(StudioViewState& view)
      : view_(&view), store_(view.store()), openingOrigin_(std::make_shared<ActionOrigin>()) {
    if (StudioView* widget = view.view())
      dialogs_ = std::make_shared<QtDialogService>(widget, modalContentFactory(view_, openingOrigin_),
                                                   modalContentFactory(view_, openingOrigin_));
  }
  // The same view for a chain of work from `origin`.
  ViewStateAccess(const ViewStateAccess& base, ActionOrigin origin)
      : view_(base.view_), store_(base.store_), openingOrigin_(base.openingOrigin_) {
    if (base.dialogs_) dialogs_ = std::make_shared<OriginDialogs>(base.dialogs_, openingOrigin_, origin);
  }

  bool mounted() const override { return view_ && view_->mounted(); }
  WorkspaceStore* store() const override { return store_; }
  std::shared_ptr<DialogService> dialogs() const override { return dialogs_; }
  void scheduleRebuild() override {
    if (view_) view_->scheduleRebuild();
  }
  void showNotice(const QString& text) override {
    if (view_) view_->showNotice(text);
  }
  RuntimeUiRegistry* runtimeUi() override { return view_ ? &view_->runtimeUiRegistry() : nullptr; }
  void setRuntimeOverride(const std::string& targetId, const Json& patch, const std::string& owner) override {
    if (view_) view_->setRuntimeOverride(targetId, patch, owner);
  }
  void setBoundValue(const std::string& path, const std::string& value) override {
    if (view_) korvane::setBoundValue(*view_, path, value);
  }
  void disposeBoundInputsWhere(const std::function<bool(const std::string&)>& predicate) override {
    if (view_) korvane::disposeBoundInputsWhere(*view_, predicate);
  }
  void focusTarget(const std::string& targetId) override {
    if (view_) korvane::focusTarget(*view_, targetId);
  }
  void setLiveInputText(const std::string& targetId, const std::string& text) override {
    if (!view_) return;
    TextController* controller = view_->inputController(targetId);
    const QString value = QString::fromStdString(text);
    if (controller && controller->text() != value) controller->setText(value);
  }
  Json liveNode(const std::string& targetId) const override {
    const Json* record = TargetRegistry::instance().record(targetId);
    return record ? *record : Json();
  }
  Json collectNodeOwners() const override { return view_ ? korvane::collectNodeOwners(*view_) : Json::object(); }

 private:
  QPointer<StudioViewState> view_;
  QPointer<WorkspaceStore> store_;
  std::shared_ptr<ActionOrigin> openingOrigin_;
  std::shared_ptr<DialogService> dialogs_;
};

QCoro::Task<> rebuildOf(QPointer<PluginHost> host) {
  if (host) co_await host->rebuildAppDefinition();
}

// The answer carries the plugin that exports the command (see action_caller.h).
QCoro::Task<Json> executeOn(QPointer<PluginHost> host, ActionOrigin origin, std::string command, Json args) {
  if (!host) throw AppException(actionNotAvailableSentence("Running commands"));
  const auto owner = host->commandRegistry().find(command);
  const std::string caller = owner != host->commandRegistry().end() ? owner->second.pluginId : std::string();
  Json result = co_await commandRouterFor(*host).withOrigin(origin).executeCommand(std::move(command), std::move(args));
  co_return withCallerPlugin(std::move(result), caller);
}

// Bus actions of the studio go to the bus of the host's router; without a host there is none.
QCoro::Task<bool> applyBusOn(QPointer<PluginHost> host, Json action) {
  if (!host || host->isDisposed()) co_return false;
  CommandRouter router = commandRouterFor(*host);
  co_await router.context().bus.applyBusAction(std::move(action), std::nullopt);
  co_return true;
}

// The plugin host the view shows (none for a view without one: commands are then not available),
// running commands for a chain of the given origin.
class PluginHostSide final : public StudioCommandHost {
 public:
  explicit PluginHostSide(StudioViewState& view, ActionOrigin origin = {})
      : view_(&view), host_(view.host()), origin_(origin) {}

  QCoro::Task<Json> executeCommand(std::string command, Json args) override {
    return executeOn(host_, origin_, std::move(command), std::move(args));
  }
  void syncManagerStore() override {
    if (view_ && host_ && view_->store()) korvane::syncManagerStore(*view_->store(), host_->store());
  }
  void scheduleAppRebuild() override {
    if (host_) host_->rebuildScheduler().scheduleAppRebuild();
  }
  QCoro::Task<> rebuildAppDefinition() override { return rebuildOf(host_); }
  std::vector<std::string> sortedPluginIds() const override {
    std::vector<std::string> ids;
    if (host_)
      for (const auto& plugin : host_->sortedPlugins()) ids.push_back(plugin->manifest.id);
    return ids;
  }
  // The view's plugin list selects the new plugin and opens its sections.
  void selectPluginAfterInstall(Json result, std::vector<std::string> newPluginIds) override {
    if (view_) korvane::selectPluginAfterInstall(*view_, result, newPluginIds);
  }
  QCoro::Task<bool> applyBusAction(Json action) override { return applyBusOn(host_, std::move(action)); }

 private:
  QPointer<StudioViewState> view_;
  QPointer<PluginHost> host_;
  ActionOrigin origin_;
};

void setViewOrigin(StudioViewState& view, ActionOrigin origin) {
  StudioServicesPtr services = studioServicesOf(view);
  services->origin = origin;
  services->host = std::make_shared<PluginHostSide>(view, origin);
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

class ViewRequests final : public StudioRequests {
 public:
  ViewRequests(StudioViewState& view, std::weak_ptr<StudioViewAccess> access)
      : view_(&view), host_(view.host()), access_(std::move(access)) {}

  void syncActiveRequestIntoTabs() override {
    if (view_) korvane::syncActiveRequestIntoTabs(*view_);
  }
  QCoro::Task<> saveActiveRequestToFirstCollection() override { return saveToFirstCollection(view_); }
  void scheduleSend() override {
    if (host_) {
      sendPipelineFor(*host_).scheduleSend();
    } else if (std::shared_ptr<StudioViewAccess> access = access_.lock()) {
      reportNotAvailable(*access, "Sending requests");
    }
  }

 private:
  QPointer<StudioViewState> view_;
  QPointer<PluginHost> host_;
  std::weak_ptr<StudioViewAccess> access_;
};

QCoro::Task<> viewNodeAction(QPointer<StudioViewState> view, StudioServicesPtr chain, Json action,
                             std::optional<DialogHandle> dialog, bool closeAfter) {
  if (!view) co_return;
  StudioServicesPtr services = chain ? chain : studioServicesOf(*view);
  co_await handleNodeAction(services, view, std::move(action), dialog, closeAfter);
}

// The node action handler of node_actions.h, on this view: with the services of the chain it serves,
// when it serves one.
class ViewNodeActions final : public NodeActionRunner {
 public:
  explicit ViewNodeActions(StudioViewState& view, std::weak_ptr<StudioServices> chain = {})
      : view_(&view), chain_(std::move(chain)) {}
  QCoro::Task<> runNodeAction(Json action, std::optional<DialogHandle> dialog, bool closeAfter) override {
    return viewNodeAction(view_, chain_.lock(), std::move(action), dialog, closeAfter);
  }

 private:
  QPointer<StudioViewState> view_;
  std::weak_ptr<StudioServices> chain_;
};

// Plugin forms, the plugin data editor and the collection actions; the rest of their families stays
// with what was there before.
struct FormDialogsOfView {
  std::shared_ptr<FormDialogs> forms;
  std::shared_ptr<VariablesEditorDialogs> editors;
};

FormDialogsOfView installFormAndCollectionFamilies(StudioViewState& view, const StudioServicesPtr& services,
                                                   const std::shared_ptr<StudioViewAccess>& access) {
  FormDialogsOfView dialogs;
  if (StudioView* widget = view.view()) {
    dialogs.forms = std::make_shared<QtFormDialogs>(widget, &view);
    dialogs.editors = std::make_shared<QtVariablesEditorDialogs>(widget);
  }
  ActionFamilies& families = services->families;
  families.files = std::make_shared<StudioFileActions>(services, dialogs.forms, dialogs.editors, families.files);
  families.collections = std::make_shared<StudioCollectionActions>(access, families.collections);
  return dialogs;
}

// The parts of a chain's copy of the view's services that act for the services they belong to: its
// commands, target triggers, node actions, forms and dialogs serve the copy, so the chain's origin
// follows them.
std::function<void(const StudioServicesPtr&)> rebinderOf(StudioViewState& view,
                                                         std::shared_ptr<ViewStateAccess> access,
                                                         FormDialogsOfView dialogs) {
  QPointer<StudioViewState> guard(&view);
  return [guard, access, dialogs](const StudioServicesPtr& copy) {
    if (!guard) return;
    auto chainAccess = std::make_shared<ViewStateAccess>(*access, copy->origin);
    copy->view = chainAccess;
    copy->host = std::make_shared<PluginHostSide>(*guard, copy->origin);
    copy->targets = std::make_shared<BuiltInTargets>(*guard, copy->requests,
                                                     std::make_shared<TargetTrigger>(*guard, copy),
                                                     recorderTargetsOf(*guard));
    if (dialogs.forms || dialogs.editors)
      copy->families.files =
          std::make_shared<StudioFileActions>(copy, dialogs.forms, dialogs.editors, copy->families.files);
    copy->nodeActions = std::make_shared<ViewNodeActions>(*guard, copy);
  };
}

StudioServicesPtr makeServices(StudioViewState& view) {
  auto services = std::make_shared<StudioServices>();
  auto access = std::make_shared<ViewStateAccess>(view);
  // The base of every family's chain: the form, collection and subsystem families wired below take
  // each family over, so the started program never reaches it; a view without them (tests) says why.
  auto unavailable = std::make_shared<UnavailableActions>(access);
  services->view = access;
  services->host = std::make_shared<PluginHostSide>(view);
  services->requests = std::make_shared<ViewRequests>(view, access);
  services->targets = std::make_shared<BuiltInTargets>(view, services->requests,
                                                       std::make_shared<TargetTrigger>(view, services),
                                                       recorderTargetsOf(view));
  services->families = UnavailableActions::families(unavailable);
  FormDialogsOfView dialogs = installFormAndCollectionFamilies(view, services, access);
  const ActionFamilyContext context{access, view.host()};
  for (const ActionFamilyMaker& maker : familyMakers()) maker(context, services->families);
  services->nodeActions = std::make_shared<ViewNodeActions>(view);
  services->rebindCopy = rebinderOf(view, access, std::move(dialogs));
  return services;
}

}  // namespace

void installActionFamilyMakers(std::vector<ActionFamilyMaker> makers) { familyMakers() = std::move(makers); }

StudioServicesPtr studioServicesOf(StudioViewState& view) {
  auto& extension = view.extension<StudioActionsExtension>();
  if (!extension.services) extension.services = makeServices(view);
  return extension.services;
}

}  // namespace korvane
