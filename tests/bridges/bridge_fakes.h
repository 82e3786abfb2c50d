#pragma once
// Fakes of the platform facilities for the bridge tests: a URI opener and file dialogs that answer
// what the test says (optionally late), a consent prompt that counts its questions, an in-memory
// secure store; and a studio with a real store that runs platform actions on a bridge made of them.

#include "bridges/file_save_action.h"
#include "bridges/platform_facilities.h"
#include "bridges/platform_facilities_qt.h"
#include "bridges/platform_run_action.h"
#include "commands/fake_studio.h"
#include "core/error.h"
#include "core/shared_result.h"
#include "support/memory_secure_store.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace korvane::test {

// Completes after `delay`; at once for zero.
inline QCoro::Task<> pause(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) co_return;
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await timer;
}

// Runs the event loop until the condition holds or the deadline passes; answers the condition.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < deadline.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

class FakeUriOpener final : public UriOpener {
 public:
  std::vector<QString> opened;
  bool answer = true;
  std::chrono::milliseconds delay{0};
  QCoro::Task<bool> openWithSystem(QUrl uri) override {
    opened.push_back(uri.toString(QUrl::FullyEncoded));
    const bool result = answer;
    co_await pause(delay);
    co_return result;
  }
};

class FakeFileDialogs final : public FileDialogs {
 public:
  struct Shown {
    std::string kind;  // "files", "directory", "save"
    QStringList extensions;
    bool multiple = false;
    QString title;
    QString suggestedName;
  };
  std::vector<Shown> shown;
  std::optional<QStringList> files;
  std::optional<QString> directory;
  std::optional<QString> savePath;
  std::chrono::milliseconds delay{0};  // how long the user takes

  QCoro::Task<std::optional<QStringList>> pickFiles(QStringList extensions, bool multiple) override {
    shown.push_back({"files", extensions, multiple, {}, {}});
    const auto answer = files;
    co_await pause(delay);
    co_return answer;
  }
  QCoro::Task<std::optional<QString>> pickDirectory() override {
    shown.push_back({"directory", {}, false, {}, {}});
    const auto answer = directory;
    co_await pause(delay);
    co_return answer;
  }
  QCoro::Task<std::optional<QString>> pickSavePath(QString title, QString name, QStringList extensions) override {
    shown.push_back({"save", extensions, false, title, name});
    const auto answer = savePath;
    co_await pause(delay);
    co_return answer;
  }
};

class FakeConsent final : public ConsentPrompt {
 public:
  std::optional<bool> answer = true;  // nothing: the user cannot be asked
  std::vector<QString> questions;
  QCoro::Task<std::optional<bool>> ask(QString, QString question) override {
    questions.push_back(question);
    co_return answer;
  }
};

// A fake studio whose platform and file families are the bridge's, on fakes and real processes.
struct BridgeStudio {
  FakeStudio studio;
  std::shared_ptr<FakeUriOpener> uris = std::make_shared<FakeUriOpener>();
  std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
  std::shared_ptr<FakeConsent> consent = std::make_shared<FakeConsent>();
  std::shared_ptr<MemorySecureStore> secrets = std::make_shared<MemorySecureStore>();
  std::shared_ptr<PlatformBridge> bridge;
  std::shared_ptr<PlatformActionRunner> runner;

  BridgeStudio() {
    PlatformFacilities facilities;
    facilities.processes = std::make_shared<QtProcessRunner>();
    facilities.uris = uris;
    facilities.dialogs = dialogs;
    facilities.clipboard = std::make_shared<QtClipboardAccess>();
    facilities.secrets = secrets;
    bridge = std::make_shared<PlatformBridge>(facilities);
    runner = std::make_shared<PlatformActionRunner>(bridge, studio.view, QPointer<PluginHost>(), consent);
  }

  // The saves each run starts finish before the support directory goes.
  ~BridgeStudio() {
    waitUntil([this] {
      SaveState& save = studio.store.saveState();
      return (!save.inFlightSave || save.inFlightSave->isDone()) && !save.saveTimer && save.fileWrite.isFinished();
    });
  }

  // Runs `platform.run` with the action and waits for the slot to be written.
  void run(Json action) { waitForTask(runner->runPlatformAction(std::move(action))); }

  Json slot(const std::string& pluginId = kDefaultPlatformPluginId) const {
    return studio.store.readPluginDataMap(pluginId);
  }
  Json result(const std::string& key, const std::string& pluginId = kDefaultPlatformPluginId) const {
    return slot(pluginId).value(key, Json());
  }
};

// The keys of a map in their order.
inline std::vector<std::string> keysOf(const Json& map) {
  std::vector<std::string> keys;
  if (map.is_object())
    for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace korvane::test
