#pragma once
// A NodeEvents that writes down the gesture reports of drag sources, drop zones, the flow canvas and
// tab buttons, in order, as (kind, command, payload or node) entries.

#include "renderer/node_events.h"

#include <string>
#include <vector>

namespace korvane::test {

struct GestureReport {
  std::string kind;  // "tap", "drop", "run", "tab", "close"
  std::string command;
  Json value;  // the payload of "drop" and "run", the node of the others
  bool operator==(const GestureReport&) const = default;
};

inline void PrintTo(const GestureReport& r, std::ostream* os) {
  *os << r.kind << " " << r.command << " " << r.value.dump();
}

class GestureEvents : public NodeEvents {
 public:
  void buttonPressed(StudioViewState&, const Json&) override {}
  void iconButtonPressed(StudioViewState&, const Json&) override {}
  void dropdownChanged(StudioViewState&, const Json&, const std::string&, const std::string&) override {}
  void inputCommandSubmitted(StudioViewState&, const std::string&, const Json&) override {}
  void nodeTapped(StudioViewState&, const Json& node, const std::string& command) override {
    seen.push_back({"tap", command, node});
  }
  void nodeDropped(StudioViewState&, const Json&, const std::string& command, const Json& payload) override {
    seen.push_back({"drop", command, payload});
  }
  void nodeCommandRun(StudioViewState&, const std::string& command, const Json& payload) override {
    seen.push_back({"run", command, payload});
  }
  void tabButtonPressed(StudioViewState&, const Json& node) override { seen.push_back({"tab", "", node}); }
  void tabButtonClosePressed(StudioViewState&, const Json& node) override { seen.push_back({"close", "", node}); }

  std::vector<GestureReport> seen;
};

}  // namespace korvane::test
