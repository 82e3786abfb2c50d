/*
 * Builds a view's platform runner and file saving on one process-wide bridge. Consent answers live
 * in that bridge, so they hold across views, while the runner and the consent prompt are made anew
 * for each view.
 */
#include "bridges/platform_family.h"

#include "bridges/file_save_action.h"
#include "bridges/platform_facilities_qt.h"
#include "bridges/platform_run_action.h"

namespace korvane {

std::shared_ptr<PlatformBridge> sharedPlatformBridge() {
  static const std::shared_ptr<PlatformBridge> bridge = std::make_shared<PlatformBridge>(qtPlatformFacilities());
  return bridge;
}

void installPlatformFamilies(std::shared_ptr<PlatformBridge> bridge, const ActionFamilyContext& context,
                             ActionFamilies& families) {
  auto consent = std::make_shared<DialogConsentPrompt>(context.view);
  families.platform = std::make_shared<PlatformActionRunner>(bridge, context.view, context.host, std::move(consent));
  // The old `families.files` is passed in before the assignment replaces it, so the new object can
  // hand on what it doesn't serve itself.
  families.files = std::make_shared<FileSaveActions>(bridge->facilities().dialogs, context.view, families.files);
}

ActionFamilyMaker platformFamilyMaker() {
  return [](const ActionFamilyContext& context, ActionFamilies& families) {
    installPlatformFamilies(sharedPlatformBridge(), context, families);
  };
}

}  // namespace korvane
