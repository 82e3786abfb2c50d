#pragma once
// The name on every tile of the collection tree, renamed in place: a click turns it into a field;
// the text typed reaches `onRename` after a pause (450 ms by default) and again on Enter, a click
// elsewhere or the loss of the focus; Escape undoes what the pauses already committed. Blank names
// and unchanged names are never passed on.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace korvane {

class InlineNameEditor : public QWidget {
  Q_OBJECT
 public:
  explicit InlineNameEditor(QWidget* parent = nullptr);

  // `keySuffix` is "<Kind>.<id>": the name area is "rename<suffix>", the field "nameEditor<suffix>".
  void setKeySuffix(const QString& keySuffix);
  void setName(const QString& name);
  void setMaxLines(int lines);
  void setTextColour(const QColor& colour);
  void setCommitDelay(int ms) { commitTimer_.setInterval(ms); }
  std::function<void(const QString&)> onRename;

  bool editing() const { return editing_; }
  const QString& name() const { return name_; }
  // The field, made at the first edit (null before).
  QLineEdit* field() const { return field_; }
  QLabel* nameLabel() const { return label_; }

  void startEditing();
  void finishEditing(bool cancel = false);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commitName();
  QLineEdit* ensureField();
  void showName();

  QStackedLayout* stack_;
  QLabel* label_;
  QLineEdit* field_ = nullptr;
  QString keySuffix_;
  QTimer commitTimer_;
  QString name_;
  QString nameBeforeEditing_;
  QString lastCommitted_;
  int maxLines_ = 2;
  bool editing_ = false;
};

}  // namespace korvane
