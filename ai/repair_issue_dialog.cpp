/*
 * Asks for a free-text problem description in a window-modal form and hands it back through a
 * coroutine. The coroutine opens the dialog over the view, waits until it closes and returns what
 * the accept handler stored.
 */
#include "ai/repair_issue_dialog.h"

#include "commands/dialog_widgets.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"

#include <QCoro/QCoroSignal>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace korvane {

RepairIssueDialog::RepairIssueDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QLatin1String(kRepairIssueDialogName));
  setWindowTitle(QString::fromUtf8(kRepairIssueTitle));
  setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(this);
  auto* label = new QLabel(QString::fromUtf8(kRepairIssueLabel), this);
  label->setObjectName(QStringLiteral("repairIssueLabel"));
  column->addWidget(label);
  field_ = new QPlainTextEdit(this);
  field_->setObjectName(QStringLiteral("repairIssueField"));
  field_->setPlaceholderText(QString::fromUtf8(kRepairIssueHint));
  const int line = field_->fontMetrics().lineSpacing();
  // The height follows the font: with a line spacing of 16 the field stays between 76 and 140
  // pixels.
  field_->setMinimumHeight(line * 4 + 12);
  field_->setMaximumHeight(line * 8 + 12);
  field_->setMinimumWidth(480);
  label->setBuddy(field_);
  column->addWidget(field_);
  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(QString::fromUtf8(kRepairIssueCancel), QDialogButtonBox::RejectRole);
  fix_ = buttons->addButton(QString::fromUtf8(kRepairIssueFix), QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

// Blank input gives an empty string. Accepting a blank field therefore still yields a value,
// unlike cancelling.
QString RepairIssueDialog::issue() const { return field_->toPlainText().trimmed(); }

QCoro::Task<std::optional<QString>> buildRepairIssueDialog(QPointer<StudioViewState> view) {
  if (!view || !view->mounted()) co_return std::nullopt;
  QPointer<RepairIssueDialog> dialog = new RepairIssueDialog(view->view());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog deletes itself on close, so the text is copied out on acceptance into storage that
  // the handler and this coroutine share. Reading the field after the wait could touch a deleted
  // dialog.
  auto answer = std::make_shared<std::optional<QString>>();
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, answer] {
    if (dialog) *answer = dialog->issue();
  });
  co_await openAndAwait(dialog);
  co_return *answer;
}

}  // namespace korvane
