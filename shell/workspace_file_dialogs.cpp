#include "shell/workspace_file_dialogs.h"

#include "commands/dialog_widgets.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QMessageBox>

namespace korvane {
namespace {

constexpr char kJsonFilter[] = "JSON (*.json)";

// Opens the dialog and waits for it to close; the dialog deletes itself afterwards.
QCoro::Task<int> openAndWait(QPointer<QDialog> dialog) {
  if (!dialog) co_return QDialog::Rejected;
  DialogCloseWatch watch(dialog);
  dialog->open();
  if (!watch.hasFired()) co_await qCoro(&watch, &DialogCloseWatch::closed);
  co_return dialog ? dialog->result() : int(QDialog::Rejected);
}

QCoro::Task<std::optional<std::string>> chosenFile(QPointer<QFileDialog> dialog) {
  const int result = co_await openAndWait(QPointer<QDialog>(dialog.data()));
  if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  std::string path = dialog->selectedFiles().constFirst().toStdString();
  dialog->deleteLater();
  co_return path;
}

}  // namespace

QCoro::Task<std::optional<std::string>> QtWorkspaceFileDialogs::chooseSavePath(std::string title,
                                                                                std::string proposedName) {
  auto* dialog = new QFileDialog(owner_, QString::fromStdString(title));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(QString::fromUtf8(kJsonFilter));
  dialog->setDefaultSuffix(QStringLiteral("json"));
  dialog->selectFile(QString::fromStdString(proposedName));
  co_return co_await chosenFile(dialog);
}

QCoro::Task<std::optional<std::string>> QtWorkspaceFileDialogs::chooseOpenPath() {
  auto* dialog = new QFileDialog(owner_);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  co_return co_await chosenFile(dialog);
}

QCoro::Task<bool> QtWorkspaceFileDialogs::confirm(std::string question) {
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, QString(), QString::fromStdString(question),
                                              QMessageBox::Yes | QMessageBox::No, owner_);
  box->setDefaultButton(QMessageBox::No);
  co_await openAndWait(QPointer<QDialog>(box.data()));
  if (!box) co_return false;
  const bool yes = box->standardButton(box->clickedButton()) == QMessageBox::Yes;
  box->deleteLater();
  co_return yes;
}

}  // namespace korvane
