/*
 * Lifts the length limit of line edits, new or in a combo.
 */
#include "renderer/line_edits.h"

#include <QComboBox>
#include <QLineEdit>

namespace korvane {

void allowFullLength(QLineEdit* edit) {
  if (edit) edit->setMaxLength(kLineEditMaxLength);
}

QLineEdit* newLineEdit(const QString& text, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // Must precede setText, which cuts to the limit in force.
  allowFullLength(edit);
  edit->setText(text);
  return edit;
}

void setComboEditable(QComboBox* combo, bool editable) {
  combo->setEditable(editable);
  // A combo that is not editable has no line edit; the null is skipped.
  allowFullLength(combo->lineEdit());
}

}  // namespace korvane
