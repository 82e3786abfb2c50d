// The build instructions: the built-in text, the default files next to the working directory (blank
// ones skipped), and the user's copy in the support directory.
#include "ai/build_instructions.h"

#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Returns nothing because ASSERT_TRUE needs that; a failure leaves this helper but not the calling
// test. The file is closed on return, so the text can be read at once.
void writeFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(text);
}

// Runs with the working directory in a fresh "<tmp>/app" whose parent is "<tmp>".
class WorkingDirectory {
 public:
  // The old directory is remembered before the change, and app must exist before it can become the
  // current one.
  WorkingDirectory() : previous_(QDir::currentPath()) {
    QDir(root_.path()).mkdir(QStringLiteral("app"));
    QDir::setCurrent(app());
  }
  // Runs before root_ removes its tree, so the process has already left the directory being
  // deleted.
  ~WorkingDirectory() { QDir::setCurrent(previous_); }
  QString app() const { return root_.filePath(QStringLiteral("app")); }
  QString parent() const { return root_.path(); }

 private:
  QTemporaryDir root_;
  QString previous_;
};

TEST(BuildInstructions, BuiltInTextIsOneParagraph) {
  const std::string text = builtInBuildInstructions();
  EXPECT_TRUE(text.starts_with("You are building one complete JavaScript plugin for the Korvane runtime. Return only "
                               "executable CommonJS JavaScript starting with module.exports =. Use transformApp"));
  EXPECT_NE(text.find(std::string("examples: ") + kPluginDeveloperDocsUrl + ". For a button that only clicks Send, "
                      "return { __action: \"triggerTarget\", targetId: \"core.request.sendButton\" };"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("unless the user explicitly asks to edit the request.\n"));
  // The first line break is also the last character. A text without one would fail too, as find
  // then gives npos.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
}

TEST(BuildInstructions, DefaultTextComesFromTheFirstNonBlankFile) {
  const std::string builtIn = builtInBuildInstructions();
  struct Case {
    const char* what;
    // A null array means that no file is written, whereas blank text creates a file, which is how
    // the rows tell a missing file from a blank one.
    QByteArray here;    // null: no file
    QByteArray parent;  // null: no file
    std::string expected;
  };
  // Trimming decides only whether a file counts as blank. The chosen text comes back as stored, "
  // Be brief.\n" with its blanks and line break.
  const Case cases[] = {
      {"no files", {}, {}, builtIn},
      {"the working directory's file, untrimmed", "  Be brief.\n", "Parent.", "  Be brief.\n"},
      {"a blank file is skipped for the parent's", " \n\t", "Parent.", "Parent."},
      {"the parent's alone", {}, "Parent.", "Parent."},
      {"both blank", "  ", "\n", builtIn},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so files of an earlier row cannot answer for this one.
    WorkingDirectory cwd;
    if (!c.here.isNull()) writeFile(QDir(cwd.app()).filePath(kBuildInstructionsFileName), c.here);
    if (!c.parent.isNull()) writeFile(QDir(cwd.parent()).filePath(kBuildInstructionsFileName), c.parent);
    EXPECT_EQ(defaultBuildInstructions(), c.expected) << c.what;
  }
}

TEST(BuildInstructions, UserCopyLivesInTheSupportDirectory) {
  TempSupportDir support;
  WorkspaceStore store;
  const QString path = userBuildInstructionsFile();
  EXPECT_EQ(path, support.file(kBuildInstructionsFileName));
  // Nothing has been written yet, and a missing file gives no value instead of a failure.
  EXPECT_EQ(waitForTask(readUserBuildInstructions()), std::nullopt);

  // Writing also records the file's path in the store's plugin data, checked below, while the text
  // itself is kept untrimmed.
  waitForTask(writeUserBuildInstructions(&store, "  Keep it short.\n"));
  EXPECT_EQ(waitForTask(readUserBuildInstructions()), std::optional<std::string>("  Keep it short.\n"));
  EXPECT_EQ(store.pluginData[kBuildInstructionsPathEntry], path.toStdString());

  waitForTask(writeUserBuildInstructions(&store, " \n "));
  EXPECT_EQ(waitForTask(readUserBuildInstructions()), std::nullopt) << "a blank file reads as absent";
}

}  // namespace
