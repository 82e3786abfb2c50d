/*
 * Shows source text for confirmation and reports the answer as a bool. confirmGeneratedSource
 * creates the dialog over the view, waits until it has closed and returns a flag set only by the
 * accepted signal, so Cancel, Escape and the window's close button all count as refusal.
 */
#include "ai/generated_source_dialog.h"

#include "commands/dialog_widgets.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"

#include <QCoro/QCoroSignal>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace korvane {

GeneratedSourceDialog::GeneratedSourceDialog(const QString& lead, const QString& source, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QLatin1String(kGeneratedSourceDialogName));
  setWindowTitle(QString::fromUtf8(kGeneratedSourceTitle));
  setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(this);
  lead_ = new QLabel(lead, this);
  lead_->setObjectName(QStringLiteral("generatedSourceLead"));
  // Without this, QLabel guesses the format, and a lead containing markup would be rendered
  // instead of shown literally.
  lead_->setTextFormat(Qt::PlainText);
  lead_->setWordWrap(true);
  column->addWidget(lead_);
  source_ = new QPlainTextEdit(this);
  source_->setObjectName(QStringLiteral("generatedSourceText"));
  source_->setReadOnly(true);
  source_->setLineWrapMode(QPlainTextEdit::NoWrap);
  source_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  source_->setPlainText(source);
  source_->setMinimumSize(720, 440);
  column->addWidget(source_, 1);
  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(QString::fromUtf8(kDoNotInstallText), QDialogButtonBox::RejectRole);
  // The roles connect the buttons to the outcome: AcceptRole triggers accepted, RejectRole
  // rejected.
  install_ = buttons->addButton(QString::fromUtf8(kInstallGeneratedText), QDialogButtonBox::AcceptRole);
  // Enter in the dialog must not install: nothing is the default button.
  cancel_->setAutoDefault(false);
  install_->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

QCoro::Task<bool> confirmGeneratedSource(QPointer<StudioViewState> view, QString lead, QString source) {
  if (!view || !view->mounted()) co_return false;
  QPointer<GeneratedSourceDialog> dialog = new GeneratedSourceDialog(lead, source, view->view());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The flag is shared with the lambda because WA_DeleteOnClose destroys the dialog on closing;
  // the result must not be read from the dialog afterwards.
  auto accepted = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::accepted, dialog, [accepted] { *accepted = true; });
  co_await openAndAwait(dialog);
  co_return *accepted;
}

}  // namespace korvane
