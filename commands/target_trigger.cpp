#include "commands/target_trigger.h"

#include "commands/action_caller.h"
#include "commands/command_chaining.h"
#include "commands/command_queue.h"
#include "commands/node_actions.h"
#include "commands/origin_gate.h"
#include "commands/ui_inventory.h"
#include "commands/ui_target_query.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "plugins/plugin_host.h"
#include "renderer/key_value_table_node.h"
#include "renderer/render_pass.h"
#include "renderer/request_tabs.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_registry.h"
#include "renderer/ui_state_snapshot.h"

#include <QString>

#include <set>

namespace korvane {

namespace {

constexpr const char* kNewTabIds[] = {"requesttabspluginnewtabbutton", "core.request.newtabbutton",
                                      "requesttabsfixed.newtab", "newtab", "new-tab"};
constexpr const char* kAddBodyIds[] = {"core.button.click-add-body", "core.body.addbutton", "click-add-body",
                                       "add body"};
constexpr const char* kAddBodyTarget = "core.body.addButton";
constexpr const char* kCoreTargetPrefix = "core.";

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }
std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

template <size_t N>
bool among(const std::string& text, const char* const (&ids)[N]) {
  for (const char* id : ids)
    if (text == id) return true;
  return false;
}

// The record's `type`, lower-cased; "" when absent.
std::string typeOf(const Json& record) {
  const Json* type = find(record, "type");
  return type && !type->is_null() ? lower(textForm(*type)) : std::string();
}

bool isTrue(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  return value && value->is_boolean() && value->get<bool>();
}

// Presses a built-in target through the services' targets (the built-in request controls).
QCoro::Task<bool> pressBuiltIn(StudioServicesPtr services, std::string id) {
  if (!services->targets) co_return false;
  co_return co_await services->targets->triggerBuiltInTarget(std::move(id));
}

// Flushes the view's bound inputs, when it is still there.
std::function<void()> flushOf(QPointer<StudioViewState> view) {
  return [view] {
    if (view) flushBoundInputs(*view);
  };
}

// Turns an accordion over: the opposite of what the view remembers for it (else of the record's
// `expanded`), remembered and applied as a runtime override, then drawn.
void toggleAccordion(StudioViewState& view, const std::string& id, const Json& record) {
  auto remembered = view.accordionExpanded.find(id);
  const bool expanded = remembered != view.accordionExpanded.end() ? remembered->second : isTrue(record, "expanded");
  view.accordionExpanded[id] = !expanded;
  view.setRuntimeOverride(id, Json{{"expanded", !expanded}});
  view.scheduleRebuild();
}

// The plugin that contributed a target, as the render pass stamped its live record; the entry found
// for the trigger may come from the definition itself, whose owner keys a plugin could have written.
std::string targetOwner(const std::string& id, const Json& entry) {
  const TargetRegistry& live = TargetRegistry::instance();
  for (const std::string& key : {textOf(entry, "targetId"), textOf(entry, "id"), id, trimmed(id)}) {
    if (key.empty()) continue;
    if (const Json* record = live.record(key)) return nodeOwnerOf(*record);
  }
  return {};
}

}  // namespace

TargetTrigger::TargetTrigger(StudioViewState& view, std::weak_ptr<StudioServices> services)
    : view_(&view), services_(std::move(services)) {}

QCoro::Task<bool> TargetTrigger::triggerBuiltInTarget(std::string targetId) {
  StudioServicesPtr services = services_.lock();
  if (!services) return [] () -> QCoro::Task<bool> { co_return false; }();
  return pressBuiltIn(std::move(services), std::move(targetId));
}

QCoro::Task<> TargetTrigger::stopRecordingWithPrompt() { co_return; }

QCoro::Task<> TargetTrigger::triggerTargetById(std::string id) {
  // Nothing below touches the trigger itself: what it needs is copied here, before the first wait.
  QPointer<StudioViewState> view = view_;
  StudioServicesPtr services = services_.lock();
  if (!view || !services) co_return;
  const std::string k = lower(trimmed(id));
  logDebug(QString::fromUtf8(kTriggerByIdLogTag) + QString::fromStdString(k));
  checkTargetOrigin(*services, id);

  // The new-tab ids.
  if (among(k, kNewTabIds)) {
    if (!co_await pressBuiltIn(services, kNewTabCommand)) throw AppException(kCouldNotCreateRequestTab);
    refreshAfterAction(*services);
    co_return;
  }

  // The add-body ids.
  if (among(k, kAddBodyIds)) {
    if (!co_await pressBuiltIn(services, kAddBodyTarget)) {
      if (!view || !view->mounted()) co_return;
      view->showNotice(QString::fromUtf8(kCreateOrSelectRequestFirst));
    }
    refreshAfterAction(*services);
    co_return;
  }

  // The record of the id, as the inventory's registry has it (found without building the inventory).
  const std::optional<Json> entry = inventoryTargetEntryForTrigger(*view, id);
  if (!entry || !entry->is_object()) throw AppException(kTargetNotFound + id);
  const Json record = *entry;

  // Built-in "core." targets.
  if (id.starts_with(kCoreTargetPrefix)) {
    if (co_await pressBuiltIn(services, id)) co_return;
    if (!view) co_return;
  }

  // Accordions and collapsible sections.
  const std::string type = typeOf(record);
  if (type == "accordion" || (type == "section" && isTrue(record, "collapsible"))) {
    if (view->mounted()) toggleAccordion(*view, id, record);
    co_return;
  }

  // The target's action map.
  if (const Json* action = find(record, "action"); action && action->is_object()) {
    const Json* command = find(*action, "command");
    const std::string text = command ? trimmed(textForm(*command)) : std::string();
    if (!text.empty() && !has(*action, "__action")) {
      const QString name = QString::fromStdString(text);
      enqueueCommand(*view, *services, name, [flush = flushOf(view), map = *action] { return targetActionCommandArgs(map, flush); },
                     name);
      co_return;
    }
    // The action runs as the plugin that contributed the target, whoever triggered it.
    co_await handleNodeAction(services, view, withCallerPlugin(*action, targetOwner(id, record)));
    co_return;
  }

  // The target's command.
  if (const Json* command = find(record, "command"); command && !command->is_null() && !textForm(*command).empty()) {
    const std::string text = textForm(*command);
    if (text == kNewTabCommand) {
      if (co_await pressBuiltIn(services, text)) {
        refreshAfterAction(*services);
        co_return;
      }
      if (!view) co_return;
    }
    enqueueCommand(*view, *services, QString::fromStdString(text),
                   [flush = flushOf(view), view, node = record] {
                     return targetCommandArgs(view ? withTableRows(*view, node) : node, flush);
                   },
                   QString::fromStdString(text));
    co_return;
  }

  throw AppException(kTargetNotTriggerable + id);
}

namespace {

constexpr const char* kQueryCommandPrefixes[] = {"core.ui.triggerTarget:", "ui.triggerTarget:"};
constexpr int kMaxFollowedTargets = 32;

struct PageTargetCheck {
  StudioViewState& view;
  const Json definition;
  std::set<std::string> followed;
  bool (*refused)(const Json& action) = isRefusedPageAction;

  bool refusedAction(const Json& action);

  // Whether the record of an id, or what it triggers in turn, runs what a page may not.
  bool refusedTarget(const std::string& id) {
    const std::string k = lower(trimmed(id));
    if (among(k, kNewTabIds) || among(k, kAddBodyIds)) return false;
    if (followed.size() >= kMaxFollowedTargets) return true;  // a chain this long is not worth the risk
    if (!followed.insert(id).second) return false;
    for (const std::string& key : {id, trimmed(id)}) {
      const std::optional<Json> found = inventoryTargetEntryForTrigger(view, key);
      if (!found || !found->is_object()) continue;
      const Json* record = &*found;
      if (const Json* action = find(*record, "action"); action && action->is_object() && refusedAction(*action))
        return true;
      if (const Json* command = find(*record, "command"); command && command->is_string() &&
                                                         refusedAction(Json{{"command", *command}}))
        return true;
    }
    return false;
  }

  // Whether the best node of a "ui.triggerTarget:<query>" command runs what a page may not.
  bool refusedQuery(const std::string& query) {
    if (followed.size() >= kMaxFollowedTargets) return true;
    if (!followed.insert("?" + lower(trimmed(query))).second) return false;
    const std::optional<Json> best = bestActionableNodeSummary(definition, query);
    if (!best) return false;
    const Json* command = find(*best, "command");
    const Json act = command && !command->is_null() ? *command : (*best)["action"];
    return act.is_string() ? refusedAction(Json{{"command", act}}) : refusedAction(act);
  }
};

bool PageTargetCheck::refusedAction(const Json& action) {
  if (action.is_array()) {
    for (const Json& item : action)
      if (refusedAction(item)) return true;
    return false;
  }
  if (!action.is_object()) return false;
  if (refused(action)) return true;
  for (const char* key : {"__action", "action"}) {
    const Json* name = find(action, key);
    if (!name || !name->is_string()) continue;
    const std::string n = name->get<std::string>();
    if (n != "triggerTarget" && n != "ui.triggerTarget") continue;
    for (const char* idKey : {"targetId", "query", "description"})
      if (const Json* id = find(action, idKey); id && !id->is_null() && refusedTarget(textForm(*id))) return true;
  }
  for (const char* key : {"command", "__command"}) {
    const Json* command = find(action, key);
    if (!command || !command->is_string()) continue;
    const std::string text = trimmed(command->get<std::string>());
    for (const char* prefix : kQueryCommandPrefixes)
      if (text.starts_with(prefix) && refusedQuery(text.substr(std::string_view(prefix).size()))) return true;
  }
  // Only action-shaped fields lead on: the values an action carries are not actions.
  for (const char* key : {"action", "__action", "actions", "steps"})
    if (const Json* inner = find(action, key); inner && inner->is_structured() && refusedAction(*inner)) return true;
  return false;
}

}  // namespace

bool triggersRefusedPageTarget(StudioViewState& view, const Json& action) {
  PageTargetCheck check{view, view.host() ? view.host()->appDefinition() : Json::object(), {}};
  return check.refusedAction(action);
}

bool triggersRefusedReplayTarget(StudioViewState& view, const Json& action) {
  PageTargetCheck check{view, view.host() ? view.host()->appDefinition() : Json::object(), {}, isRefusedReplayAction};
  return check.refusedAction(action);
}

}  // namespace korvane
