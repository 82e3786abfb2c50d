#pragma once
// A studio for the action dispatcher tests: a real workspace store and runtime UI registry, a
// dialog service that records what it shows, and a command router made of a table of lambdas. Every
// call the dispatchers make outward is recorded in order.

#include "core/error.h"
#include "core/shared_result.h"
#include "workspace/workspace_store.h"
#include "commands/message_dialogs.h"
#include "commands/studio_services.h"
#include "renderer/runtime_ui_registry.h"
#include "support/temp_support_dir.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

// Records every dialog; a show completes at once unless `holdOpen`, then it waits for release().
class RecordingDialogs : public DialogService {
 public:
  struct Shown {
    std::string kind;  // "message", "pluginModal", "nodeModal"
    std::string title;
    std::string message;
    Json content;
  };
  std::vector<Shown> shown;
  bool holdOpen = false;
  int open = 0;
  int closeTopCalls = 0;
  std::vector<DialogHandle> closedHandles;

  QCoro::Task<> showMessage(MessageDialogSpec desc) override {
    shown.push_back({"message", desc.title, desc.message, Json()});
    co_await hold();
  }
  QCoro::Task<> showPluginModal(PluginModalSpec desc) override {
    shown.push_back({"pluginModal", desc.title, "", desc.content});
    co_await hold();
  }
  QCoro::Task<> showNodeModal(NodeModalSpec desc, ModalButtonRunner) override {
    shown.push_back({"nodeModal", desc.title, "", desc.children});
    co_await hold();
  }
  void closeTopDialog() override { ++closeTopCalls; }
  void closeDialogWith(DialogHandle handle) override { closedHandles.push_back(handle); }
  // Closes every dialog held open.
  void release() {
    std::exchange(gate_, std::make_shared<SharedResult<>>())->complete();
  }

 private:
  QCoro::Task<> hold() {
    if (!holdOpen) co_return;
    ++open;
    co_await SharedResult<>::wait(gate_);
    --open;
  }
  std::shared_ptr<SharedResult<>> gate_ = std::make_shared<SharedResult<>>();
};

struct FakeStudio {
  using Command = std::function<Json(const Json& args)>;

  TempSupportDir supportDir;  // saves go here
  WorkspaceStore store;
  int registryChanges = 0;
  RuntimeUiRegistry registry{[this] { ++registryChanges; }};
  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
  std::map<std::string, Command> commands;
  bool mounted = true;

  // What went out, in order: "run <command> <args>", "trigger <id>", "bind <path>=<value>",
  // "focus <id>", "record <kind> <values>", "sync", "send", "appRebuild", "rebuild", "rebuildApp",
  // "notice <text>", "dispose", "liveText <id>=<text>", "bus <action>", "builtIn <id>".
  std::vector<std::string> calls;
  int notifications = 0;
  Json liveNodes = Json::object();

  StudioServicesPtr services = std::make_shared<StudioServices>();

  FakeStudio() {
    store.addListener([this] { ++notifications; });
    auto& s = *services;
    s.mounted = [this] { return mounted; };
    s.store = &store;
    s.dialogs = dialogs;
    s.scheduleRebuild = [this] { calls.push_back("rebuild"); };
    s.showNotice = [this](const QString& text) { calls.push_back("notice " + text.toStdString()); };
    s.runtimeUi = [this] { return &registry; };
    s.disposeBoundInputsWhere = [this](const std::function<bool(const std::string&)>& predicate) {
      calls.push_back(std::string("dispose ") + (predicate("pluginData.variableImporter.draft.x") ? "draft" : "?"));
    };
    s.focusTarget = [this](std::string id) { calls.push_back("focus " + id); };
    s.setLiveInputText = [this](std::string id, std::string text) { calls.push_back("liveText " + id + "=" + text); };
    s.liveNode = [this](std::string id) { return liveNodes.value(id, Json()); };
    s.executeCommand = [this](std::string command, Json args) -> QCoro::Task<Json> {
      calls.push_back("run " + command + " " + args.dump());
      auto it = commands.find(command);
      if (it == commands.end()) throw AppException("Command not found: " + command);
      co_return it->second(args);
    };
    s.syncManagerStore = [this] { calls.push_back("sync"); };
    s.scheduleAppRebuild = [this] { calls.push_back("appRebuild"); };
    s.rebuildAppDefinition = [this]() -> QCoro::Task<> {
      calls.push_back("rebuildApp");
      co_return;
    };
    s.applyBusAction = [this](Json action) -> QCoro::Task<> {
      calls.push_back("bus " + action.dump());
      co_return;
    };
    s.triggerTargetById = [this](std::string id) -> QCoro::Task<> {
      calls.push_back("trigger " + id);
      co_return;
    };
    s.triggerBuiltInTarget = [this](std::string id) -> QCoro::Task<bool> {
      calls.push_back("builtIn " + id);
      co_return true;
    };
    s.recordInteraction = [this](std::string kind, Json values) {
      calls.push_back("record " + kind + " " + values.dump());
    };
    s.setBoundValue = [this](std::string path, std::string value) { calls.push_back("bind " + path + "=" + value); };
    s.syncActiveRequestIntoTabs = [this] { calls.push_back("tabs"); };
    s.scheduleSend = [this] { calls.push_back("send"); };
  }

  // The calls that start with a prefix.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

}  // namespace korvane::test
