// The program's file dialogs, end to end on the program as its entry starts it: the Collections
// header's Import button answered in the real dialog, and a plugin's buttons whose answers open the
// platform's pick and save dialogs. Each dialog is answered as a user would, and what follows (the
// collection in the tree, the result in the plugin's slot, the file written, the notice) is checked,
// so that a stand-in picker or a dialog whose close never reaches the waiting command fails here.
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "shell/app_root.h"
#include "workspace/workspace_store.h"
#include "support/file_dialog_answer.h"
#include "support/wired_program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr int kDialogAnswerMs = 15000;
constexpr const char* kPluginId = "fixture.file-dialogs";

class FileDialogsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { test::useWidgetFileDialogs(); }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
  }

  // Starts the program with the fixture plugin stored as installed.
  void startWithPlugin() {
    QFile source(QStringLiteral(KORVANE_FIXTURES_DIR "/plugins/file_dialogs_plugin.js"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const Json stored = Json::array({Json{{"manifest", Json{{"id", kPluginId}, {"name", "File dialogs fixture"}}},
                                          {"mainJs", source.readAll().toStdString()},
                                          {"enabled", true}}});
    QFile file(program.support.file(QStringLiteral("plugins.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(dumpCompact(stored)));
    file.close();
    ASSERT_NO_FATAL_FAILURE(start());
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(program.start());
    QObject::connect(&program.view()->state(), &StudioViewState::noticeShown, &program.view()->state(),
                     [this](const QString& text) { notices << text; });
  }

  WorkspaceStore* store() const { return program.root() ? program.root()->store() : nullptr; }

  // The enabled button of that name, once the plugins have put it on screen.
  QAbstractButton* button(const char* name) const {
    QAbstractButton* found = nullptr;
    (void)QTest::qWaitFor([&] {
      for (QAbstractButton* candidate : program.window->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
        if (candidate->isEnabled()) found = candidate;
      return found != nullptr;
    }, 20000);
    return found;
  }

  bool holdsCollection(const std::string& name) const {
    if (!store()) return false;
    for (const auto& collection : store()->collections)
      if (collection->name == name) return true;
    return false;
  }

  // The text of a visible message dialog that contains `part`, waiting for it.
  QString shownMessage(const QString& part) const {
    QString text;
    (void)QTest::qWaitFor([&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        for (QLabel* label : widget->findChildren<QLabel*>(QStringLiteral("dialogMessage")))
          if (label->text().contains(part)) text = label->text();
      }
      return !text.isEmpty();
    }, kDialogAnswerMs);
    return text;
  }

  Json slot() const { return store() ? store()->readPluginDataMap(kPluginId) : Json::object(); }
  // The envelope written under `key` of the plugin's slot, waiting for a new one.
  Json waitForResult(const char* key, const Json& before) const {
    Json found;
    (void)QTest::qWaitFor([&] {
      const Json current = slot();
      if (!has(current, key) || current[key] == before) return false;
      found = current[key];
      return true;
    }, kDialogAnswerMs);
    return found;
  }
  Json resultOf(const char* key) const {
    const Json current = slot();
    return has(current, key) ? current[key] : Json();
  }
  bool noticeContains(const QString& part) const {
    for (const QString& notice : notices)
      if (notice.contains(part)) return true;
    return false;
  }

  test::WiredProgram program;
  QStringList notices;

  // A plugin's button as the user presses it, once the plugin's transform has put it on screen.
  struct Press {
    FileDialogsEndToEnd* test;
    const char* target;
    void click() const {
      QAbstractButton* button = nullptr;
      (void)QTest::qWaitFor([&] {
        QWidget* control = test->program.view()->controlForTarget(target);
        button = control ? control->findChild<QAbstractButton*>() : nullptr;
        return button && button->isEnabled();
      }, 20000);
      ASSERT_NE(button, nullptr) << target;
      button->click();
    }
  };
};

TEST_F(FileDialogsEndToEnd, TheImportButtonImportsThePostmanFilePickedInTheDialog) {
  ASSERT_NO_FATAL_FAILURE(start());
  QAbstractButton* import = button("importCollectionButton");
  ASSERT_NE(import, nullptr);
  import->click();
  ASSERT_TRUE(test::answerFileDialog(QStringLiteral(KORVANE_FIXTURES_DIR "/postman/v20_lost_parts.postman_collection.json"),
                                     kDialogAnswerMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return holdsCollection("Lost parts"); }, kDialogAnswerMs));
  EXPECT_TRUE(shownMessage(QStringLiteral("Imported \"Lost parts\"")).contains(QStringLiteral("Imported")));
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();

  // Cancelling the dialog imports nothing more, and the button answers again afterwards.
  const std::size_t collections = store()->collections.size();
  import->click();
  ASSERT_TRUE(test::answerFileDialog(std::nullopt, kDialogAnswerMs));
  import->click();
  ASSERT_TRUE(test::answerFileDialog(QStringLiteral(KORVANE_FIXTURES_DIR "/postman/v21_bodies.postman_collection.json"),
                                     kDialogAnswerMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return store()->collections.size() == collections + 1; }, kDialogAnswerMs));
}

TEST_F(FileDialogsEndToEnd, APluginsPickAndSaveDialogsWriteTheirResultsAndFreeTheQueue) {
  ASSERT_NO_FATAL_FAILURE(startWithPlugin());
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  const QString picked = files.filePath(QStringLiteral("picked.txt"));
  {
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("picked");
  }
  const Press pickFile{this, "fixturePickFileButton"};
  const Press pickDirectory{this, "fixturePickDirectoryButton"};
  const Press save{this, "fixtureSaveButton"};
  const Press count{this, "fixtureCountButton"};

  // A file picked: the envelope lands in the slot. A command queued behind the open dialog runs
  // as soon as the dialog is answered.
  ASSERT_NO_FATAL_FAILURE(pickFile.click());
  ASSERT_NO_FATAL_FAILURE(count.click());
  ASSERT_TRUE(test::answerFileDialog(picked, kDialogAnswerMs));
  QElapsedTimer answered;
  answered.start();
  Json result = waitForResult("picked", Json());
  ASSERT_TRUE(result.is_object()) << dumpCompact(slot());
  EXPECT_TRUE(result.value("ok", false)) << dumpCompact(result);
  EXPECT_FALSE(result["cancelled"].get<bool>());
  ASSERT_EQ(result["files"].size(), 1u);
  EXPECT_EQ(result["files"][0]["path"], QFileInfo(picked).absoluteFilePath().toStdString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return has(store()->pluginData, "fixtureDialogCounts"); }, kDialogAnswerMs));
  EXPECT_LT(answered.elapsed(), 10000);

  // The same dialog cancelled: the slot says so.
  const Json first = resultOf("picked");
  ASSERT_NO_FATAL_FAILURE(pickFile.click());
  ASSERT_TRUE(test::answerFileDialog(std::nullopt, kDialogAnswerMs));
  result = waitForResult("picked", first);
  ASSERT_TRUE(result.is_object()) << dumpCompact(slot());
  EXPECT_TRUE(result["cancelled"].get<bool>()) << dumpCompact(result);
  EXPECT_TRUE(result["files"].empty());

  // A directory picked.
  ASSERT_NO_FATAL_FAILURE(pickDirectory.click());
  ASSERT_TRUE(test::answerFileDialog(files.path(), kDialogAnswerMs));
  result = waitForResult("folder", Json());
  ASSERT_TRUE(result.is_object()) << dumpCompact(slot());
  EXPECT_FALSE(result["cancelled"].get<bool>()) << dumpCompact(result);
  EXPECT_EQ(result["path"], QFileInfo(files.path()).absoluteFilePath().toStdString());

  // A save: the file holds the text and the notice names it; a cancelled save writes nothing and
  // leaves the queue free.
  const QString target = files.filePath(QStringLiteral("fixture-saved.txt"));
  ASSERT_NO_FATAL_FAILURE(save.click());
  ASSERT_TRUE(test::answerFileDialog(target, kDialogAnswerMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target); }, kDialogAnswerMs));
  QFile written(target);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("saved by the fixture\n"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return noticeContains(QStringLiteral("Saved fixture-saved.txt")); }, kDialogAnswerMs))
      << notices.join(u'|').toStdString();

  const int counted = store()->pluginData.value("fixtureDialogCounts", 0);
  ASSERT_NO_FATAL_FAILURE(save.click());
  ASSERT_NO_FATAL_FAILURE(count.click());
  ASSERT_TRUE(test::answerFileDialog(std::nullopt, kDialogAnswerMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return store()->pluginData.value("fixtureDialogCounts", 0) > counted; }, 10000));
}

}  // namespace
}  // namespace korvane
