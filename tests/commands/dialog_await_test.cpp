// Waiting for a dialog: every way a dialog can end (a pick, Cancel, its close button, its deletion)
// resumes the code that waits for it, also when the dialog deletes itself on close, and the file
// dialogs hand back what was chosen. Real widget-based dialogs on the offscreen platform.
#include "commands/dialog_await.h"
#include "commands/dialog_text_file_picker.h"
#include "commands/plugin_dialogs.h"
#include "core/error.h"
#include "support/file_dialog_answer.h"
#include "support/started_task.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvane {
namespace {

// An upper bound only: qWaitFor returns as soon as its condition holds, so a passing test does not
// wait this long.
constexpr int kAwaitDeadlineMs = 10000;

enum class Ending { accept, reject, close, destroy };

// Ends the dialog from outside, as a user or its owner would. Closing a visible QDialog goes
// through reject, which is why that case expects Rejected. The destroy case calls neither accept
// nor reject, so the wait must notice the deletion itself. The pointer must not be used after this
// call, as the dialog may be gone.
void end(QDialog* dialog, Ending ending) {
  switch (ending) {
    case Ending::accept: dialog->accept(); break;
    case Ending::reject: dialog->reject(); break;
    case Ending::close: dialog->close(); break;
    case Ending::destroy: delete dialog; break;
  }
}

TEST(DialogAwait, EveryEndingResumesTheWaitWithItsResult) {
  struct Case {
    const char* name;
    bool deleteOnClose;
    Ending ending;
    int expected;
  };
  // The deleting cases check that the result survives the dialog: it must be taken before the
  // object goes away. The last case has no result of its own to hand over, and the wait reports
  // Rejected for it, so callers can treat it like a cancel.
  const Case cases[] = {
      {"accepted", false, Ending::accept, QDialog::Accepted},
      {"accepted, deleting itself", true, Ending::accept, QDialog::Accepted},
      {"rejected, deleting itself", true, Ending::reject, QDialog::Rejected},
      {"closed by its window", true, Ending::close, QDialog::Rejected},
      {"deleted while open", false, Ending::destroy, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    // Each case has its own parent window. A dialog that does not delete itself is deleted with
    // this window at the end of the loop body, and one that is already deleted has left the
    // parent's list of children.
    QWidget window;
    window.show();
    // A QPointer turns null when its dialog is deleted, so the condition below can test it before
    // calling isVisible.
    QPointer<QDialog> dialog = new QDialog(&window);
    dialog->setAttribute(Qt::WA_DeleteOnClose, c.deleteOnClose);
    // The task is started without blocking the test. It stays suspended while the dialog is open,
    // which lets the lines below end the dialog and then watch the task finish.
    auto waited = test::startTask(openAndAwait(dialog));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->isVisible(); }, kAwaitDeadlineMs)) << c.name;
    end(dialog, c.ending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waited->done(); }, kAwaitDeadlineMs)) << c.name;
    EXPECT_EQ(waited->value, c.expected) << c.name;
  }
}

// A message box ends with the value of the pressed standard button instead of Accepted or
// Rejected, so the wait has to pass the dialog's own result through. The box has no parent and is
// freed by its delete-on-close attribute.
TEST(DialogAwait, AMessageBoxAnswersWhichButtonClosedIt) {
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, "", "Sure?", QMessageBox::Yes | QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  auto waited = test::startTask(openAndAwait(box.data()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return box && box->isVisible(); }, kAwaitDeadlineMs));
  box->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return waited->done(); }, kAwaitDeadlineMs));
  EXPECT_EQ(waited->value, int(QMessageBox::Yes));
}

class FileDialogAwait : public ::testing::Test {
 protected:
  // Widget-based dialogs must be chosen before a test opens one, because the tests find and answer
  // them as widgets. A failed assertion here keeps the test body from running. The QFile closes
  // when it goes out of scope, so the text is on disk before the test starts.
  void SetUp() override {
    test::useWidgetFileDialogs();
    ASSERT_TRUE(files.isValid());
    QFile file(files.filePath("picked.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("picked text");
  }
  QTemporaryDir files;
};

TEST_F(FileDialogAwait, EachKindOfFileDialogAnswersAPickAndCancel) {
  struct Case {
    const char* name;
    QFileDialog::FileMode mode;
    QFileDialog::AcceptMode accept;
    QString pick;
  };
  // The save case picks a name that does not exist yet, while the opening cases pick something
  // that is already there.
  const Case cases[] = {
      {"one file", QFileDialog::ExistingFile, QFileDialog::AcceptOpen, files.filePath("picked.txt")},
      {"several files", QFileDialog::ExistingFiles, QFileDialog::AcceptOpen, files.filePath("picked.txt")},
      {"a directory", QFileDialog::Directory, QFileDialog::AcceptOpen, files.path()},
      {"a place to save", QFileDialog::AnyFile, QFileDialog::AcceptSave, files.filePath("new.txt")},
  };
  for (const Case& c : cases) {
    // Each kind of dialog is answered twice, once with a path and once with nullopt, which stands
    // for Cancel.
    for (bool pick : {true, false}) {
      QPointer<QFileDialog> dialog = new QFileDialog;
      dialog->setAttribute(Qt::WA_DeleteOnClose);  // as the platform's dialogs once were: it must not matter
      dialog->setFileMode(c.mode);
      dialog->setAcceptMode(c.accept);
      auto waited = test::startTask(openAndAwaitFiles(dialog));
      ASSERT_TRUE(test::answerFileDialog(pick ? std::optional<QString>(c.pick) : std::nullopt)) << c.name;
      ASSERT_TRUE(QTest::qWaitFor([&] { return waited->done(); }, kAwaitDeadlineMs)) << c.name << " pick " << pick;
      // There are two layers of optional: the outer one is filled once the task has ended with a
      // value, the inner one only if something was picked. A cancel is therefore a filled outer
      // optional around an empty one.
      ASSERT_TRUE(waited->value.has_value()) << c.name;
      if (pick)
        EXPECT_EQ(*waited->value, std::optional<QStringList>(QStringList{c.pick})) << c.name;
      else
        EXPECT_FALSE(waited->value->has_value()) << c.name;
      // The deletion may come only with a later turn of the event loop, after the task is done, so
      // it is waited for instead of being checked at once.
      EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kAwaitDeadlineMs)) << c.name << ": the dialog is released";
    }
  }
}

// The two pickers report differently: a directory comes back as an optional path, while cancelling
// the plugin file picker gives an empty list. The outer optional in both comparisons belongs to
// the task, not to the picker.
TEST_F(FileDialogAwait, ThePluginDialogsFilePickersAnswerAPickAndCancel) {
  QtPluginDialogs dialogs{QPointer<QWidget>()};
  auto directory = test::startTask(dialogs.pickDirectory());
  ASSERT_TRUE(test::answerFileDialog(files.path()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return directory->done(); }, kAwaitDeadlineMs));
  EXPECT_EQ(directory->value, std::optional<std::optional<QString>>(files.path()));

  auto plugins = test::startTask(dialogs.pickPluginFiles());
  ASSERT_TRUE(test::answerFileDialog(std::nullopt));
  ASSERT_TRUE(QTest::qWaitFor([&] { return plugins->done(); }, kAwaitDeadlineMs));
  EXPECT_EQ(plugins->value, std::optional<QStringList>(QStringList()));
}

TEST_F(FileDialogAwait, ThePickedTextFileIsReadAndASpecialFileRefused) {
  DialogTextFilePicker picker;
  auto picked = test::startTask(picker.pickTextFile());
  ASSERT_TRUE(test::answerFileDialog(files.filePath("picked.txt")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return picked->done(); }, kAwaitDeadlineMs));
  // The outer optional says that the task gave a value, the inner one that a file was picked. Both
  // must hold before the result is dereferenced below.
  ASSERT_TRUE(picked->value && *picked->value);
  EXPECT_EQ((*picked->value)->name, "picked.txt");
  EXPECT_EQ((*picked->value)->text, "picked text");

  auto cancelled = test::startTask(picker.pickTextFile());
  ASSERT_TRUE(test::answerFileDialog(std::nullopt));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled->done(); }, kAwaitDeadlineMs));
  ASSERT_TRUE(cancelled->value.has_value());
  EXPECT_FALSE(cancelled->value->has_value());

  // A FIFO without a writer would block the window for good if it were opened for reading.
  const QString fifo = files.filePath("collection.json");
  // The pipe has an ordinary .json name, so it can be refused only for the kind of file it is, not
  // for its extension.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  auto refused = test::startTask(picker.pickTextFile());
  // This dialog is driven by hand because its filter has to be widened before the file is
  // selected.
  QFileDialog* dialog = test::shownFileDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->setFilter(dialog->filter() | QDir::System);  // the dialog lists no FIFO otherwise
  dialog->selectFile(fifo);
  static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept is protected
  ASSERT_TRUE(QTest::qWaitFor([&] { return refused->done(); }, kAwaitDeadlineMs));
  // The refusal comes out as a failed task with the path in its message, and not as an empty pick,
  // so a caller can tell it from a cancel.
  EXPECT_TRUE(refused->failed);
  EXPECT_EQ(refused->error, "Exception: " + fifo.toStdString() + " is not a regular file.");
}

}  // namespace
}  // namespace korvane
