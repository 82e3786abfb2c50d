#include "runner/frame_log.h"

#include <QApplication>
#include <QDateTime>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace korvane {

namespace {

// A paint smaller than this many pixels (a caret, a hovered button's edge) is not a frame.
constexpr int kSizeablePaintPixels = 64 * 64;

class FrameLog : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() && !pending_) {
      const QRect painted = static_cast<QPaintEvent*>(event)->rect();
      if (painted.width() * painted.height() >= kSizeablePaintPixels) {
        pending_ = true;
        // Once the turn's painting (and the flush to the screen that follows it) is done.
        QTimer::singleShot(0, this, [this] {
          pending_ = false;
          std::fprintf(stderr, "%s %lld\n", kFrameLogTag, static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
          std::fflush(stderr);
        });
      }
    }
    return false;
  }

 private:
  bool pending_ = false;
};

}  // namespace

void installFrameLogWhenAsked(QApplication& app) {
  if (qEnvironmentVariableIsEmpty(kFrameLogVariable)) return;
  app.installEventFilter(new FrameLog(&app));
}

}  // namespace korvane
