#pragma once
// The command layer's answer to what the renderer's controls report: a button press goes to the press
// handlers, a dropdown choice to the node action handler, an input's command or a drag and drop gesture
// onto the view's queue, a tab button's press to the request tabs or the node action handler.

#include "renderer/node_events.h"

namespace korvane {

class CommandNodeEvents : public NodeEvents {
 public:
  void buttonPressed(StudioViewState& view, const Json& node) override;
  void iconButtonPressed(StudioViewState& view, const Json& node) override;
  void dropdownChanged(StudioViewState& view, const Json& node, const std::string& bind,
                       const std::string& value) override;
  void inputCommandSubmitted(StudioViewState& view, const std::string& command, const Json& node) override;
  void interactionRecorded(StudioViewState& view, const std::string& kind, const Json& values) override;
  void bindWriteStarting(StudioViewState& view, const std::string& path, const std::string& text) override;
  void commandRunImmediately(StudioViewState& view, const std::string& command, const Json& payload) override;
  QCoro::Task<Json> pageActionCalled(QPointer<StudioViewState> view, Json node, Json arguments,
                                     std::string callerUrl) override;
  void nodeTapped(StudioViewState& view, const Json& node, const std::string& command) override;
  void nodeDropped(StudioViewState& view, const Json& node, const std::string& command, const Json& payload) override;
  void nodeCommandRun(StudioViewState& view, const std::string& command, const Json& payload) override;
  void tabButtonPressed(StudioViewState& view, const Json& node) override;
  void tabButtonClosePressed(StudioViewState& view, const Json& node) override;
};

// Makes CommandNodeEvents the handler of every studio view. Start-up calls it once before the first
// view is made; calling it again changes nothing.
void installNodeEvents();

}  // namespace korvane
