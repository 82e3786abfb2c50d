/*
 * Delays a view's follow-ups until its single-shot timer runs out undisturbed. The timer is
 * created on demand as a child of the view; each call files its follow-up by name and restarts the
 * wait. Both live in the view's TypingPause extension.
 */
#include "renderer/typing_pause.h"

#include "renderer/studio_view_state.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <map>
#include <utility>

namespace korvane {
namespace {

struct TypingPause {
  QPointer<QTimer> timer;
  std::map<std::string, std::function<void()>> followUps;

  void runFollowUps() {
    // Emptying the map first lets a follow-up file a new one without disturbing the loop, and
    // keeps the destructor from running these again.
    auto waiting = std::exchange(followUps, {});
    for (auto& [name, followUp] : waiting)
      if (followUp) followUp();
  }
  // A view closed while typing still has its follow-ups run, once the closing is done.
  ~TypingPause() {
    if (followUps.empty()) return;
    QTimer::singleShot(0, QCoreApplication::instance(), [waiting = std::move(followUps)] {
      for (auto& [name, followUp] : waiting)
        if (followUp) followUp();
    });
  }
};

}  // namespace

void whenTypingPauses(StudioViewState& view, const std::string& name, std::function<void()> followUp) {
  auto& pause = view.extension<TypingPause>();
  pause.followUps[name] = std::move(followUp);
  if (!pause.timer) {
    pause.timer = new QTimer(&view);
    pause.timer->setSingleShot(true);
    pause.timer->setInterval(kTypingPauseMs);
    QPointer<StudioViewState> owner(&view);
    QObject::connect(pause.timer, &QTimer::timeout, &view, [owner] {
      if (owner) owner->extension<TypingPause>().runFollowUps();
    });
  }
  pause.timer->start();
}

}  // namespace korvane
