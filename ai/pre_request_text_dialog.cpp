/*
 * Lets the user edit the build instructions in a window-modal dialog and save them or return to
 * the default. The text lives in a shared input field: typing is copied into it at once, and text
 * set on it from elsewhere is copied back into the editor. Saving and resetting therefore work on
 * the field and not on the dialog. Both write the user's instructions first and then update the
 * override entry in plugin data, and they run detached while the dialog stays open.
 */
#include "ai/pre_request_text_dialog.h"

#include "ai/plugin_build_flow.h"
#include "ai/plugin_build_services.h"
#include "commands/dialog_widgets.h"
#include "core/tasks.h"
#include "renderer/icon_set.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

PreRequestTextDialog::PreRequestTextDialog(TextController* field, QWidget* parent) : QDialog(parent), field_(field) {
  setObjectName(QLatin1String(kPreRequestDialogName));
  setWindowTitle(QString::fromUtf8(kPreRequestTitle));
  setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(this);
  auto* label = new QLabel(QString::fromUtf8(kPreRequestFieldLabel), this);
  label->setObjectName(QStringLiteral("preRequestLabel"));
  column->addWidget(label);
  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName(QStringLiteral("preRequestEditor"));
  editor_->setMinimumSize(760, 520);
  editor_->setPlainText(field ? field->text() : QString());
  editor_->moveCursor(QTextCursor::Start);
  label->setBuddy(editor_);
  column->addWidget(editor_, 1);
  auto* note = new QLabel(QString::fromUtf8(kPreRequestSourceNote), this);
  note->setObjectName(QStringLiteral("preRequestNote"));
  note->setWordWrap(true);
  column->addWidget(note);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  reset_ = new QPushButton(QString::fromUtf8(kPreRequestResetText), this);
  save_ = new QPushButton(QString::fromUtf8(kPreRequestSaveText), this);
  close_ = new QPushButton(QString::fromUtf8(kPreRequestCloseText), this);
  save_->setIcon(setIcon(QStringLiteral("save"), palette().color(QPalette::ButtonText)));
  for (QPushButton* button : {reset_, save_, close_}) {
    // Push buttons in a QDialog are auto-default unless told otherwise, which would let the Enter
    // key press one of them.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  column->addLayout(buttons);
  // Closing has nothing to hand over or undo, since each edit is already in the field; only Save
  // makes it persistent.
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  // Connected after the initial text is loaded, so filling the editor does not write back to the
  // field. Later, applying_ marks changes made by showText, which must not be taken for typing.
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    if (applying_ || !field_) return;
    const QTextCursor cursor = editor_->textCursor();
    field_->syncFromControl(editor_->toPlainText(), cursor.position());
  });
}

void PreRequestTextDialog::showText(const QString& text) {
  if (field_) field_->setText(text);
  // setPlainText resets the cursor and the undo history, so it is skipped when the editor already
  // holds this text.
  if (editor_->toPlainText() == text) return;
  applying_ = true;
  editor_->setPlainText(text);
  applying_ = false;
}

QCoro::Task<> saveBuildInstructions(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                    std::string fieldId) {
  if (!view || !view->store()) co_return;
  // Taken once before the first suspension, so the written instructions and the override entry
  // agree even if the user goes on typing meanwhile.
  const QString text = view->ensureInputController(fieldId)->text();
  co_await authoring->writeUserBuildInstructions(view, text);
  // The view may have closed during the write. If the write throws instead, this point is not
  // reached and the override entry keeps its former value.
  if (!view || !view->store()) co_return;
  QPointer<WorkspaceStore> store(view->store());
  store->setPluginDataEntry(kBuildInstructionsOverrideEntry, text.toStdString());
  co_await saveNow(*store);
  showAiNotice(view, QString::fromUtf8(kPreRequestSavedNotice));
}

QCoro::Task<> resetBuildInstructions(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                     std::string fieldId, QString defaultInstructions) {
  if (!view || !view->store()) co_return;
  // Changes the field before anything is written, so the default text is in place even if the
  // write below fails.
  view->ensureInputController(fieldId)->setText(defaultInstructions);
  co_await authoring->writeUserBuildInstructions(view, defaultInstructions);
  if (!view || !view->store()) co_return;
  QPointer<WorkspaceStore> store(view->store());
  // Passes null and not the default text, so that no override is recorded for instructions that
  // are merely the default.
  store->setPluginDataEntry(kBuildInstructionsOverrideEntry, nullptr);
  co_await saveNow(*store);
  showAiNotice(view, QString::fromUtf8(kPreRequestResetNotice));
}

namespace {

// A file failure ends the handler quietly: the dialog stays open with what the user typed.
QCoro::Task<> quietly(QCoro::Task<> handler) {
  try {
    co_await std::move(handler);
  } catch (...) {
  }
}

}  // namespace

QCoro::Task<> showBuildInstructionsDialog(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                          std::string fieldId, QString defaultInstructions) {
  if (!view || !view->mounted()) co_return;
  TextController* field = view->ensureInputController(fieldId);
  QPointer<PreRequestTextDialog> dialog = new PreRequestTextDialog(field, view->view());
  // The dialog deletes itself on closing, hence the weak pointer. It is also the context object of
  // the connections below, so Qt drops them along with it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The field may also change while the dialog is open (Reset); the editor follows it.
  QObject::connect(field, &TextController::textSet, dialog, [dialog](const QString& text) {
    if (dialog) dialog->showText(text);
  });
  QObject::connect(dialog->saveButton(), &QPushButton::clicked, dialog, [view, authoring, fieldId] {
    // The coroutine takes its arguments by value, so the save can finish after the dialog and this
    // handler are gone.
    startDetached(quietly(saveBuildInstructions(view, authoring, fieldId)), QStringLiteral("save AI pre-request text"));
  });
  QObject::connect(dialog->resetButton(), &QPushButton::clicked, dialog, [view, authoring, fieldId, defaultInstructions] {
    startDetached(quietly(resetBuildInstructions(view, authoring, fieldId, defaultInstructions)),
                  QStringLiteral("reset AI pre-request text"));
  });
  // Suspends until the dialog closes; the rebuild after it runs whether or not anything was saved,
  // because typing has already changed the field.
  co_await openAndAwait(dialog);
  if (view && view->mounted()) view->scheduleRebuild();
}

}  // namespace korvane
