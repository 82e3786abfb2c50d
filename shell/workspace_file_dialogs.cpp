/*
 * Implements the workspace's file and question prompts with Qt dialogs, as coroutines that suspend
 * until the user answers. Both path choosers share chosenFile, and a cancelled dialog yields an
 * empty optional.
 */
#include "shell/workspace_file_dialogs.h"

#include "commands/dialog_await.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QMessageBox>

namespace korvane {
namespace {

constexpr char kJsonFilter[] = "JSON (*.json)";

// Only the first path is returned, so a result that is present must hold at least one.
QCoro::Task<std::optional<std::string>> chosenFile(QPointer<QFileDialog> dialog) {
  const std::optional<QStringList> chosen = co_await openAndAwaitFiles(dialog);
  if (!chosen) co_return std::nullopt;
  co_return chosen->constFirst().toStdString();
}

}  // namespace

QCoro::Task<std::optional<std::string>> QtWorkspaceFileDialogs::chooseSavePath(std::string title,
                                                                                std::string proposedName) {
  auto* dialog = new QFileDialog(owner_, QString::fromStdString(title));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(QString::fromUtf8(kJsonFilter));
  // Added when the user types a name without an extension.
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
  // The box is a child of the owner and can be destroyed with it during the wait, so it is held by
  // QPointer and checked again afterwards; a vanished box counts as no.
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, QString(), QString::fromStdString(question),
                                              QMessageBox::Yes | QMessageBox::No, owner_);
  // Pressing Enter straight away therefore declines.
  box->setDefaultButton(QMessageBox::No);
  co_await openAndAwait(box.data());
  if (!box) co_return false;
  // Read the answer before the box is scheduled for deletion.
  const bool yes = box->standardButton(box->clickedButton()) == QMessageBox::Yes;
  box->deleteLater();
  co_return yes;
}

}  // namespace korvane
