/*
 * Builds each dialog inside a coroutine, suspends until it closes, and turns the outcome into the
 * return value. Dialogs from newDialog delete themselves once finished, so code after the wait
 * uses only the result code or data copied out earlier, as editSource does with its text. Callers
 * obtain an implementation through pluginDialogsFor, which prefers the one held in a process-wide
 * slot over a new Qt one.
 */
#include "commands/plugin_dialogs.h"

#include "commands/dialog_widgets.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

namespace korvane {

namespace {

// The slot is created empty on first use and returned by reference, so that setPluginDialogs can
// assign to it.
std::shared_ptr<PluginDialogs>& installedDialogs() {
  static std::shared_ptr<PluginDialogs> dialogs;
  return dialogs;
}

QFont monospace() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(12);
  return font;
}

QPlainTextEdit* sourceView(const QString& text, bool readOnly) {
  auto* edit = new QPlainTextEdit(text);
  edit->setFont(monospace());
  edit->setReadOnly(readOnly);
  // Set after setReadOnly, which chooses interaction flags of its own; read-only source thus stays
  // selectable by keyboard as well as by mouse.
  edit->setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                         : Qt::TextEditorInteraction);
  edit->setContentsMargins(12, 12, 12, 12);
  return edit;
}

// Cancel rejects the dialog, the button named acceptLabel accepts it.
QDialogButtonBox* cancelAndAcceptButtons(QDialog* dialog, const QString& acceptLabel) {
  // The box has no parent here; the layout it is added to hands it to the dialog. The clicks are
  // wired straight to the dialog, not through the box's own signals.
  auto* buttons = new QDialogButtonBox;
  QObject::connect(buttons->addButton(QString::fromUtf8(kCancelLabel), QDialogButtonBox::RejectRole),
                   &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(buttons->addButton(acceptLabel, QDialogButtonBox::AcceptRole), &QPushButton::clicked, dialog,
                   &QDialog::accept);
  return buttons;
}

QDialog* newDialog(QWidget* parent, const QString& title) {
  auto* dialog = new QDialog(parent);
  dialog->setWindowTitle(title);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  // Deletion hangs on finished alone and is deferred, so other handlers of finished still see the
  // dialog and its children.
  QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  return dialog;
}

}  // namespace

// The owner may be destroyed before a dialog is asked for; then the active window serves, and
// without one the dialog has no parent.
QWidget* QtPluginDialogs::parentWidget() const { return parent_ ? parent_->window() : QApplication::activeWindow(); }

QCoro::Task<> QtPluginDialogs::showManifest(QString title, QString manifestJson, QString source) {
  QPointer<QDialog> dialog = newDialog(parentWidget(), title);
  auto* layout = new QVBoxLayout(dialog);
  auto* tabs = new QTabWidget;
  tabs->setFixedSize(820, 560);
  tabs->addTab(sourceView(manifestJson, true), QString::fromUtf8(kManifestTabTitle));
  tabs->addTab(sourceView(source, true), QString::fromUtf8(kSourceTabTitle));
  layout->addWidget(tabs);
  auto* buttons = new QDialogButtonBox;
  QObject::connect(buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole), &QPushButton::clicked,
                   dialog, &QDialog::reject);
  layout->addWidget(buttons);
  co_await openAndAwait(dialog);
}

QCoro::Task<std::optional<QString>> QtPluginDialogs::editSource(QString title, QString text, QString acceptLabel,
                                                                 QSize size) {
  QPointer<QDialog> dialog = newDialog(parentWidget(), title);
  auto* layout = new QVBoxLayout(dialog);
  auto* label = new QLabel(QString::fromUtf8(kPluginSourceLabel));
  QPointer<QPlainTextEdit> editor = sourceView(text, false);
  editor->setFixedSize(size);
  layout->addWidget(label);
  layout->addWidget(editor);
  layout->addWidget(cancelAndAcceptButtons(dialog, acceptLabel));
  // The text is taken when the dialog closes, before it is released.
  auto edited = std::make_shared<QString>();
  // This also runs on cancel, where the copied text is simply not returned. The deleteLater
  // connected earlier in newDialog is deferred, so the editor still exists here.
  QObject::connect(dialog, &QDialog::finished, dialog, [editor, edited] {
    if (editor) *edited = editor->toPlainText();
  });
  const int result = co_await openAndAwait(dialog);
  // Accepting an emptied editor returns an empty text, which differs from the missing value of a
  // cancel.
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *edited;
}

QCoro::Task<bool> QtPluginDialogs::confirm(QString title, QString text, QString acceptLabel) {
  QPointer<QDialog> dialog = newDialog(parentWidget(), title);
  auto* layout = new QVBoxLayout(dialog);
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  layout->addWidget(label);
  layout->addWidget(cancelAndAcceptButtons(dialog, acceptLabel));
  const int result = co_await openAndAwait(dialog);
  co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> QtPluginDialogs::pickDirectory() {
  QPointer<QFileDialog> dialog = new QFileDialog(parentWidget());
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  const std::optional<QStringList> chosen = co_await openAndAwaitFiles(dialog);
  if (!chosen) co_return std::nullopt;
  // Relies on an answer holding at least one path, since first() needs a non-empty list.
  co_return chosen->first();
}

QCoro::Task<QStringList> QtPluginDialogs::pickPluginFiles() {
  QPointer<QFileDialog> dialog = new QFileDialog(parentWidget());
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilter(QStringLiteral("Plugin files (*.js *.json)"));
  const std::optional<QStringList> chosen = co_await openAndAwaitFiles(dialog);
  co_return chosen.value_or(QStringList());
}

// Passing null empties the slot, and pluginDialogsFor goes back to Qt dialogs.
void setPluginDialogs(std::shared_ptr<PluginDialogs> dialogs) { installedDialogs() = std::move(dialogs); }

std::shared_ptr<PluginDialogs> pluginDialogsFor(QWidget* parent) {
  // An installed implementation is shared by all callers and the parent is ignored; otherwise each
  // call makes a new object that only watches the parent.
  if (installedDialogs()) return installedDialogs();
  return std::make_shared<QtPluginDialogs>(QPointer<QWidget>(parent));
}

}  // namespace korvane
