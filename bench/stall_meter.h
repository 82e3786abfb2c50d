#pragma once
// The longest stall of the UI thread while it works: the largest gap between ticks of a 5 ms timer
// on it, from start() to stop().

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace korvane::bench {

class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  qint64 stop() {
    tick();
    timer_.stop();
    return longest_;
  }

 private:
  void tick() {
    const qint64 now = clock_.elapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

}  // namespace korvane::bench
