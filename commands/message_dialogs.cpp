/*
 * Turns loosely written JSON actions into complete dialog setups and hands them to a
 * DialogService. normaliseModalAction first gives a "showModal" action the object content that
 * pluginModalSetup insists on. The setup functions then fill in default titles, sizes and buttons,
 * and the show functions await the dialog. For node modals, a runner carries each button press to
 * the hooks and reports a failure as a notice.
 */
#include "commands/message_dialogs.h"

#include "core/error.h"
#include "commands/action_arguments.h"

namespace korvane {

namespace {

// Key order decides, and only null or missing values are passed over: {"message": null, "text":
// "Hi"} gives "Hi", but an empty "message" would win over it.
const Json* firstPresent(const Json& map, std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    const Json* value = find(map, key);
    if (value && !value->is_null()) return value;
  }
  return nullptr;
}

Json generatedPanel(Json children) {
  return Json{{"type", "panel"}, {"id", kGeneratedModalContentId}, {"children", std::move(children)}};
}

// A present `width`/`height` must be a number; missing or null takes the default.
double requiredDimension(const Json& action, std::string_view key, double fallback, const char* sentence) {
  const Json* value = find(action, key);
  if (!value || value->is_null()) return fallback;
  if (!value->is_number()) throw AppException(sentence);
  return value->get<double>();
}

}  // namespace

DialogService::~DialogService() = default;

Json normaliseModalAction(const Json& action) {
  const Json* name = find(action, "__action");
  if (!name || name->is_null()) name = find(action, "action");
  // "__action" takes precedence over "action"; any other action comes back unchanged.
  if (!name || !name->is_string() || name->get<std::string>() != "showModal") return action;

  Json copy = action;
  if (const Json* content = find(copy, "content"); content && content->is_object()) return copy;

  Json content;
  // The sources are tried in a fixed order: children, then a text, then data. An action with both
  // "body" and "data" therefore shows only the body.
  if (const Json* children = find(copy, "children"); children && children->is_array()) {
    content = generatedPanel(*children);
  } else if (const Json* text = firstPresent(copy, {"message", "body", "text"})) {
    content = generatedPanel(Json::array({Json{{"type", "selectableText"}, {"value", textForm(*text)}}}));
  } else if (const Json* data = firstPresent(copy, {"data", "value"})) {
    // Strings are shown as they are; dumping them as JSON would add quotes and escapes.
    const std::string shown = data->is_string() ? data->get<std::string>() : dumpIndented(*data);
    content = generatedPanel(Json::array(
        {Json{{"type", "textarea"}, {"id", kGeneratedModalDataId}, {"value", shown}, {"readonly", true}}}));
  } else {
    // With nothing to show, a "content" that is not an object is removed, and pluginModalSetup
    // then yields no dialog.
    if (copy.is_object()) copy.erase("content");
    return copy;
  }
  copy["content"] = std::move(content);
  return copy;
}

MessageDialogSetup messageDialogSetup(const Json& action) {
  return {argumentText(action, "title").value_or(kDefaultMessageTitle), argumentText(action, "message").value_or("")};
}

std::optional<PluginModalSetup> pluginModalSetup(const Json& action) {
  const Json* content = find(action, "content");
  // Without object content there is no setup, and showPluginModal returns without opening anything
  // or failing.
  if (!content || !content->is_object()) return std::nullopt;
  PluginModalSetup desc;
  desc.title = argumentText(action, "title").value_or(kDefaultPluginModalTitle);
  desc.content = *content;
  desc.width = numberOf(action, "width").value_or(620);
  desc.height = numberOf(action, "height").value_or(420);
  return desc;
}

NodeModalSetup nodeModalSetup(const Json& action) {
  NodeModalSetup desc;
  desc.title = argumentText(action, "title").value_or(kDefaultNodeModalTitle);
  desc.width = requiredDimension(action, "width", 560, kNodeModalWidthNotNumber);
  desc.height = requiredDimension(action, "height", 420, kNodeModalHeightNotNumber);
  desc.children = listOf(action, "children");
  const Json* actions = find(action, "actions");
  // A missing or malformed "actions" gives a single Close button, but an empty array is respected
  // and leaves the dialog without buttons.
  desc.actions = actions && actions->is_array()
                     ? *actions
                     : Json::array({Json{{"text", kCloseButtonText}, {"action", "close"}}});
  return desc;
}

QCoro::Task<> showPluginModal(std::shared_ptr<DialogService> dialogs, Json action) {
  auto desc = pluginModalSetup(action);
  if (!desc) co_return;
  co_await dialogs->showPluginModal(std::move(*desc));
}

QCoro::Task<> showMessageDialog(std::shared_ptr<DialogService> dialogs, Json action) {
  co_await dialogs->showMessage(messageDialogSetup(action));
}

QCoro::Task<> showNodeModal(std::shared_ptr<DialogService> dialogs, Json action, NodeModalHooks hooks) {
  NodeModalSetup desc = nodeModalSetup(action);
  // The runner is called on later clicks, so it owns a copy of the hooks and does not refer to
  // this frame.
  ModalButtonRunner runner = [hooks](Json element, DialogHandle handle) {
    return runModalButtonAction(std::move(element), handle, hooks);
  };
  co_await dialogs->showNodeModal(std::move(desc), std::move(runner));
}

QCoro::Task<> runModalButtonAction(Json element, DialogHandle handle, NodeModalHooks hooks) {
  std::string failure;
  try {
    co_await hooks.handleNodeAction(std::move(element), handle);
  } catch (...) {
    failure = currentErrorText();
  }
  if (failure.empty()) co_return;
  // Checked after the action has run, since the view may have gone away meanwhile. Without a
  // mounted hook the view counts as present; without showNotice the failure is dropped.
  if (hooks.mounted && !hooks.mounted()) co_return;
  if (hooks.showNotice) hooks.showNotice(QString::fromStdString(kModalActionFailed + failure));
}

}  // namespace korvane
