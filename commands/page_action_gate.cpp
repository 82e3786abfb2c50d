/*
 * Runs an action that a web page asked for and turns the result into a map the page can read. The
 * request passes the caller check, the shape check and the name checks in that order, and only
 * then runs, under services marked with the page's origin. Errors thrown by the run are caught and
 * returned as text.
 */
#include "commands/page_action_gate.h"

#include "core/error.h"
#include "commands/action_caller.h"
#include "commands/action_arguments.h"
#include "commands/node_action_validation.h"
#include "commands/node_actions.h"
#include "commands/target_trigger.h"
#include "renderer/studio_view_state.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace korvane {

QCoro::Task<Json> handlePageAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json arguments,
                                   std::string callerUrl, Json webviewNode) {
  if (auto refusal = pageActionRefusal(webviewNode, QUrl(QString::fromStdString(callerUrl)), true))
    co_return Json{{"ok", false}, {"error", *refusal}};
  if (!arguments.is_array() || arguments.empty() || !arguments[0].is_object())
    co_return Json{{"ok", false}, {"error", kPageActionNeedsMap}};
  // No plugin's mark comes from a page: whatever it sends runs as nobody's.
  Json action = withCallerPlugin(arguments[0], std::string());
  // The view can be gone by now, so it is tested before its targets are looked up.
  if (isRefusedPageAction(action) || (view && triggersRefusedPageTarget(*view, action)))
    co_return Json{{"ok", false}, {"error", kPageActionRefused}};
  std::vector<std::string> invalid;
  try {
    // ActionOrigin{1, 0} sets the page mark and leaves the replay mark at zero, so gate checks
    // made with these services apply the page rules.
    NodeActionReport report =
        co_await runNodeActionReporting(servicesWithOrigin(services, ActionOrigin{1, 0}), view, std::move(action));
    if (report.outcome == NodeActionOutcome::done) co_return Json{{"ok", true}};
    invalid = std::move(report.validationErrors);
  } catch (const AppException& e) {
    // A refusal of the page's origin gate reads as the refusal at the door does.
    co_return Json{{"ok", false}, {"error", e.sentence() == kPageActionRefused ? e.sentence() : errorText(e)}};
  } catch (const std::exception& e) {
    co_return Json{{"ok", false}, {"error", errorText(e)}};
  } catch (...) {
    co_return Json{{"ok", false}, {"error", "Unknown error"}};
  }
  std::string message = kValidationFailedTitle;
  // The first error follows a colon and later ones a space: errors `a` and `b` give the title
  // followed by `: a b`, and no errors give the title alone.
  for (size_t i = 0; i < invalid.size(); ++i) message += (i ? " " : ": ") + invalid[i];
  co_return Json{{"ok", false}, {"error", message}};
}

}  // namespace korvane
