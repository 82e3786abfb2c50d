// The file save action: the name it suggests, what it writes, the dialog's filter and title, the
// notice, and a cancel that writes nothing.
#include "bridge_fakes.h"

#include "bridges/file_save_action.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

TEST(FileSaveAction, SavesTheTextUnderTheChosenPathAndNamesTheSuggestedFile) {
  // One row per rule. The first member only names the row in failure messages; the others are the
  // action and what the dialog and the file must show for it.
  struct Case {
    const char* what;
    Json action;
    QString suggested;
    QByteArray written;
    QStringList extensions;
    QString title;
  };
  // The rows fix how fields are chosen and cleaned. A file name is trimmed, so " report.csv "
  // becomes "report.csv", and a blank one falls back to the default. The title keeps its spaces.
  // Where both are given, "text" wins over "content", so 5 is written and "ignored" is not.
  const std::vector<Case> cases{
      {"no fields", Json::object(), kDefaultExportName, "", {}, kDefaultSaveTitle},
      {"a blank name", {{"fileName", "   "}, {"text", "x"}}, kDefaultExportName, "x", {}, kDefaultSaveTitle},
      {"name when fileName is absent", {{"name", " report.csv "}, {"content", "a,b"}}, "report.csv", "a,b", {}, kDefaultSaveTitle},
      {"a map as its compact JSON", {{"content", Json{{"a", 1}, {"b", Json::array({true})}}}}, kDefaultExportName,
       "{\"a\":1,\"b\":[true]}", {}, kDefaultSaveTitle},
      {"a number as its digits", {{"text", 5}, {"content", "ignored"}}, kDefaultExportName, "5", {}, kDefaultSaveTitle},
      {"extensions without their dot, empty ones dropped",
       {{"allowedExtensions", Json::array({".json", "", " "})}, {"dialogTitle", " Export "}}, kDefaultExportName, "",
       {"json"}, " Export "},
      {"extensions given as text are no filter", {{"allowedExtensions", "json"}}, kDefaultExportName, "", {}, kDefaultSaveTitle},
  };
  for (const Case& c : cases) {
    // A new studio and new dialogs for each row, so the counts of dialogs and notices below start
    // from zero.
    FakeStudio studio;
    QTemporaryDir dir;
    auto dialogs = std::make_shared<FakeFileDialogs>();
    // The chosen path differs from every suggested name, which lets the checks tell the two apart.
    dialogs->savePath = dir.filePath("renamed-by-user.txt");
    FileSaveActions actions(dialogs, studio.view, studio.unavailable);
    waitForTask(actions.saveFile(c.action));
    // An assertion, because the next lines index the first dialog.
    ASSERT_EQ(dialogs->shown.size(), 1u) << c.what;
    EXPECT_EQ(dialogs->shown[0].suggestedName, c.suggested) << c.what;
    EXPECT_EQ(dialogs->shown[0].extensions, c.extensions) << c.what;
    EXPECT_EQ(dialogs->shown[0].title, c.title) << c.what;
    QFile file(*dialogs->savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
    EXPECT_EQ(file.readAll(), c.written) << c.what;
    // The notice names the suggested file, whatever the user called it.
    EXPECT_EQ(studio.callsStartingWith("notice"), std::vector<std::string>{"notice Saved " + c.suggested.toStdString()})
        << c.what;
  }
}

TEST(FileSaveAction, CancelWritesNothingAndABadFilterFailsBeforeTheDialog) {
  FakeStudio studio;
  auto dialogs = std::make_shared<FakeFileDialogs>();
  FileSaveActions actions(dialogs, studio.view, studio.unavailable);
  // No path at all and a path of two spaces both count as a cancel.
  for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>("  ")}) {
    dialogs->savePath = answer;
    waitForTask(actions.saveFile(Json{{"text", "x"}}));
  }
  // A successful save shows a notice, so having none after two attempts means that neither was
  // taken as saved.
  EXPECT_TRUE(studio.callsStartingWith("notice").empty());

  // Two dialogs have been shown by now. The count must stay the same to prove that the filter is
  // checked before a dialog opens.
  const size_t shown = dialogs->shown.size();
  try {
    // The list holds a number, 3, and is refused as a whole. The exception passes through the wait
    // to this caller, so the failure line is reached only if nothing was thrown.
    waitForTask(actions.saveFile(Json{{"allowedExtensions", Json::array({"json", 3})}}));
    ADD_FAILURE() << "a filter with a number was accepted";
  } catch (const AppException& error) {
    EXPECT_EQ(error.sentence(), kExtensionsMustBeTexts);
  }
  EXPECT_EQ(dialogs->shown.size(), shown);

  // The view gone, the file is still written but no notice is shown.
  QTemporaryDir dir;
  dialogs->savePath = dir.filePath("out.json");
  studio.mounted = false;
  waitForTask(actions.saveFile(Json{{"text", "y"}}));
  EXPECT_TRUE(QFile::exists(dir.filePath("out.json")));
  EXPECT_TRUE(studio.callsStartingWith("notice").empty());
}

TEST(FileSaveAction, TheOtherFileActionsStillAnswerThroughTheFamilyTheyReplaced) {
  FakeStudio studio;
  FileSaveActions actions(std::make_shared<FakeFileDialogs>(), studio.view, studio.unavailable);
  // Forms are not handled by the save action itself. The call goes on to the family handed in at
  // construction, whose message appears in the studio's dialogs and not in the file dialogs.
  waitForTask(actions.showForm(Json::object()));
  ASSERT_EQ(studio.dialogs->shown.size(), 1u);
  EXPECT_EQ(studio.dialogs->shown[0].message, "Showing plugin forms is not available yet.");
}

}  // namespace
