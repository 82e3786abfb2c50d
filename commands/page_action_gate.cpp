#include "commands/page_action_gate.h"

#include "core/error.h"
#include "commands/action_arguments.h"
#include "commands/node_action_validation.h"
#include "commands/node_actions.h"
#include "commands/target_trigger.h"
#include "renderer/studio_view_state.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace korvane {

namespace {

bool refusedName(const std::string& raw) {
  const QString name = QString::fromStdString(raw).trimmed().toLower();
  if (name.isEmpty()) return false;
  static const QStringList platform{"platform", "platform.run", "system", "system.run", "device.run", "network.run",
                                    "clipboard.run"};
  if (platform.contains(name)) return true;
  static const QStringList parts{"securestorage", "process", "install", "delete", "scandirectory",
                                 "scanplugindirectory"};
  return std::any_of(parts.begin(), parts.end(), [&](const QString& part) { return name.contains(part); });
}

}  // namespace

bool isRefusedPageAction(const Json& action) {
  if (action.is_array()) return std::any_of(action.begin(), action.end(), isRefusedPageAction);
  if (!action.is_object()) return false;
  const Json* type = find(action, "type");
  if (type && type->is_string() && type->get<std::string>() == "native") return true;
  for (const char* key : {"action", "__action", "command", "__command", "name"}) {
    const Json* v = find(action, key);
    if (v && v->is_string() && refusedName(v->get<std::string>())) return true;
  }
  for (auto it = action.begin(); it != action.end(); ++it)
    if ((it.value().is_object() || it.value().is_array()) && isRefusedPageAction(it.value())) return true;
  return false;
}

QCoro::Task<Json> handlePageAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json arguments,
                                   std::string callerUrl, Json webviewNode) {
  if (auto refusal = pageActionRefusal(webviewNode, QUrl(QString::fromStdString(callerUrl)), true))
    co_return Json{{"ok", false}, {"error", *refusal}};
  if (!arguments.is_array() || arguments.empty() || !arguments[0].is_object())
    co_return Json{{"ok", false}, {"error", kPageActionNeedsMap}};
  Json action = arguments[0];
  if (isRefusedPageAction(action) || (view && triggersRefusedPageTarget(*view, action)))
    co_return Json{{"ok", false}, {"error", kPageActionRefused}};
  std::vector<std::string> invalid;
  try {
    NodeActionReport report = co_await runNodeActionReporting(services, view, std::move(action));
    if (report.outcome == NodeActionOutcome::done) co_return Json{{"ok", true}};
    invalid = std::move(report.validationErrors);
  } catch (const std::exception& e) {
    co_return Json{{"ok", false}, {"error", errorText(e)}};
  } catch (...) {
    co_return Json{{"ok", false}, {"error", "Unknown error"}};
  }
  std::string message = kValidationFailedTitle;
  for (size_t i = 0; i < invalid.size(); ++i) message += (i ? " " : ": ") + invalid[i];
  co_return Json{{"ok", false}, {"error", message}};
}

}  // namespace korvane
