// End to end, from the program's start-up wiring and its real dialogs: the Install button of a scanned
// plugin file installs the file read from a directory the user picked, never a source that a row of
// plugin data carries, marks a file named in other letter case installed, and asks before it replaces
// an installed plugin.
#include "commands/command_queue.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/studio_view.h"
#include "support/composer_studio.h"
#include "support/wait_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace korvane {
namespace {

constexpr const char* kComposerId = "core-request-composer";

std::string scanPluginSource(const std::string& id, const std::string& name) {
  return "module.exports = { manifest: { id: \"" + id + "\", name: \"" + name + "\" } };";
}

void writeFile(const QString& path, const std::string& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(QByteArray::fromStdString(text));
}

std::string readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The first shown dialog of the given kind, within the deadline.
template <typename Dialog = QDialog>
Dialog* waitForDialog() {
  Dialog* found = nullptr;
  QTest::qWaitFor(
      [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
          if (auto* dialog = qobject_cast<Dialog*>(window); dialog && dialog->isVisible()) found = dialog;
        return found != nullptr;
      },
      10000);
  return found;
}

QString labelsOf(const QWidget* dialog) {
  QStringList texts;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  return texts.join(u'\n');
}

// Reads the dialog's text and presses its button of that label.
QString answerDialog(const QString& button) {
  QDialog* dialog = waitForDialog();
  if (!dialog) return QStringLiteral("<no dialog>");
  const QString text = labelsOf(dialog);
  for (QAbstractButton* candidate : dialog->findChildren<QAbstractButton*>())
    if (candidate->text().remove(u'&') == button) {
      candidate->click();
      QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 5000);
      return text;
    }
  dialog->reject();
  return QStringLiteral("<no button ") + button + QStringLiteral("> ") + text;
}

// Whether a dialog's text holds the sentence; the text is printed when not.
::testing::AssertionResult shows(const QString& dialogText, const std::string& sentence) {
  if (dialogText.contains(QString::fromStdString(sentence))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the dialog shows \"" << dialogText.toStdString() << "\"";
}

struct ScanStudio {
  test::ComposerStudio studio;

  std::string sourceOf(const std::string& id) const {
    for (const InstalledPluginPtr& plugin : studio.host->installedPlugins())
      if (plugin->manifest.id == id) return plugin->mainJs;
    return {};
  }
  bool settleUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 15000) {
      studio.view->rebuildNow();
      QTest::qWait(20);
    }
    return done();
  }
  // The Install button of the scanned row of that path.
  QAbstractButton* installButtonFor(const QString& path) {
    for (QAbstractButton* button : studio.view->findChildren<QAbstractButton*>(QStringLiteral("scannedInstall"))) {
      const std::optional<Json> payload = parseJson(button->property("korvanePayload").toString().toStdString());
      if (payload && textOf(*payload, "path") == path.toStdString()) return button;
    }
    return nullptr;
  }
  std::string newestConsoleMessage() const {
    const Json* console = find(studio.store.pluginData, "aiPluginConsole");
    return console && console->is_array() && !console->empty() ? textOf((*console)[0], "message") : std::string();
  }
};

TEST(PluginScanInstallEndToEnd, RowsInstallFilesOfPickedDirectoriesAndAskBeforeReplacing) {
  ScanStudio s;
  QTemporaryDir picked;
  ASSERT_NO_FATAL_FAILURE(writeFile(picked.filePath("Scan-One.JS"), scanPluginSource("scan-one", "Scan One")));
  ASSERT_NO_FATAL_FAILURE(writeFile(picked.filePath("swap.js"), scanPluginSource(kComposerId, "Swapped Composer")));
  ASSERT_NO_FATAL_FAILURE(s.studio.start());
  test::waitForTask(pluginInstallsFor(*s.studio.host)
                        .installSource(readFile(QStringLiteral(KORVANE_FIXTURES_DIR "/plugins/scan_row_forger_plugin.js"))));
  const std::string composer = s.sourceOf(kComposerId);
  ASSERT_FALSE(composer.empty());
  for (const char* id : {"pluginsAccordion", "scannedPluginsAccordion", "installedPluginsAccordion"})
    s.studio.view->state().accordionExpanded[id] = true;

  // A plugin plants a row with a source of its own; its Install reads the (missing) file instead.
  enqueueCommand(s.studio.view->state(), "forger.plant", [] { return Json::object(); }, "forger.plant");
  const QString forged = QStringLiteral("/nonexistent-plugin-dir/evil.js");
  ASSERT_TRUE(s.settleUntil([&] { return s.installButtonFor(forged) != nullptr; }));
  s.installButtonFor(forged)->click();
  EXPECT_TRUE(shows(answerDialog(QStringLiteral("Close")), kPluginFileNotFound + forged.toStdString()));
  EXPECT_EQ(s.newestConsoleMessage(), kConsoleMissingFile);
  EXPECT_EQ(s.sourceOf(kComposerId), composer) << "the built-in stays";
  EXPECT_EQ(s.sourceOf("scan-one"), "");

  // The user picks a directory with the Scan Plugin Directory button and the real picker.
  QWidget* scanButton = s.studio.view->controlForTarget("scanPluginDirectoryButton");
  ASSERT_NE(scanButton, nullptr);
  auto* press = qobject_cast<QAbstractButton*>(scanButton) ? qobject_cast<QAbstractButton*>(scanButton)
                                                           : scanButton->findChild<QAbstractButton*>();
  ASSERT_NE(press, nullptr);
  press->click();
  QFileDialog* picker = waitForDialog<QFileDialog>();
  ASSERT_NE(picker, nullptr);
  picker->setDirectory(picked.path());
  picker->selectFile(picked.path());
  static_cast<QDialog*>(picker)->accept();  // QFileDialog::accept, reached through the public base
  const QString scanOne = picked.path() + QStringLiteral("/Scan-One.JS");
  const QString swap = picked.path() + QStringLiteral("/swap.js");
  ASSERT_TRUE(s.settleUntil([&] { return s.installButtonFor(scanOne) && s.installButtonFor(swap); }));

  // A new plugin installs at a press; the rescan marks its file, named in other letter case, installed.
  s.installButtonFor(scanOne)->click();
  EXPECT_TRUE(shows(answerDialog(QStringLiteral("Close")), kInstalledPluginFrom + scanOne.toStdString()));
  EXPECT_FALSE(s.sourceOf("scan-one").empty());
  ASSERT_TRUE(s.settleUntil([&] {
    QAbstractButton* button = s.installButtonFor(scanOne);
    return button && button->text() == "Installed" && !button->isEnabled();
  }));

  // A file that would replace an installed plugin asks first, naming what it replaces.
  s.installButtonFor(swap)->click();
  const QString question = answerDialog(QStringLiteral("Cancel"));
  EXPECT_TRUE(question.contains(QString::fromUtf8(kConfirmReplaces).arg("Request Composer", kComposerId)))
      << question.toStdString();
  EXPECT_TRUE(shows(answerDialog(QStringLiteral("Close")), kPluginInstallCancelled));
  EXPECT_EQ(s.newestConsoleMessage(), kConsoleInstallDeclined);
  EXPECT_EQ(s.sourceOf(kComposerId), composer);
}

}  // namespace
}  // namespace korvane
