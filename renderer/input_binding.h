#pragma once
// The handlers of one input control. User edits go to the view's text controller and to the bind path
// while they are typed; a commit (after the auto-commit pause, or at the action key) writes the bind
// once more and reports the change command; the action key then reports the submit command. The
// handlers always read the latest build's config.

#include "renderer/input_config.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace korvane {

class StudioViewState;
class TextController;

class InputBinding : public QObject {
 public:
  InputBinding(QWidget* edit, StudioViewState& view);

  InputConfig config;
  QPointer<TextController> shown;  // the controller whose sets the control follows

  TextController* controller() const;

  // After every user edit, with the new text.
  void changed(const QString& text, int cursor);
  // The action key: editing completes (commit, focus released), then the submit. A field without a
  // submit command has already committed once; the submit does not commit a second time.
  void actionKey();
  void commit();

 private:
  std::string controllerText() const;
  void cancelPendingCommit();
  void queue(const std::string& command);

  QPointer<QWidget> edit_;
  QPointer<StudioViewState> view_;
  bool commitRunning_ = false;
};

}  // namespace korvane
