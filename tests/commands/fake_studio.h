/*
 * Gives the action dispatchers a full StudioServices without a window or plugins. FakeStudio
 * builds a view, a host, requests, targets and action families, and each of them writes outgoing
 * calls as short text into one shared list, or passes them on to the real registry. A test sets
 * fields or lambdas, dispatches through `services`, and then checks the list by prefix along with
 * the registry and store. The inner classes and lambdas keep a reference to the studio, so it has
 * to stay in place while they are in use. The dialogs, targets and view wrapper can also be used
 * with the services of a real view.
 */
#pragma once
// A studio for the action dispatcher tests: a real workspace store and runtime UI registry, a
// dialog service that records what it shows, a command router made of a table of lambdas, and fakes
// of the targets and action families that fall back to the stand-in of unbuilt subsystems. Every
// call the dispatchers make outward is recorded in order.

#include "core/error.h"
#include "core/shared_result.h"
#include "workspace/workspace_store.h"
#include "commands/message_dialogs.h"
#include "commands/studio_services.h"
#include "commands/unavailable_actions.h"
#include "renderer/runtime_ui_registry.h"
#include "support/temp_support_dir.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test {

// Records every dialog; a show completes at once unless `holdOpen`, then it waits for release().
class RecordingDialogs : public DialogService {
 public:
  // Which fields are filled depends on the kind: a message has `message` and a null `content`,
  // while both modals have `content` and an empty `message`.
  struct Shown {
    std::string kind;  // "message", "pluginModal", "nodeModal"
    std::string title;
    std::string message;
    Json content;
  };
  std::vector<Shown> shown;
  bool holdOpen = false;
  // Counts only dialogs held open; one that completes at once never appears here.
  int open = 0;
  int closeTopCalls = 0;
  std::vector<DialogHandle> closedHandles;

  QCoro::Task<> showMessage(MessageDialogSetup desc) override {
    // Recorded before waiting, so a dialog can be checked in `shown` while it is still open. The
    // modals below do the same.
    shown.push_back({"message", desc.title, desc.message, Json()});
    co_await hold();
  }
  QCoro::Task<> showPluginModal(PluginModalSetup desc) override {
    shown.push_back({"pluginModal", desc.title, "", desc.content});
    co_await hold();
  }
  // The button runner is dropped, so buttons of a recorded modal cannot be pressed. Its children
  // are stored as the content.
  QCoro::Task<> showNodeModal(NodeModalSetup desc, ModalButtonRunner) override {
    shown.push_back({"nodeModal", desc.title, "", desc.children});
    co_await hold();
  }
  // Closing is only noted, here and in closeDialogWith(). Neither ends a dialog that is held open;
  // release() does that.
  void closeTopDialog() override { ++closeTopCalls; }
  void closeDialogWith(DialogHandle handle) override { closedHandles.push_back(handle); }
  // Closes every dialog held open.
  void release() {
    // The new gate is in place before the old one completes. A dialog opened by code that resumes
    // during complete() therefore waits on the new gate, instead of passing through one that is
    // already finished.
    std::exchange(gate_, std::make_shared<SharedResult<>>())->complete();
  }

 private:
  QCoro::Task<> hold() {
    // `holdOpen` is read when the dialog is shown, so clearing it later does not free dialogs that
    // are already waiting.
    if (!holdOpen) co_return;
    ++open;
    co_await SharedResult<>::wait(gate_);
    --open;
  }
  // Shared by every dialog waiting at the moment, which is why one release() frees them together.
  std::shared_ptr<SharedResult<>> gate_ = std::make_shared<SharedResult<>>();
};

// Every family of subsystem actions: an entry with a handler in `handlers` runs it, any other
// answers through the stand-in like a studio whose subsystem is not built yet.
class FakeActionFamilies final : public FileActions,
                                 public CollectionActions,
                                 public PlatformActions,
                                 public BluetoothActions,
                                 public McpActions,
                                 public MediaActions {
 public:
  using Handler = std::function<QCoro::Task<>(Json action)>;
  // The fallback is shared with FakeTargets in a FakeStudio, so unhandled actions of both answer
  // through the same view.
  explicit FakeActionFamilies(std::shared_ptr<UnavailableActions> unavailable) : unavailable_(std::move(unavailable)) {}

  // Keyed by action entry. A handler written as a coroutine lambda keeps its captures in this map,
  // so it must not be replaced or erased while a call to it is suspended.
  std::map<ActionEntry, Handler> handlers;
  // Has its own slot because this prompt receives a view and not a Json action, so it does not fit
  // the Handler type.
  std::function<QCoro::Task<>(QPointer<StudioViewState> view)> newCollectionPrompt;

  // `self` has to be the shared pointer that owns this object. One object fills every family, and
  // each slot shares its ownership.
  ActionFamilies families(const std::shared_ptr<FakeActionFamilies>& self) const {
    return ActionFamilies{self, self, self, self, self, self};
  }

  // This and the similar methods below translate an interface call back into its entry, so that
  // run() can look for a handler in one place.
  QCoro::Task<> saveFile(Json a) override { return run(ActionEntry::saveFile, std::move(a)); }
  QCoro::Task<> showForm(Json a) override { return run(ActionEntry::showForm, std::move(a)); }
  QCoro::Task<> editPluginData(Json a) override { return run(ActionEntry::editPluginData, std::move(a)); }
  QCoro::Task<> scanDirectoryPicker(Json a) override { return run(ActionEntry::scanDirectoryPicker, std::move(a)); }
  QCoro::Task<> runCollectionAction(Json a) override { return run(ActionEntry::collectionAction, std::move(a)); }
  QCoro::Task<> promptNewCollection(QPointer<StudioViewState> v) override {
    return newCollectionPrompt ? newCollectionPrompt(v) : unavailable_->promptNewCollection(v);
  }
  // No lambda exists for this prompt; it always goes to UnavailableActions.
  QCoro::Task<> promptSaveToCollection(QPointer<StudioViewState> v) override {
    return unavailable_->promptSaveToCollection(v);
  }
  QCoro::Task<> runPlatformAction(Json a) override { return run(ActionEntry::platform, std::move(a)); }
  QCoro::Task<> runBluetoothAction(Json a) override { return run(ActionEntry::bluetooth, std::move(a)); }
  QCoro::Task<> runMcpAction(Json a) override { return run(ActionEntry::mcp, std::move(a)); }
  QCoro::Task<> requestMicrophone(Json a) override { return run(ActionEntry::requestMicrophone, std::move(a)); }
  QCoro::Task<> requestCamera(Json a) override { return run(ActionEntry::requestCamera, std::move(a)); }
  QCoro::Task<> startAudioRecording(Json a) override { return run(ActionEntry::startAudioRecording, std::move(a)); }
  QCoro::Task<> stopAudioRecording(Json a) override { return run(ActionEntry::stopAudioRecording, std::move(a)); }
  // The entry names differ from the method names for the two voice methods, so handlers must be
  // set under `nativeVoiceStart` and `nativeVoiceStopAndTranscribe`.
  QCoro::Task<> startVoiceRecording(Json a) override { return run(ActionEntry::nativeVoiceStart, std::move(a)); }
  QCoro::Task<> stopVoiceAndTranscribe(Json a) override {
    return run(ActionEntry::nativeVoiceStopAndTranscribe, std::move(a));
  }
  QCoro::Task<> transcribeAudio(Json a) override { return run(ActionEntry::transcribeAudio, std::move(a)); }

 private:
  // Not a coroutine itself: it returns the task of the handler or of the fallback, and the caller
  // awaits that directly.
  QCoro::Task<> run(ActionEntry entry, Json action) {
    auto it = handlers.find(entry);
    // Also checks that the function is not empty, since reading handlers[entry] in a test creates
    // an empty one. Such an entry takes the fallback instead of throwing.
    if (it != handlers.end() && it->second) return it->second(std::move(action));
    return runActionEntry(UnavailableActions::families(unavailable_), entry, std::move(action));
  }
  std::shared_ptr<UnavailableActions> unavailable_;
};

// Targets and recorder from lambdas; the recorder's ends answer through the stand-in until set.
class FakeTargets final : public StudioTargets {
 public:
  explicit FakeTargets(std::shared_ptr<UnavailableActions> unavailable) : unavailable_(std::move(unavailable)) {}

  // In a FakeStudio the first three are already set to lambdas that write to `calls`; assigning
  // another one ends that recording. The two recording callbacks start empty.
  std::function<QCoro::Task<>(std::string id)> triggerTarget;
  std::function<QCoro::Task<bool>(std::string id)> builtInTarget;
  std::function<void(std::string kind, Json values)> record;
  std::function<void()> startRecordingWith;
  std::function<QCoro::Task<>()> stopRecordingWith;

  QCoro::Task<> triggerTargetById(std::string id) override {
    // The fallback is chosen at each call, so a test may set or clear the lambda between two
    // dispatches.
    return triggerTarget ? triggerTarget(std::move(id)) : unavailable_->triggerTargetById(std::move(id));
  }
  QCoro::Task<bool> triggerBuiltInTarget(std::string id) override {
    return builtInTarget ? builtInTarget(std::move(id)) : unavailable_->triggerBuiltInTarget(std::move(id));
  }
  void recordInteraction(std::string kind, Json values) override {
    // Unlike the other methods this one has no fallback: without a lambda the interaction is
    // silently dropped.
    if (record) record(std::move(kind), std::move(values));
  }
  void startRecording() override {
    if (startRecordingWith)
      startRecordingWith();
    else
      unavailable_->startRecording();
  }
  QCoro::Task<> stopRecordingWithPrompt() override {
    return stopRecordingWith ? stopRecordingWith() : unavailable_->stopRecordingWithPrompt();
  }

 private:
  std::shared_ptr<UnavailableActions> unavailable_;
};

// Gives services (a real view's, say) fake targets that fall back to the stand-in; answers them.
inline std::shared_ptr<FakeTargets> installFakeTargets(const StudioServicesPtr& services) {
  // The fallback is built over the current view, so `services->view` must be set before this is
  // called.
  auto targets = std::make_shared<FakeTargets>(std::make_shared<UnavailableActions>(services->view));
  // Replaces the targets the services had. The returned pointer is the same object, so lambdas set
  // on it afterwards take effect.
  services->targets = targets;
  return targets;
}

// A real view as the actions see it, with the dialogs of a test in place of its own.
class ViewWithDialogs final : public StudioViewAccess {
 public:
  // Everything except dialogs() is forwarded to the wrapped view, so the registry, the inputs and
  // the store stay the real ones.
  ViewWithDialogs(std::shared_ptr<StudioViewAccess> view, std::shared_ptr<DialogService> dialogs)
      : view_(std::move(view)), dialogs_(std::move(dialogs)) {}
  bool mounted() const override { return view_->mounted(); }
  WorkspaceStore* store() const override { return view_->store(); }
  std::shared_ptr<DialogService> dialogs() const override { return dialogs_; }
  void scheduleRebuild() override { view_->scheduleRebuild(); }
  void showNotice(const QString& text) override { view_->showNotice(text); }
  RuntimeUiRegistry* runtimeUi() override { return view_->runtimeUi(); }
  void setRuntimeOverride(const std::string& id, const Json& patch, const std::string& owner) override {
    view_->setRuntimeOverride(id, patch, owner);
  }
  void setBoundValue(const std::string& path, const std::string& value) override { view_->setBoundValue(path, value); }
  void disposeBoundInputsWhere(const std::function<bool(const std::string&)>& predicate) override {
    view_->disposeBoundInputsWhere(predicate);
  }
  void focusTarget(const std::string& id) override { view_->focusTarget(id); }
  void setLiveInputText(const std::string& id, const std::string& text) override { view_->setLiveInputText(id, text); }
  Json liveNode(const std::string& id) const override { return view_->liveNode(id); }
  Json collectNodeOwners() const override { return view_->collectNodeOwners(); }

 private:
  std::shared_ptr<StudioViewAccess> view_;
  std::shared_ptr<DialogService> dialogs_;
};

// A node action handler from a lambda.
class LambdaNodeActions final : public NodeActionRunner {
 public:
  using Run = std::function<QCoro::Task<>(Json action, std::optional<DialogHandle> dialog, bool closeAfter)>;
  explicit LambdaNodeActions(Run run) : run_(std::move(run)) {}
  QCoro::Task<> runNodeAction(Json action, std::optional<DialogHandle> dialog, bool closeAfter) override {
    // Calls the lambda without a check. An empty one would throw std::bad_function_call, so it
    // must be given a real function.
    return run_(std::move(action), dialog, closeAfter);
  }

 private:
  Run run_;
};

// The order of the members matters: the view is built from `dialogs`, the fallback from the view,
// and the targets and families from the fallback. Each must be declared after what it uses. Do not
// copy or move a FakeStudio, because its parts hold its address.
struct FakeStudio {
  using Command = std::function<Json(const Json& args)>;

  TempSupportDir supportDir;  // saves go here
  WorkspaceStore store;
  int registryChanges = 0;
  // A real registry. Its change callback only counts, where a real view would rebuild, so tests
  // can see that a change was announced.
  RuntimeUiRegistry registry{[this] { ++registryChanges; }};
  std::map<std::string, int> accordionRevisions;  // raised by overrides holding `expanded`
  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
  // Answers by command name. What a lambda returns is what executeCommand() gives back, and the
  // dispatcher may run it as a further action.
  std::map<std::string, Command> commands;
  // Set to false to make the view report itself as gone without destroying anything.
  bool mounted = true;

  // What went out, in order: "run <command> <args>", "trigger <id>", "bind <path>=<value>",
  // "focus <id>", "record <kind> <values>", "sync", "send", "appRebuild", "rebuild", "rebuildApp",
  // "notice <text>", "dispose", "liveText <id>=<text>", "bus <action>", "builtIn <id>", "tabs",
  // "saveToCollection".
  std::vector<std::string> calls;
  // Raised by the real store's listener, so it counts store notifications and not registry
  // changes.
  int notifications = 0;
  Json liveNodes = Json::object();
  Json nodeOwners = Json::object();

  class View final : public StudioViewAccess {
   public:
    // Copies the `dialogs` pointer at construction. Assigning a new one to the studio later does
    // not reach the view; change `dialogService` instead.
    explicit View(FakeStudio& studio) : studio_(studio), dialogService(studio.dialogs) {}
    bool mounted() const override { return studio_.mounted; }
    WorkspaceStore* store() const override { return &studio_.store; }
    std::shared_ptr<DialogService> dialogs() const override { return dialogService; }
    void scheduleRebuild() override { studio_.calls.push_back("rebuild"); }
    void showNotice(const QString& text) override { studio_.calls.push_back("notice " + text.toStdString()); }
    RuntimeUiRegistry* runtimeUi() override { return &studio_.registry; }
    void setRuntimeOverride(const std::string& id, const Json& patch, const std::string& owner) override {
      // Raised when the patch contains `expanded`, whatever its value, so collapsing counts as
      // well. The patch then goes on to the real registry.
      if (patch.is_object() && patch.contains("expanded")) ++studio_.accordionRevisions[id];
      studio_.registry.setOverride(id, patch, owner);
    }
    void setBoundValue(const std::string& path, const std::string& value) override {
      // Only records. The store keeps its old value, so a test must check the "bind" call and not
      // the bound field.
      studio_.calls.push_back("bind " + path + "=" + value);
    }
    void disposeBoundInputsWhere(const std::function<bool(const std::string&)>& predicate) override {
      // A predicate cannot be written out as text, so it is tried on one sample path. "dispose
      // draft" means it accepted that path, "dispose ?" that it did not.
      studio_.calls.push_back(std::string("dispose ") + (predicate("pluginData.variableImporter.draft.x") ? "draft" : "?"));
    }
    void focusTarget(const std::string& id) override { studio_.calls.push_back("focus " + id); }
    void setLiveInputText(const std::string& id, const std::string& text) override {
      studio_.calls.push_back("liveText " + id + "=" + text);
    }
    // An id without an entry gives null, which the dispatchers see as a target that is not on
    // screen. `liveNodes` must stay an object for this lookup to work.
    Json liveNode(const std::string& id) const override { return studio_.liveNodes.value(id, Json()); }
    Json collectNodeOwners() const override { return studio_.nodeOwners; }

   private:
    FakeStudio& studio_;

   public:
    std::shared_ptr<DialogService> dialogService;  // null: the view cannot show dialogs
  };

  class Host final : public StudioCommandHost {
   public:
    explicit Host(FakeStudio& studio) : studio_(studio) {}
    std::function<std::vector<std::string>()> pluginIds;
    std::function<void(Json next, std::vector<std::string> newIds)> selectAfterInstall;

    QCoro::Task<Json> executeCommand(std::string command, Json args) override {
      // Recorded before the lookup, so a command that turns out to be unknown still appears in
      // `calls`.
      studio_.calls.push_back("run " + command + " " + args.dump());
      auto it = studio_.commands.find(command);
      // Since this is a coroutine, the exception reaches the caller when the task is awaited, not
      // at the call.
      if (it == studio_.commands.end()) throw AppException("Command not found: " + command);
      co_return it->second(args);
    }
    void syncManagerStore() override { studio_.calls.push_back("sync"); }
    void scheduleAppRebuild() override { studio_.calls.push_back("appRebuild"); }
    QCoro::Task<> rebuildAppDefinition() override {
      studio_.calls.push_back("rebuildApp");
      co_return;
    }
    std::vector<std::string> sortedPluginIds() const override {
      // Without a lambda the studio looks as if no plugins were installed.
      return pluginIds ? pluginIds() : std::vector<std::string>{};
    }
    void selectPluginAfterInstall(Json next, std::vector<std::string> newIds) override {
      if (selectAfterInstall) selectAfterInstall(std::move(next), std::move(newIds));
    }
    QCoro::Task<bool> applyBusAction(Json action) override {
      studio_.calls.push_back("bus " + action.dump());
      // Reports every bus action as handled; a test checks the recorded text for what was sent.
      co_return true;
    }

   private:
    FakeStudio& studio_;
  };

  class Requests final : public StudioRequests {
   public:
    explicit Requests(FakeStudio& studio) : studio_(studio) {}
    void syncActiveRequestIntoTabs() override { studio_.calls.push_back("tabs"); }
    QCoro::Task<> saveActiveRequestToFirstCollection() override {
      studio_.calls.push_back("saveToCollection");
      co_return;
    }
    void scheduleSend() override { studio_.calls.push_back("send"); }

   private:
    FakeStudio& studio_;
  };

  std::shared_ptr<View> view = std::make_shared<View>(*this);
  std::shared_ptr<Host> host = std::make_shared<Host>(*this);
  std::shared_ptr<UnavailableActions> unavailable = std::make_shared<UnavailableActions>(view);
  std::shared_ptr<FakeTargets> targets = std::make_shared<FakeTargets>(unavailable);
  std::shared_ptr<FakeActionFamilies> families = std::make_shared<FakeActionFamilies>(unavailable);
  StudioServicesPtr services = std::make_shared<StudioServices>();

  FakeStudio() {
    // Registered before any test code runs, so the count covers all notifications of the test.
    store.addListener([this] { ++notifications; });
    // The lambda is a coroutine that uses `this` through its closure. The closure is stored in
    // `targets`, which keeps it alive while the task runs.
    targets->triggerTarget = [this](std::string id) -> QCoro::Task<> {
      calls.push_back("trigger " + id);
      co_return;
    };
    targets->builtInTarget = [this](std::string id) -> QCoro::Task<bool> {
      calls.push_back("builtIn " + id);
      // Claims every id as a built-in target, so a test that needs a refusal has to replace this
      // lambda.
      co_return true;
    };
    targets->record = [this](std::string kind, Json values) { calls.push_back("record " + kind + " " + values.dump()); };
    services->view = view;
    services->host = host;
    services->targets = targets;
    // The only part without a member of its own; it is reached through `services` and its calls
    // show up as "tabs", "saveToCollection" and "send".
    services->requests = std::make_shared<Requests>(*this);
    // Passes the owning pointer in, so the services keep the fake families alive through each
    // slot.
    services->families = families->families(families);
  }

  // The calls that start with a prefix.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const {
    // Matches plain text at the start and keeps the order. Short prefixes can catch more than
    // meant: "rebuild" also finds "rebuildApp", and "run " needs its space to stand for commands
    // alone.
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

}  // namespace korvane::test
