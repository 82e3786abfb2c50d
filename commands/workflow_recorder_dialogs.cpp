/*
 * Builds the recorder's Qt dialogs and the directory picker as coroutines: each makes its widgets,
 * awaits the dialog and hands back what the user decided. The free functions hold the code; the
 * two classes at the end keep a guarded view pointer and pass it on with the moved arguments. The
 * recorder dialogs come from newDialog and delete themselves on closing, so an answer is kept in a
 * shared value outside the dialog and read after the await. Closing without choosing leaves the
 * initial value: no path, or no consent to replay.
 */
#include "commands/workflow_recorder_dialogs.h"

#include "commands/dialog_widgets.h"
#include "commands/message_dialogs.h"
#include "renderer/icon_set.h"
#include "renderer/request_editor_card.h"
#include "renderer/studio_view_state.h"

#include <QCoro/QCoroSignal>

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

QString qtext(const char* text) { return QString::fromUtf8(text); }

// Without a parent there is no window to block, so the dialog becomes application-modal instead of
// window-modal. Because of WA_DeleteOnClose, accept() and reject() delete the dialog as well, so
// callers must not touch it or its child widgets once their await has returned.
QDialog* newDialog(QWidget* parent, const char* title, QSize size) {
  auto* dialog = new QDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  dialog->setWindowTitle(qtext(title));
  dialog->resize(size);
  return dialog;
}

// View and setup are taken by value so that the coroutine frame owns them while the dialog is
// open.
QCoro::Task<> showRecordedWorkflowOver(QPointer<StudioViewState> view, RecordedWorkflowSetup setup) {
  QDialog* dialog = newDialog(dialogParentOf(view), kRecordedWorkflowTitle, QSize(820, 640));
  auto* layout = new QVBoxLayout(dialog);
  if (setup.hasSteps) {
    auto* prompt = new QPlainTextEdit(QString::fromStdString(setup.prompt), dialog);
    prompt->setObjectName(QStringLiteral("recordedWorkflowPrompt"));
    prompt->setReadOnly(true);
    // Has to follow setReadOnly, which sets the interaction flags itself and would otherwise
    // replace these.
    prompt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    prompt->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(prompt, 1);
  } else {
    auto* empty = new QLabel(qtext(kNoRecordedSteps), dialog);
    empty->setObjectName(QStringLiteral("recordedWorkflowEmpty"));
    layout->addWidget(empty, 1, Qt::AlignCenter);
  }
  auto* buttons = new QDialogButtonBox(dialog);
  const QColor ink = dialog->palette().color(QPalette::ButtonText);
  // The button box neither accepts nor rejects for an ActionRole button, so the handlers decide:
  // Clear ends with reject(), while Copy leaves the dialog open.
  auto* clear = buttons->addButton(qtext(kClearRecordingButton), QDialogButtonBox::ActionRole);
  clear->setIcon(setIcon(QStringLiteral("trash"), ink));
  auto* copy = buttons->addButton(qtext(kCopyAiPromptButton), QDialogButtonBox::ActionRole);
  copy->setIcon(setIcon(QString::fromUtf8(kIconCopy), ink));
  copy->setEnabled(setup.hasSteps);
  auto* close = buttons->addButton(qtext(kCloseButtonText), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  // Calling an empty std::function throws, hence the check here and in the copy handler. The
  // lambdas own copies of the callbacks, and the connections end with the dialog, their context
  // object.
  QObject::connect(clear, &QPushButton::clicked, dialog, [dialog, clearNow = setup.clear] {
    if (clearNow) clearNow();
    dialog->reject();
  });
  const QString prompt = QString::fromStdString(setup.prompt);
  QObject::connect(copy, &QPushButton::clicked, dialog, [prompt, copied = setup.copied] {
    QGuiApplication::clipboard()->setText(prompt);
    if (copied) copied();
  });
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  co_await openAndAwait(dialog);
}

// One click on a row is the whole choice: it stores the path and accepts, so Cancel is the only
// button. An empty list of files still opens the dialog, with no rows to click.
QCoro::Task<std::optional<std::string>> chooseFileOver(QPointer<StudioViewState> view,
                                                       std::vector<RecordingFileEntry> files) {
  QDialog* dialog = newDialog(dialogParentOf(view), kLoadReplayTitle, QSize(460, 420));
  auto* layout = new QVBoxLayout(dialog);
  auto* list = new QListWidget(dialog);
  list->setObjectName(QStringLiteral("loadReplayFiles"));
  for (const RecordingFileEntry& file : files) {
    const QString name = QFileInfo(QString::fromStdString(file.path)).fileName();
    auto* item = new QListWidgetItem(
        name + QStringLiteral("\n") + file.modified.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        list);
    // The row shows only the file name and the local time, which need not be unique; the full path
    // travels in UserRole, where the click handler reads it back.
    item->setData(Qt::UserRole, QString::fromStdString(file.path));
  }
  layout->addWidget(list, 1);
  auto* buttons = new QDialogButtonBox(dialog);
  auto* cancel = buttons->addButton(qtext(kCancelButton), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  // Shared by the coroutine and the click handler, since the list may already be deleted when the
  // await returns. It stays nullopt unless a row is clicked.
  auto chosen = std::make_shared<std::optional<std::string>>();
  QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, chosen](QListWidgetItem* item) {
    *chosen = item->data(Qt::UserRole).toString().toStdString();
    dialog->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  co_await openAndAwait(dialog);
  co_return *chosen;
}

QCoro::Task<bool> confirmOver(QPointer<StudioViewState> view, ReplayPreview preview) {
  QDialog* dialog = newDialog(dialogParentOf(view), kReplayPreviewTitle, QSize(560, 420));
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(qtext(kReplayPreviewQuestion), dialog));
  auto* lines = new QPlainTextEdit(dialog);
  lines->setObjectName(QStringLiteral("replayPreviewLines"));
  lines->setReadOnly(true);
  QStringList text = preview.actions;
  // Refused actions come after those to be carried out: two actions and one skipped give three
  // lines, the last one marked.
  for (const QString& skipped : preview.skipped) text << QStringLiteral("Skipped: ") + skipped;
  lines->setPlainText(text.join(QLatin1Char('\n')));
  layout->addWidget(lines, 1);
  auto* buttons = new QDialogButtonBox(dialog);
  auto* replay = buttons->addButton(qtext(kReplayPreviewButton), QDialogButtonBox::AcceptRole);
  auto* cancel = buttons->addButton(qtext(kCancelButton), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  // Only the Replay button sets this to true, so Cancel, Escape and the window's close button all
  // count as a refusal.
  auto agreed = std::make_shared<bool>(false);
  QObject::connect(replay, &QPushButton::clicked, dialog, [dialog, agreed] {
    *agreed = true;
    dialog->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  co_await openAndAwait(dialog);
  co_return *agreed;
}

QCoro::Task<std::optional<std::string>> pickDirectoryOver(QPointer<StudioViewState> view) {
  QPointer<QFileDialog> dialog = new QFileDialog(dialogParentOf(view));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  const std::optional<QStringList> chosen = co_await openAndAwaitFiles(dialog);
  if (!chosen) co_return std::nullopt;
  // first() needs a non-empty list, so openAndAwaitFiles has to deliver at least one path whenever
  // it delivers a value.
  co_return chosen->first().toStdString();
}

// Each override returns the task of a free coroutine that has its own copy of the view pointer, so
// a running dialog does not depend on this object staying alive.
class QtRecorderDialogs final : public RecorderDialogs {
 public:
  explicit QtRecorderDialogs(QPointer<StudioViewState> view) : view_(std::move(view)) {}
  QCoro::Task<> showRecordedWorkflow(RecordedWorkflowSetup setup) override {
    return showRecordedWorkflowOver(view_, std::move(setup));
  }
  QCoro::Task<std::optional<std::string>> chooseRecordingFile(std::vector<RecordingFileEntry> files) override {
    return chooseFileOver(view_, std::move(files));
  }
  QCoro::Task<bool> confirmReplay(ReplayPreview preview) override { return confirmOver(view_, std::move(preview)); }

 private:
  QPointer<StudioViewState> view_;
};

class QtDirectoryPicker final : public DirectoryPicker {
 public:
  explicit QtDirectoryPicker(QPointer<StudioViewState> view) : view_(std::move(view)) {}
  QCoro::Task<std::optional<std::string>> pickDirectory() override { return pickDirectoryOver(view_); }

 private:
  QPointer<StudioViewState> view_;
};

}  // namespace

// QPointer turns null when the view is destroyed, so the returned object may outlive the view
// without keeping a dangling pointer.
std::shared_ptr<RecorderDialogs> makeQtRecorderDialogs(QPointer<StudioViewState> view) {
  return std::make_shared<QtRecorderDialogs>(std::move(view));
}

std::shared_ptr<DirectoryPicker> makeQtDirectoryPicker(QPointer<StudioViewState> view) {
  return std::make_shared<QtDirectoryPicker>(std::move(view));
}

}  // namespace korvane
