#pragma once
// The Qt dialog of a plugin form: one control per field over the form state, Cancel and the submit
// button, opened window-modal with open() over the studio view and awaited on its close. Both
// buttons are UI targets of the view: registered, hidden with their target, found by id.

#include "commands/plugin_forms.h"

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace korvane {

class StudioViewState;

class QtFormDialogs : public QObject, public FormDialogs {
  Q_OBJECT
 public:
  // `owner` is the widget the dialog opens over; `view` (may be null) registers the buttons as targets.
  QtFormDialogs(QWidget* owner, QPointer<StudioViewState> view);

  QCoro::Task<bool> showForm(FormSetup setup, std::shared_ptr<FormState> state) override;

 signals:
  void formOpened(QDialog* dialog);

 private:
  QPointer<QWidget> owner_;
  QPointer<StudioViewState> view_;
};

}  // namespace korvane
