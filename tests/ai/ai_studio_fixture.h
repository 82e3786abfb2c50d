#pragma once
// What the assistant's tests share: a studio view over a real plugin host in a private support
// directory, the notices it shows, waits with deadlines, and a scripted stand-in for the assistant's
// key store, instructions, model requests and validation.

#include "ai/plugin_build_services.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "workspace/workspace_store.h"
#include "support/temp_support_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace korvane::test {

// Spins the event loop until the condition holds; false when the deadline passed first.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The visible dialog of type D opened over the parent, waited for; null when none opened in time.
template <class D>
D* waitForDialog(QWidget* parent, int timeoutMs = 10000) {
  D* found = nullptr;
  waitUntil(
      [&] {
        for (D* dialog : parent->findChildren<D*>())
          if (dialog->isVisible()) found = dialog;
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

// The assistant's operations, scripted: an in-memory key store, instructions held in memory, model
// answers taken from queues, and a validation that passes exactly the sources containing "VALID".
class ScriptedAuthoring : public PluginAuthoring {
 public:
  std::optional<QString> storedKey;
  bool keyStoreFails = false;
  QString storeError;
  int keyWrites = 0;
  QString defaultInstructions = QStringLiteral("Default build instructions for tests.");
  std::optional<QString> userInstructions;
  int userInstructionReads = 0;
  bool instructionWritesFail = false;
  std::deque<std::string> buildAnswers;
  std::deque<std::string> repairAnswers;
  std::vector<PluginBuildRequest> builds;
  std::vector<PluginRepairRequest> repairs;
  std::vector<std::string> validated;

  QCoro::Task<bool> storeOpenAiKey(QString key) override {
    ++keyWrites;
    if (key.trimmed().isEmpty()) co_return false;
    if (keyStoreFails) {
      error_ = storeError;
      co_return false;
    }
    error_.clear();
    storedKey = key.trimmed();
    co_return true;
  }
  QCoro::Task<std::optional<QString>> readStoredOpenAiKey() override { co_return keyStoreFails ? std::nullopt : storedKey; }
  QCoro::Task<bool> deleteStoredOpenAiKey() override {
    if (keyStoreFails) {
      error_ = storeError;
      co_return false;
    }
    storedKey.reset();
    co_return true;
  }
  QString lastSecureStorageError() override { return error_; }
  QCoro::Task<QString> resolveOpenAiKey(QPointer<StudioViewState> view) override {
    if (storedKey && !keyStoreFails) co_return *storedKey;
    if (!view || !view->store()) co_return QString();
    co_return QString::fromStdString(textOf(view->store()->pluginData, "openAiApiKey")).trimmed();
  }
  QString defaultBuildInstructions() override { return defaultInstructions; }
  QCoro::Task<std::optional<QString>> readUserBuildInstructions() override {
    ++userInstructionReads;
    co_return userInstructions;
  }
  QCoro::Task<> writeUserBuildInstructions(QPointer<StudioViewState>, QString text) override {
    if (instructionWritesFail) throw std::runtime_error("disk full");
    userInstructions = text;
    co_return;
  }
  QCoro::Task<std::string> requestPluginBuild(QPointer<StudioViewState>, PluginBuildRequest request) override {
    builds.push_back(request);
    if (buildAnswers.empty()) throw std::runtime_error("no scripted build answer");
    std::string answer = buildAnswers.front();
    buildAnswers.pop_front();
    co_return answer;
  }
  QCoro::Task<std::string> requestPluginRepair(QPointer<StudioViewState>, PluginRepairRequest request) override {
    repairs.push_back(request);
    if (repairAnswers.empty()) throw std::runtime_error("no scripted repair answer");
    std::string answer = repairAnswers.front();
    repairAnswers.pop_front();
    co_return answer;
  }
  QCoro::Task<Json> inferIntentContract(QPointer<StudioViewState>, std::string prompt) override {
    co_return Json{{"version", 1}, {"prompt", prompt}, {"intents", Json::array()}};
  }
  QCoro::Task<Json> validateGeneratedPlugin(QPointer<StudioViewState>, Json contract, std::string name,
                                            std::string placement, std::string prompt, std::string source) override {
    validated.push_back(source);
    const bool passed = source.find("VALID") != std::string::npos;
    Json errors = passed ? Json::array() : Json::array({"Plugin is not valid.", "Attempt " + std::to_string(validated.size()) + "."});
    co_return Json{{"passed", passed}, {"prompt", prompt}, {"name", name}, {"placementId", placement},
                   {"contract", contract}, {"errors", errors}, {"warnings", Json::array()}};
  }
  std::string normalizePlacementId(std::string placement) override { return placement == "Response Viewer" ? "rightPanel" : placement; }

 private:
  QString error_;
};

// A plugin source that the real plugin host installs: a manifest with the id, one command, and a
// card with a title appended to the placement. `marker` lets the scripted validation pass it.
inline std::string pluginSource(const std::string& id, const std::string& title, const std::string& marker = "VALID",
                                const std::string& placement = "rightPanel") {
  return "module.exports = {\n  manifest: { id: \"" + id + "\", name: \"" + title + "\", version: \"1.0.0\" },\n" +
         "  // " + marker + "\n  transformApp(app, api) {\n    api.ui.append(app, \"" + placement + "\", { type: \"card\", id: \"" +
         id + "Card\", children: [{ type: \"text\", value: \"" + title + "\" }] });\n    return app;\n  },\n" +
         "  commands: { \"" + id + ".hello\": function (ctx) { return { __action: \"refresh\" }; } }\n};\n";
}

class AiStudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    authoring = std::make_shared<ScriptedAuthoring>();
    previous = setPluginAuthoring(authoring);
  }
  void TearDown() override {
    delete view;
    view = nullptr;
    setPluginAuthoring(previous);
  }

  // A main studio view drawing the root node; call under ASSERT_NO_FATAL_FAILURE.
  void makeView(Json root) {
    view = new StudioView(&store, &host, StudioViewRole::main, &window);
    QObject::connect(&view->state(), &StudioViewState::noticeShown, &view->state(),
                     [this](const QString& text) { notices << text; });
    window.resize(1200, 1400);
    view->resize(1200, 1400);
    view->setRoot(std::move(root));
    view->rebuildNow();
    window.show();
  }

  template <class W>
  W* widget(const char* name) const {
    return view ? view->findChild<W*>(QString::fromLatin1(name)) : nullptr;
  }

  bool noticed(const QString& text, int timeoutMs = 10000) {
    return waitUntil([&] { return notices.contains(text); }, timeoutMs);
  }

  TempSupportDir support;
  WorkspaceStore store;
  PluginHost host{store};
  QWidget window;
  StudioView* view = nullptr;
  QStringList notices;
  std::shared_ptr<ScriptedAuthoring> authoring;
  std::shared_ptr<PluginAuthoring> previous;
};

}  // namespace korvane::test
