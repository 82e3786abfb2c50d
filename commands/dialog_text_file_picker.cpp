/*
 * Asks for one existing file through a file dialog and returns its bare name and contents, or
 * nothing when the dialog is cancelled.
 */
#include "commands/dialog_text_file_picker.h"

#include "commands/dialog_await.h"
#include "core/user_file_reading.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace korvane {

QCoro::Task<std::optional<PickedTextFile>> DialogTextFilePicker::pickTextFile() {
  QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  const std::optional<QStringList> chosen = co_await openAndAwaitFiles(dialog);
  if (!chosen) co_return std::nullopt;
  // Taking the first path needs no check, because openAndAwaitFiles turns an empty selection into
  // nothing.
  const QString path = chosen->constFirst();
  const QByteArray bytes = readUserFileOrThrow(path, kMaxPickedTextFileBytes);
  co_return PickedTextFile{QFileInfo(path).fileName().toStdString(), bytes.toStdString()};
}

}  // namespace korvane
