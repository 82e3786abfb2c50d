/*
 * Answers a file pick with a FeatureUnavailable failure.
 */
#include "commands/subsystem_stand_ins.h"

#include "workspace/workspace_store.h"

namespace korvane {

QCoro::Task<std::optional<PickedTextFile>> TextFilePickerStandIn::pickTextFile() {
  throw FeatureUnavailable("Picking a file");
  // Makes this a coroutine, so the exception reaches whoever awaits the task.
  co_return std::nullopt;
}

}  // namespace korvane
