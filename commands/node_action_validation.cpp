/*
 * Evaluates an action map's `validate` rules against bound values in the workspace store and
 * reports failures in a dialog. validateNodeAction gathers the messages first; with none it
 * answers true at once, otherwise it waits for the dialog to close and answers false. Collecting
 * and showing are separate steps, so a caller can keep the messages as well.
 */
#include "commands/node_action_validation.h"

#include "commands/action_arguments.h"
#include "renderer/bind_paths.h"

#include <QString>
#include <QUrl>

#include <algorithm>

namespace korvane {

namespace {

bool validUrl(const std::string& value) {
  const QString text = QString::fromStdString(value);
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  return text.mid(url.scheme().size() + 1).startsWith(QStringLiteral("//"));
}

}  // namespace

QCoro::Task<> showValidationFailure(StudioServicesPtr services, std::vector<std::string> errors) {
  std::string message;
  for (const auto& e : errors) message += (message.empty() ? "" : "\n") + e;
  std::shared_ptr<DialogService> dialogs = services->view->dialogs();
  // Without a dialog service or a mounted view nothing is shown, yet validateNodeAction still
  // answers false.
  if (dialogs && services->isMounted()) {
    MessageDialogSetup desc{kValidationFailedTitle, std::move(message)};
    co_await dialogs->showMessage(std::move(desc));
  }
}

std::vector<std::string> nodeActionValidationErrors(const WorkspaceStore* store, const Json& action) {
  std::vector<std::string> errors;
  const Json* rules = find(action, "validate");
  if (!rules || !rules->is_array()) return errors;
  for (const Json& rule : *rules) {
    if (!rule.is_object()) continue;
    const std::string bind = argumentText(rule, "bind").value_or("");
    if (bind.empty()) continue;
    const std::string label = argumentText(rule, "label").value_or(bind);
    const std::string value = trimmedText(resolveBindPath(store, bind));
    auto on = [&rule](const char* key) {
      const Json* v = find(rule, key);
      return v && v->is_boolean() && v->get<bool>();
    };
    if (on("required") && value.empty()) {
      errors.push_back(label + " is required.");
      // A missing required value gives this one message; the format checks would only repeat the
      // complaint.
      continue;
    }
    // An optional value may be blank: format rules apply only to text left after trimming.
    if (value.empty()) continue;
    if (on("url") && !validUrl(value)) errors.push_back(label + " must be a valid URL.");
    if (on("json") && !parseJson(value)) errors.push_back(label + " must be valid JSON.");
    if (const Json* oneOf = find(rule, "oneOf"); oneOf && oneOf->is_array()) {
      std::vector<std::string> allowed;
      for (const Json& item : *oneOf) allowed.push_back(textForm(item));
      // The comparison is exact and case-sensitive, between the trimmed value and each item's text
      // form.
      if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
        std::string message = label + " must be one of: ";
        for (size_t i = 0; i < allowed.size(); ++i) message += (i ? ", " : "") + allowed[i];
        errors.push_back(message + ".");
      }
    }
  }
  return errors;
}

QCoro::Task<bool> validateNodeAction(StudioServicesPtr services, Json action) {
  std::vector<std::string> errors = nodeActionValidationErrors(services->view->store(), action);
  if (errors.empty()) co_return true;
  co_await showValidationFailure(services, std::move(errors));
  co_return false;
}

}  // namespace korvane
