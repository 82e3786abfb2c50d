// The platform bridge as the running studio reaches it: a plugin command's answer goes through the
// view's queue and dispatchers to the wired platform family, and lands in that plugin's own slot.
#include "commands/command_queue.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "support/file_dialog_answer.h"
#include "support/temp_support_dir.h"
#include "workspace/workspace_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvane {
namespace {

class PlatformWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    setCommandResultApplier({});  // the studio's own applier
    for (const char* id : {"caller-plugin", "victim-plugin"}) {
      auto plugin = std::make_shared<InstalledPlugin>();
      plugin->manifest.id = id;
      QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/bridges/platform_caller_plugin.js"));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      plugin->mainJs = file.readAll().toStdString();
      host.installedPlugins().push_back(plugin);
    }
    CommandRegistry registry;
    for (const char* id : {"caller.locale", "caller.chain", "caller.paths", "caller.pickFile", "caller.pickDirectory",
                           "caller.read", "caller.save"})
      registry[id] = PluginCommandEntry{id, "caller-plugin"};
    host.setCommandRegistry(registry);
    view = new StudioView(&store, &host, StudioViewRole::main, &window);
  }
  void TearDown() override { setTestEnvironment(false); }

  test::TempSupportDir support;
  WorkspaceStore store;
  PluginHost host{store};
  QWidget window;
  StudioView* view = nullptr;
};

TEST_F(PlatformWiring, APluginCommandsPlatformResultLandsInItsOwnSlot) {
  store.pluginData["victim-plugin"] = Json{{"facts", "victim's own"}};
  enqueueCommand(view->state(), "caller.locale", [] { return Json::object(); }, "caller.locale");
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.readPluginDataMap("caller-plugin").contains("facts"); }, 10000))
      << dumpCompact(store.pluginData);
  const Json slot = store.readPluginDataMap("caller-plugin");
  EXPECT_EQ(slot["facts"]["operation"], "locale");
  EXPECT_EQ(slot["platformStatus"], "Platform locale completed.");
  EXPECT_EQ(store.pluginData["victim-plugin"], (Json{{"facts", "victim's own"}}));
}

TEST_F(PlatformWiring, AChainedCommandsPlatformResultLandsInItsPluginsSlotDespiteAForgedMark) {
  enqueueCommand(view->state(), "caller.chain", [] { return Json::object(); }, "caller.chain");
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.readPluginDataMap("caller-plugin").contains("chained"); }, 10000))
      << dumpCompact(store.pluginData);
  EXPECT_FALSE(store.pluginData.contains("victim-plugin"));
}

// The platform's own dialogs, answered as a user would: each command finishes with its result in the
// slot (or the file and the notice), also when cancelled, and the queue goes on to the next command.
TEST_F(PlatformWiring, TheFileDialogsOfThePlatformBridgeFinishWithAPickAndWithCancel) {
  test::useWidgetFileDialogs();
  QTemporaryDir files;
  const QString picked = files.filePath("picked.txt");
  {
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
  }
  auto slot = [&](const char* key) { return store.readPluginDataMap("caller-plugin").value(key, Json()); };
  auto run = [&](const char* command, std::optional<QString> answer) {
    enqueueCommand(view->state(), command, [] { return Json::object(); }, command);
    return test::answerFileDialog(answer, 5000);
  };

  ASSERT_TRUE(run("caller.pickFile", picked));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !slot("picked").is_null(); }, 10000));
  EXPECT_EQ(slot("picked")["cancelled"], false);
  EXPECT_EQ(slot("picked")["files"][0]["path"], picked.toStdString());
  EXPECT_EQ(slot("picked")["files"][0]["size"], 5);
  store.pluginData.erase("caller-plugin");
  ASSERT_TRUE(run("caller.pickFile", std::nullopt));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !slot("picked").is_null(); }, 10000));
  EXPECT_EQ(slot("picked")["cancelled"], true);

  ASSERT_TRUE(run("caller.pickDirectory", files.path()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !slot("pickedDirectory").is_null(); }, 10000));
  EXPECT_EQ(slot("pickedDirectory")["path"], files.path().toStdString());

  QStringList notices;
  QObject::connect(&view->state(), &StudioViewState::noticeShown, [&](const QString& text) { notices << text; });
  const QString saved = files.filePath("chosen-name.txt");
  ASSERT_TRUE(run("caller.save", saved));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notices.contains(QStringLiteral("Saved report.txt")); }, 10000)) << notices.join('|').toStdString();
  QFile written(saved);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), "saved text");
  ASSERT_TRUE(run("caller.save", std::nullopt));

  // The queue is free again: a command after the cancelled save runs at once.
  enqueueCommand(view->state(), "caller.locale", [] { return Json::object(); }, "caller.locale");
  EXPECT_TRUE(QTest::qWaitFor([&] { return store.readPluginDataMap("caller-plugin").contains("facts"); }, 10000));
}

// A FIFO or a device named by a plugin is refused with a sentence at once, and never read.
TEST_F(PlatformWiring, ReadingAFifoOrADeviceIsRefusedQuickly) {
  QTemporaryDir files;
  const QString fifo = files.filePath("pipe.txt");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString link = files.filePath("zero.js");
  ASSERT_TRUE(QFile::link("/dev/zero", link));
  for (const QString& path : {fifo, QStringLiteral("/dev/urandom"), link}) {
    store.pluginData.erase("caller-plugin");
    enqueueCommand(view->state(), "caller.read", [path] { return Json{{"path", path.toStdString()}}; }, "caller.read");
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.readPluginDataMap("caller-plugin").contains("read"); }, 10000))
        << path.toStdString();
    const Json read = store.readPluginDataMap("caller-plugin")["read"];
    EXPECT_EQ(read["ok"], false) << dumpCompact(read);
    EXPECT_EQ(read["error"], path.toStdString() + " is not a regular file.") << dumpCompact(read);
  }
}

}  // namespace
}  // namespace korvane
