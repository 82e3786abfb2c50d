#include "commands/node_event_handler.h"

#include "commands/button_press.h"
#include "commands/command_queue.h"
#include "commands/node_actions.h"
#include "commands/page_action_gate.h"
#include "commands/studio_action_wiring.h"
#include "commands/studio_services.h"
#include "core/tasks.h"
#include "renderer/studio_view_state.h"

#include <QPointer>

#include <mutex>

namespace korvane {

void CommandNodeEvents::buttonPressed(StudioViewState& view, const Json& node) {
  startDetached(handleButtonPress(&view, node), QStringLiteral("button press"));
}

void CommandNodeEvents::iconButtonPressed(StudioViewState& view, const Json& node) {
  startDetached(handleIconButtonPress(&view, node), QStringLiteral("icon button press"));
}

void CommandNodeEvents::dropdownChanged(StudioViewState& view, const Json& node, const std::string& bind,
                                        const std::string& value) {
  startDetached(handleDropdownChange(studioServicesOf(view), &view, node, bind, value),
                QStringLiteral("dropdown change"));
}

void CommandNodeEvents::inputCommandSubmitted(StudioViewState& view, const std::string& command, const Json& node) {
  enqueueNodeCommand(view, QString::fromStdString(command), node);
}

void CommandNodeEvents::interactionRecorded(StudioViewState& view, const std::string& kind, const Json& values) {
  if (StudioServicesPtr services = studioServicesOf(view); services && services->targets)
    services->targets->recordInteraction(kind, values);
}

void CommandNodeEvents::commandRunImmediately(StudioViewState& view, const std::string& command,
                                              const Json& payload) {
  startDetached(runTableCommand(studioServicesOf(view), &view, command, payload), QStringLiteral("table command"));
}

QCoro::Task<Json> CommandNodeEvents::pageActionCalled(QPointer<StudioViewState> view, Json node, Json arguments,
                                                      std::string callerUrl) {
  if (!view) return NodeEvents::pageActionCalled(view, std::move(node), std::move(arguments), std::move(callerUrl));
  return handlePageAction(studioServicesOf(*view), view, std::move(arguments), std::move(callerUrl), std::move(node));
}

void installNodeEvents() {
  static std::once_flag once;
  std::call_once(once, [] {
    setNodeEvents(std::make_shared<CommandNodeEvents>());
  });
}

}  // namespace korvane
