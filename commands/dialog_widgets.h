#pragma once
// The Qt dialogs behind DialogService: window-modal QDialogs opened with open() over the studio view
// and awaited on their close, so the dispatchers never re-enter through a nested event loop.

#include "commands/dialog_await.h"
#include "commands/message_dialogs.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace korvane {

// Builds the control that shows a node tree inside a dialog: the plugin modal's content, or a node
// modal's children gathered in one column node.
using DialogContentFactory = std::function<QWidget*(const Json& node, QWidget* parent)>;

class QtDialogService : public QObject, public DialogService {
  Q_OBJECT
 public:
  // `owner` is the studio view the dialogs open over. Without factories, content is shown as text.
  explicit QtDialogService(QWidget* owner, DialogContentFactory pluginContent = {},
                           DialogContentFactory nodeChild = {});
  ~QtDialogService() override;

  QCoro::Task<> showMessage(MessageDialogSetup desc) override;
  QCoro::Task<> showPluginModal(PluginModalSetup desc) override;
  QCoro::Task<> showNodeModal(NodeModalSetup desc, ModalButtonRunner runButton) override;
  void closeTopDialog() override;
  void closeDialogWith(DialogHandle handle) override;

  // The open dialogs, bottom first (tests answer them through this).
  std::vector<QDialog*> openDialogs() const;
  QDialog* topDialog() const;

  // A plain rendering of a node tree: texts and text areas as text, anything else as indented JSON.
  static QWidget* plainContent(const Json& node, QWidget* parent);

 signals:
  void dialogOpened(QDialog* dialog);

 private:
  struct Entry {
    DialogHandle handle;
    QPointer<QDialog> dialog;
  };
  QDialog* newDialog(const std::string& title, DialogHandle* handle);
  void prune();

  QPointer<QWidget> owner_;
  DialogContentFactory pluginContent_;
  DialogContentFactory nodeChild_;
  std::vector<Entry> stack_;
  DialogHandle nextHandle_ = 1;
};

}  // namespace korvane
