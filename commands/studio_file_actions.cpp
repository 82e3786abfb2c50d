/*
 * Routes a form or a plugin data edit to its dialog flow, or to the wrapped family when the
 * services have expired or the dialogs are missing.
 */
#include "commands/studio_file_actions.h"

#include "commands/studio_services.h"

namespace korvane {

QCoro::Task<> StudioFileActions::showForm(Json action) {
  StudioServicesPtr services = services_.lock();
  if (!services || !forms_) return others_->showForm(std::move(action));
  return showPluginForm(std::move(services), forms_, std::move(action));
}

QCoro::Task<> StudioFileActions::editPluginData(Json action) {
  StudioServicesPtr services = services_.lock();
  // Tests editors_ alone, so this works without forms_.
  if (!services || !editors_) return others_->editPluginData(std::move(action));
  return editPluginDataVariables(std::move(services), editors_, std::move(action));
}

}  // namespace korvane
