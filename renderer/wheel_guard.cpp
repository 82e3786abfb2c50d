#include "renderer/wheel_guard.h"

#include <QEvent>
#include <QWidget>

namespace korvane {
namespace {

// One filter for every guarded control: an unfocused control's wheel event is left unaccepted and
// withheld from it, so the application hands it on to the control's parents.
class FocusedWheelFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->hasFocus()) return false;
    event->ignore();
    return true;
  }
};

FocusedWheelFilter& filter() {
  static FocusedWheelFilter instance;
  return instance;
}

}  // namespace

void takeWheelOnlyWhenFocused(QWidget* control) {
  if (!control) return;
  control->setFocusPolicy(Qt::StrongFocus);
  control->installEventFilter(&filter());
}

}  // namespace korvane
