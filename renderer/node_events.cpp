/*
 * Holds the one handler that controls report to by default, starting with one that does nothing.
 */
#include "renderer/node_events.h"

namespace korvane {
namespace {

class IgnoredNodeEvents : public NodeEvents {
 public:
  void buttonPressed(StudioViewState&, const Json&) override {}
  void iconButtonPressed(StudioViewState&, const Json&) override {}
  void dropdownChanged(StudioViewState&, const Json&, const std::string&, const std::string&) override {}
  void inputCommandSubmitted(StudioViewState&, const std::string&, const Json&) override {}
};

std::shared_ptr<NodeEvents>& installed() {
  static std::shared_ptr<NodeEvents> events = std::make_shared<IgnoredNodeEvents>();
  return events;
}

}  // namespace

QCoro::Task<Json> NodeEvents::pageActionCalled(QPointer<StudioViewState>, Json, Json, std::string) {
  co_return Json{{"ok", false}, {"error", kPageActionsUnavailable}};
}

void setNodeEvents(std::shared_ptr<NodeEvents> events) {
  // A null handler is replaced by the do-nothing one, so installedNodeEvents can dereference
  // without a check.
  installed() = events ? std::move(events) : std::make_shared<IgnoredNodeEvents>();
}

// The reference is good until setNodeEvents replaces the handler, unless someone else also holds
// it.
NodeEvents& installedNodeEvents() { return *installed(); }

}  // namespace korvane
