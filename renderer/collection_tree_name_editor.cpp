/*
 * Swaps a label for a text field in a stacked layout while a name is edited. A left click on the
 * label starts editing, typing restarts the commit timer, and Enter or loss of focus commits what
 * is left. The editor does not change name_ itself: a new name goes out through onRename, and the
 * label shows it once the owner calls setName.
 */
#include "renderer/collection_tree_name_editor.h"

#include "renderer/line_edits.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedLayout>

namespace korvane {

InlineNameEditor::InlineNameEditor(QWidget* parent) : QWidget(parent) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  label_ = new QLabel;
  label_->setTextFormat(Qt::PlainText);
  label_->setCursor(Qt::IBeamCursor);
  // Ignoring the text's width keeps a long name from widening the tile.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label_->installEventFilter(this);
  stack_->addWidget(label_);
  QFont font = label_->font();
  font.setPixelSize(12);
  font.setWeight(QFont::DemiBold);
  label_->setFont(font);

  // Each edit restarts the timer, so keys typed at 0, 200 and 400 ms lead to one commit at 850 ms.
  commitTimer_.setSingleShot(true);
  commitTimer_.setInterval(450);
  connect(&commitTimer_, &QTimer::timeout, this, [this] { commitName(); });
}

// The field is made when editing first starts: a tree shows many names and edits few.
QLineEdit* InlineNameEditor::ensureField() {
  if (field_) return field_;
  field_ = newLineEdit();
  field_->setObjectName(QStringLiteral("nameEditor") + keySuffix_);
  field_->setFrame(false);
  field_->setTextMargins(0, 0, 0, 0);
  field_->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid palette(highlight); "
                                       "padding: 0px; background: transparent; }"));
  field_->setFont(label_->font());
  // Takes over a colour that setTextColour gave the label before the field existed.
  field_->setPalette(label_->palette());
  field_->installEventFilter(this);
  stack_->addWidget(field_);
  // textEdited is not emitted for setText, so filling the field in startEditing does not start the
  // timer.
  connect(field_, &QLineEdit::textEdited, this, [this] { commitTimer_.start(); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { finishEditing(false); });
  return field_;
}

void InlineNameEditor::setKeySuffix(const QString& keySuffix) {
  keySuffix_ = keySuffix;
  label_->setObjectName(QStringLiteral("rename") + keySuffix);
  if (field_) field_->setObjectName(QStringLiteral("nameEditor") + keySuffix);
}

void InlineNameEditor::setName(const QString& name) {
  if (name == name_ && !label_->toolTip().isEmpty()) return;
  // The field is left alone, so a setName during editing does not disturb the text or cursor.
  name_ = name;
  showName();
}

void InlineNameEditor::setMaxLines(int lines) {
  if (lines == maxLines_) return;
  maxLines_ = lines;
  showName();
}

void InlineNameEditor::setTextColour(const QColor& colour) {
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  label_->setPalette(palette);
  if (field_) field_->setPalette(palette);
}

void InlineNameEditor::showName() {
  label_->setToolTip(name_);
  label_->setWordWrap(maxLines_ > 1);
  const QFontMetrics metrics(label_->font());
  label_->setMaximumHeight(metrics.lineSpacing() * maxLines_ + 2);
  // 400 serves until the label has a width; the resize event then cuts a one-line name again.
  const int width = label_->width() > 0 ? label_->width() : 400;
  label_->setText(maxLines_ > 1 ? name_ : metrics.elidedText(name_, Qt::ElideRight, width));
}

void InlineNameEditor::startEditing() {
  // Kept apart from name_, which setName may change after a commit during editing, so Escape can
  // still go back.
  nameBeforeEditing_ = name_;
  lastCommitted_ = name_;
  ensureField();
  field_->setText(name_);
  field_->setCursorPosition(static_cast<int>(name_.size()));
  editing_ = true;
  stack_->setCurrentWidget(field_);
  field_->setFocus(Qt::MouseFocusReason);
}

void InlineNameEditor::commitName() {
  const QString text = field_->text().trimmed();
  if (text.isEmpty() || text == lastCommitted_) return;
  // Set before the callback, so a commit made from within it does not pass on the same text again.
  lastCommitted_ = text;
  if (onRename) onRename(text);
}

void InlineNameEditor::finishEditing(bool cancel) {
  if (!editing_) return;
  commitTimer_.stop();
  if (cancel) {
    // Only a name already sent has to be undone: if a pause committed "Use" for "Users", Escape
    // sends "Users"; before a pause it sends nothing.
    if (lastCommitted_ != nameBeforeEditing_ && onRename) onRename(nameBeforeEditing_);
  } else {
    commitName();
  }
  // Must come before the field is hidden, since that takes its focus away and the FocusOut would
  // otherwise commit the text Escape just dropped.
  editing_ = false;
  stack_->setCurrentWidget(label_);
  field_->clearFocus();
}

bool InlineNameEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label_) {
    if (event->type() == QEvent::MouseButtonPress) {
      // Accepting the press makes the label receive the matching release, which starts the
      // editing.
      event->accept();
      return true;  // the press is the name's, not the row's
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      startEditing();
      return true;
    }
    if (event->type() == QEvent::Resize && maxLines_ == 1) showName();
    return false;
  }
  if (field_ && watched == field_) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Escape is consumed here, so it does not travel on to a parent such as a dialog.
      finishEditing(true);
      return true;
    }
    if (event->type() == QEvent::FocusOut && editing_) finishEditing(false);
  }
  return false;
}

}  // namespace korvane
