#pragma once
// What the controls of a studio view report when the user acts on them: a press, a choice, a command
// an input asks for. The renderer only reports; the command layer implements this interface and
// installs it once at start-up, so no control reaches into that layer itself.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <string>

namespace korvane {

class StudioViewState;

class NodeEvents {
 public:
  virtual ~NodeEvents() = default;
  // An enabled `button` or `iconButton` of a mounted view was pressed; `node` is its final node map.
  virtual void buttonPressed(StudioViewState& view, const Json& node) = 0;
  virtual void iconButtonPressed(StudioViewState& view, const Json& node) = 0;
  // The user chose `value` in a dropdown whose bind path is `bind` (untrimmed, maybe empty).
  virtual void dropdownChanged(StudioViewState& view, const Json& node, const std::string& bind,
                               const std::string& value) = 0;
  // An input asks for its change or submit command; throws when the command cannot be queued.
  virtual void inputCommandSubmitted(StudioViewState& view, const std::string& command, const Json& node) = 0;
  // One step for the workflow recorder ("setValue", "click"...) with its named values (`targetId`,
  // `node`, `value`, `notify`...). Nothing records by default.
  virtual void interactionRecorded(StudioViewState& view, const std::string& kind, const Json& values) {}
  // A bind path is about to be written with `text` (before the store changes), for the workflow
  // recorder. Nothing by default.
  virtual void bindWriteStarting(StudioViewState& view, const std::string& path, const std::string& text) {}
  // A command that runs at once, outside the view's command queue, with `payload` (a table's JSON
  // button). Nothing runs by default.
  virtual void commandRunImmediately(StudioViewState& view, const std::string& command, const Json& payload) {}
  // A web view's page called its "pluginAction" handler with `arguments` (the list the page passed);
  // `node` is the web view's final node map and `callerUrl` the address of the calling document.
  // Answers {ok: true} or {ok: false, error}. Nothing runs by default.
  virtual QCoro::Task<Json> pageActionCalled(QPointer<StudioViewState> view, Json node, Json arguments,
                                             std::string callerUrl);
  // A drag source or drop zone was tapped, or a drag began from a drag source: the interaction time is
  // stamped, a click step of `node` recorded and `command`, when not empty, queued with the node's
  // payload. Nothing by default.
  virtual void nodeTapped(StudioViewState& view, const Json& node, const std::string& command) {}
  // A value was dropped on a drop zone with a command: stamp, record a click step of `node`, then queue
  // `command` with the arguments {payload: payload}. Nothing by default.
  virtual void nodeDropped(StudioViewState& view, const Json& node, const std::string& command,
                           const Json& payload) {}
  // A flow canvas gesture: when `command` is not empty, stamp and queue it with the arguments
  // {payload: payload}; no step is recorded. Nothing by default.
  virtual void nodeCommandRun(StudioViewState& view, const std::string& command, const Json& payload) {}
  // The caption or the close button of an enabled tab button was pressed. Nothing by default.
  virtual void tabButtonPressed(StudioViewState& view, const Json& node) {}
  virtual void tabButtonClosePressed(StudioViewState& view, const Json& node) {}
};

// The answer of a view whose events reach no command layer.
inline constexpr char kPageActionsUnavailable[] = "Page actions are not available here.";

// The handler of every view that has none of its own (StudioViewState::setNodeEvents). Until one is
// installed, controls report to a handler that does nothing.
void setNodeEvents(std::shared_ptr<NodeEvents> events);
NodeEvents& installedNodeEvents();

}  // namespace korvane
