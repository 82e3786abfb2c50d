#pragma once
// A studio view whose accordion delays run on a hand-moved clock: `advance` fires every delay that
// falls due, in order, and lets the view rebuild after each, as the event loop would between frames.

#include "studio_fixture.h"

#include "renderer/accordion_node.h"
#include "renderer/accordion_state.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace korvane::test {

class AccordionFixture : public StudioFixture {
 public:
  explicit AccordionFixture(StudioViewRole role = StudioViewRole::main, QSize size = QSize(600, 800))
      : StudioFixture(size, role) {
    accordionStatesOf(view->state()).delay = [this](int ms, QObject* context, std::function<void()> fn) {
      pending_.push_back({now_ + ms, order_++, QPointer<QObject>(context), std::move(fn)});
    };
  }

  // Moves the clock by `ms`, firing what falls due on the way.
  void advance(int ms) {
    const long target = now_ + ms;
    for (;;) {
      auto next = pending_.end();
      for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->due <= target && (next == pending_.end() || it->due < next->due ||
                                  (it->due == next->due && it->order < next->order)))
          next = it;
      if (next == pending_.end()) break;
      Pending fired = std::move(*next);
      pending_.erase(next);
      now_ = fired.due;
      if (fired.context) fired.fn();
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    now_ = target;
  }
  size_t pendingDelays() const { return pending_.size(); }

  AccordionControl* accordion(const std::string& id) const { return qobject_cast<AccordionControl*>(control(id)); }
  void tapHeader(const std::string& id) {
    AccordionControl* a = accordion(id);
    ASSERT_NE(a, nullptr) << id;
    QTest::mouseClick(a->header(), Qt::LeftButton);
  }

 private:
  struct Pending {
    long due;
    long order;
    QPointer<QObject> context;
    std::function<void()> fn;
  };
  long now_ = 0;
  long order_ = 0;
  std::vector<Pending> pending_;
};

}  // namespace korvane::test
