#pragma once
// The Qt dialogs of the plugin data editor: the variables editor (rows of key and value, "Add
// Variable", "JSON", Cancel and Save) and the raw JSON dialog stacked over it. Both open window-modal
// with open() and are awaited on their close.

#include "commands/plugin_data_editor.h"

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace korvane {

class QtVariablesEditorDialogs : public QObject, public VariablesEditorDialogs {
  Q_OBJECT
 public:
  explicit QtVariablesEditorDialogs(QWidget* owner);

  QCoro::Task<std::optional<bool>> showVariablesEditor(std::shared_ptr<VariablesEditorSession> session) override;
  QCoro::Task<std::optional<std::string>> showRawJson(std::string text) override;

 signals:
  void dialogOpened(QDialog* dialog);

 private:
  QPointer<QWidget> owner_;
};

}  // namespace korvane
