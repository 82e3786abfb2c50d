/*
 * Shows a session's key and value rows for editing, and raw JSON text in a second dialog, and
 * answers the awaiting caller once the dialog closes. Typing goes straight into the shared session
 * by row index, while adding, removing or applying JSON changes the session first and then
 * rebuilds the row controls from it. The two answer buttons store their result in a shared
 * optional that outlives the dialog. Nothing is saved here: the caller acts on the returned
 * answer.
 */
#include "commands/variables_editor_dialog.h"

#include "core/tasks.h"
#include "commands/dialog_widgets.h"
#include "renderer/icon_set.h"
#include "renderer/line_edits.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

namespace korvane {

namespace {

constexpr int kEditorWidth = 720;
constexpr int kEditorHeight = 460;
constexpr int kRawJsonHeight = 520;
constexpr int kKeyFieldWidth = 220;

QString qtext(const std::string& text) { return QString::fromStdString(text); }

void clearKeyboardFocus() {
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

// The dialog deletes itself after it finishes, so whatever is needed after the await has to live
// outside it, in shared pointers. The layout must stay a QVBoxLayout because addAnswerButtons
// casts to that type without a check.
QDialog* newDialog(QWidget* owner, const std::string& title) {
  auto* dialog = new QDialog(owner ? owner->window() : nullptr);
  dialog->setWindowTitle(qtext(title));
  QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  auto* layout = new QVBoxLayout(dialog);
  auto* heading = new QLabel(qtext(title), dialog);
  heading->setObjectName("dialogTitle");
  layout->addWidget(heading);
  return dialog;
}

// Two buttons that first take the keyboard focus away, then close the dialog with their answer.
void addAnswerButtons(QDialog* dialog, const char* rejectText, const char* acceptText,
                      std::shared_ptr<std::optional<bool>> answer) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* reject = new QPushButton(rejectText, dialog);
  auto* accept = new QPushButton(acceptText, dialog);
  accept->setDefault(true);
  // Closing the dialog by Esc or the window frame runs neither click handler, so the answer stays
  // empty and differs from an explicit false.
  QObject::connect(reject, &QPushButton::clicked, dialog, [dialog, answer] {
    clearKeyboardFocus();
    *answer = false;
    dialog->done(QDialog::Rejected);
  });
  QObject::connect(accept, &QPushButton::clicked, dialog, [dialog, answer] {
    clearKeyboardFocus();
    *answer = true;
    dialog->done(QDialog::Accepted);
  });
  buttons->addWidget(reject);
  buttons->addWidget(accept);
  static_cast<QVBoxLayout*>(dialog->layout())->addLayout(buttons);
}

// The list of rows; drawn again from the session after a row is added or removed or raw JSON applied.
// Typing changes the row's texts without drawing again.
class VariableRows : public QObject {
 public:
  VariableRows(QScrollArea* area, std::shared_ptr<VariablesEditorSession> session, QObject* parent)
      : QObject(parent), area_(area), session_(std::move(session)) {}

  void draw() {
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    for (size_t i = 0; i < session_->rows.size(); ++i) column->addWidget(rowControl(i, inner));
    column->addStretch(1);
    // takeWidget hands ownership of the old rows back. They go through deleteLater because a click
    // on a row's remove button arrives here from inside them, and the sender must survive its own
    // signal.
    if (QWidget* old = area_->takeWidget()) old->deleteLater();
    area_->setWidget(inner);
  }

 private:
  QWidget* rowControl(size_t index, QWidget* parent) {
    // This reference is good only while the row is being built; the handlers below keep the index
    // instead, since adding or erasing rows can move the elements.
    const VariableRow& row = session_->rows[index];
    auto* line = new QWidget(parent);
    line->setObjectName("variableRow");
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* key = newLineEdit(qtext(row.key), line);
    key->setObjectName("variableKey");
    key->setPlaceholderText(kVariableKeyLabel);
    key->setFixedWidth(kKeyFieldWidth);
    auto* value = newLineEdit(qtext(row.value), line);
    value->setObjectName("variableValue");
    value->setPlaceholderText(kVariableValueLabel);
    auto* remove = new QToolButton(line);
    remove->setObjectName("variableDelete");
    remove->setIcon(setIconFor(kIconClose, remove));
    remove->setText(QStringLiteral("x"));
    remove->setToolTip(kDeleteVariableTooltip);
    remove->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    layout->addWidget(key);
    layout->addSpacing(12);
    layout->addWidget(value, 1);
    layout->addSpacing(8);
    layout->addWidget(remove);
    std::shared_ptr<VariablesEditorSession> session = session_;
    // The handler holds the session and a position, not a pointer to the row. The bounds check
    // drops a late signal from a control whose row no longer exists.
    QObject::connect(key, &QLineEdit::textChanged, key, [session, index](const QString& t) {
      if (index < session->rows.size()) session->rows[index].key = t.toStdString();
    });
    QObject::connect(value, &QLineEdit::textChanged, value, [session, index](const QString& t) {
      if (index < session->rows.size()) session->rows[index].value = t.toStdString();
    });
    QObject::connect(remove, &QToolButton::clicked, this, [this, index] {
      // Erasing shifts the later rows down while their controls keep the old index, so a redraw
      // must follow at once. With rows a, b, c, removing index 1 moves c to 1, but its old field
      // still writes to 2, which the bounds check now ignores.
      if (index < session_->rows.size()) session_->rows.erase(session_->rows.begin() + static_cast<long>(index));
      draw();
    });
    return line;
  }

  // Not owned: the scroll area and this object both belong to the dialog and go away with it.
  QScrollArea* area_;
  std::shared_ptr<VariablesEditorSession> session_;
};

// Both arguments are taken by value so the coroutine frame keeps them while the raw JSON dialog is
// open. The editor may close in the meantime, which clears the QPointer, and the redraw is then
// skipped.
QCoro::Task<> runJsonButton(QPointer<VariableRows> rows, std::function<QCoro::Task<bool>()> editAsJson) {
  if (!editAsJson) co_return;
  const bool applied = co_await editAsJson();
  if (applied && rows) rows->draw();
}

}  // namespace

QtVariablesEditorDialogs::QtVariablesEditorDialogs(QWidget* owner) : owner_(owner) {}

QCoro::Task<std::optional<bool>> QtVariablesEditorDialogs::showVariablesEditor(
    std::shared_ptr<VariablesEditorSession> session) {
  QDialog* dialog = newDialog(owner_, variablesEditorTitle(session->working));
  auto* body = new QWidget(dialog);
  body->setFixedSize(kEditorWidth, kEditorHeight);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(body);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  column->addWidget(area, 1);
  auto* rows = new VariableRows(area, session, dialog);
  rows->draw();
  column->addSpacing(8);
  auto* add = new QPushButton(kAddVariableText, body);
  add->setIcon(setIconFor(kIconAdd, add));
  add->setObjectName("addVariable");
  QObject::connect(add, &QPushButton::clicked, rows, [rows, session] {
    session->rows.push_back({});
    rows->draw();
  });
  column->addWidget(add, 0, Qt::AlignLeft);
  column->addSpacing(8);
  auto* json = new QPushButton(kEditAsJsonText, body);
  json->setObjectName("editAsJson");
  QPointer<VariableRows> guard(rows);
  // The edit runs detached and can outlive this dialog, hence the guard rather than the raw
  // pointer that the add button uses.
  QObject::connect(json, &QPushButton::clicked, rows, [guard, session] {
    startDetached(runJsonButton(guard, session->editAsJson), QStringLiteral("raw JSON edit"));
  });
  column->addWidget(json, 0, Qt::AlignLeft);
  dialog->layout()->addWidget(body);

  auto answer = std::make_shared<std::optional<bool>>();
  addAnswerButtons(dialog, kEditorCancelText, kEditorSaveText, answer);
  emit dialogOpened(dialog);
  co_await openAndAwait(dialog);
  // True for Save, false for Cancel, empty when the dialog was closed without either button.
  co_return *answer;
}

QCoro::Task<std::optional<std::string>> QtVariablesEditorDialogs::showRawJson(std::string text) {
  QDialog* dialog = newDialog(owner_, kRawJsonTitle);
  auto* label = new QLabel(kRawJsonLabel, dialog);
  dialog->layout()->addWidget(label);
  auto* field = new QPlainTextEdit(qtext(text), dialog);
  field->setObjectName("rawJson");
  field->setFixedSize(kEditorWidth, kRawJsonHeight);
  dialog->layout()->addWidget(field);
  // The text is mirrored on each change because the field may be gone by the time the await
  // returns. Without a change the caller gets its own text back exactly.
  auto edited = std::make_shared<std::string>(std::move(text));
  QObject::connect(field, &QPlainTextEdit::textChanged, field,
                   [field, edited] { *edited = field->toPlainText().toStdString(); });
  auto answer = std::make_shared<std::optional<bool>>();
  addAnswerButtons(dialog, kEditorCancelText, kApplyJsonText, answer);
  emit dialogOpened(dialog);
  co_await openAndAwait(dialog);
  // An empty optional also differs from true, so dismissing the dialog counts as a cancel.
  if (*answer != true) co_return std::nullopt;
  co_return *edited;
}

}  // namespace korvane
