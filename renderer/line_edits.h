#pragma once
// One-line text fields that hold whole values. A bare QLineEdit stops at 32,767 characters and cuts a
// longer text set into it without a word, so a long URL, header or variable would be written back
// shortened the next time the field commits. Every line edit the program makes goes through here.

#include <QString>

#include <limits>

class QComboBox;
class QLineEdit;
class QWidget;

namespace korvane {

// The length a field accepts: anything a value can hold.
inline constexpr int kLineEditMaxLength = std::numeric_limits<int>::max();

// Lifts the field's length limit; its text is kept whole.
void allowFullLength(QLineEdit* edit);

// A new one-line field holding `text`, its length limit lifted.
QLineEdit* newLineEdit(const QString& text = {}, QWidget* parent = nullptr);

// Makes `combo` editable or not; the line edit it then gets has its length limit lifted.
void setComboEditable(QComboBox* combo, bool editable);

}  // namespace korvane
