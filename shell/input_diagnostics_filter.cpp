/*
 * Turns raw input into diagnostic records without consuming it. The filter sits on the application
 * object, so eventFilter is offered events before their receivers, keeps those aimed at a QWindow
 * and converts the pointer and key ones into records for the recorder it owns. Pointer events also
 * stamp the last interaction before they are recorded; key events do not.
 */
#include "shell/input_diagnostics_filter.h"

#include "plugins/last_interaction.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>

namespace korvane {
namespace {

std::string pointerKind(const QPointerEvent* event) {
  const QPointingDevice* device = event->pointingDevice();
  if (!device) return "unknown";
  switch (device->type()) {
    case QInputDevice::DeviceType::Mouse: return "mouse";
    case QInputDevice::DeviceType::TouchScreen: return "touch";
    case QInputDevice::DeviceType::TouchPad: return "trackpad";
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
      // Stylus and airbrush share a device type with their eraser end, so the pointer type tells
      // the two apart.
      return device->pointerType() == QPointingDevice::PointerType::Eraser ? "invertedStylus" : "stylus";
    default: return "unknown";
  }
}

PointerDiagnostic pointerOf(const char* type, QSinglePointEvent* event) {
  PointerDiagnostic diagnostic;
  diagnostic.type = type;
  // The point count is checked first because point(0) needs at least one point; without one the id
  // is 0.
  diagnostic.pointer = event->pointCount() ? event->point(0).id() : 0;
  diagnostic.kind = pointerKind(event);
  diagnostic.x = event->position().x();
  diagnostic.y = event->position().y();
  diagnostic.buttons = static_cast<int>(event->buttons());
  return diagnostic;
}

// A key that produces printable text: recording its label would spell out what is typed.
bool typesText(const QKeyEvent* event) {
  const QString text = event->text();
  // all_of is true for an empty range, hence the emptiness test: Shift has no text and keeps its
  // label, as does Return, whose "\r" is not printable.
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

InputDiagnosticsFilter::InputDiagnosticsFilter(WorkspaceStore& store, QObject* parent)
    : QObject(parent), recorder_(new InputDiagnostics(store, this)) {
  // The recorder is a child of this object and so lives until after the destructor has removed the
  // filter.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

InputDiagnosticsFilter::~InputDiagnosticsFilter() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool InputDiagnosticsFilter::eventFilter(QObject* watched, QEvent* event) {
  // Events reach a window first and are then passed on to widgets: count them there only.
  if (!watched->isWindowType()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      stampLastInteraction();
      recorder_->recordPointerEvent(pointerOf("pointer.down", static_cast<QMouseEvent*>(event)));
      break;
    case QEvent::MouseButtonRelease:
      stampLastInteraction();
      recorder_->recordPointerEvent(pointerOf("pointer.up", static_cast<QMouseEvent*>(event)));
      break;
    case QEvent::Wheel:
      stampLastInteraction();
      recorder_->recordPointerEvent(pointerOf("pointer.signal", static_cast<QWheelEvent*>(event)));
      break;
    case QEvent::TouchCancel: {
      stampLastInteraction();
      auto* touch = static_cast<QTouchEvent*>(event);
      for (const QEventPoint& point : touch->points()) {
        // A cancel covers the whole touch sequence, so each point gets its own record, with no
        // buttons.
        PointerDiagnostic diagnostic{"pointer.cancel", point.id(), pointerKind(touch), point.position().x(),
                                     point.position().y(), 0};
        recorder_->recordPointerEvent(diagnostic);
      }
      break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      KeyDiagnostic diagnostic;
      // Auto-repeat is tested first, so a repeated press and a repeated release both become
      // "key.repeat".
      diagnostic.type = key->isAutoRepeat() ? "key.repeat" : event->type() == QEvent::KeyPress ? "key.down" : "key.up";
      diagnostic.typesText = typesText(key);
      if (!diagnostic.typesText && key->key() != 0 && key->key() != Qt::Key_unknown)
        diagnostic.label = QKeySequence(key->key()).toString().toStdString();
      // Spontaneous events come from the window system; one sent from within the program counts as
      // synthesized.
      diagnostic.synthesized = !event->spontaneous();
      recorder_->recordKeyEvent(diagnostic);
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace korvane
