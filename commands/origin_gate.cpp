/*
 * Stops work begun by a web page or a replayed recording when it asks for something its origin may
 * not do. The check functions read the origin marks, let work with neither mark above zero pass,
 * and otherwise throw AppException if a predicate refuses the action map, command, target id or
 * bind path. The predicates rest on name lists, words and prefixes, and they walk nested maps and
 * lists, so a name in an inner step counts like one at the top. No verdict is remembered, so each
 * step of a chain has to ask again under its own services.
 */
#include "commands/origin_gate.h"

#include "core/error.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace korvane {

namespace {

// Name lists compared with this form must be written in lower case; an entry with a capital letter
// would never match.
QString lowered(const std::string& text) { return QString::fromStdString(text).trimmed().toLower(); }

// Platform, secure-storage, process, install, delete and directory-scan names.
bool pageRefusesName(const QString& name) {
  if (name.isEmpty()) return false;
  static const QStringList platform{"platform", "platform.run", "system", "system.run", "device.run", "network.run",
                                    "clipboard.run", "sendrequest"};
  if (platform.contains(name)) return true;
  static const QStringList parts{"securestorage", "process", "install", "delete", "scandirectory",
                                 "scanplugindirectory"};
  // These words match anywhere in the name, while the list above needs the whole name. For example
  // `tools.uninstallAll` arrives as `tools.uninstallall`, contains `install` and is refused.
  return std::any_of(parts.begin(), parts.end(), [&](const QString& part) { return name.contains(part); });
}

// Request controls and the built-in request targets a page may not press.
bool pageRefusesTarget(const QString& id) {
  static const QStringList controls{"sendbutton", "urlinput", "bodyeditor", "requestnameinput", "methoddropdown",
                                    "headerseditor", "newtab", "new-tab", "requesttabspluginnewtabbutton",
                                    "requesttabsfixed.newtab", "click-add-body", "add body"};
  // The id must arrive already lowered, as checkTargetOrigin passes it. An id that is also a
  // refused command name is refused here as well.
  return id.startsWith(u"core.") || controls.contains(id) || pageRefusesCommand(id.toStdString());
}

// A prefix test, so the request as a whole and the fields under it both count: `
// ActiveRequest.Body` becomes `activerequest.body` and matches.
bool writesRequest(const std::string& path) { return lowered(path).startsWith(u"activerequest"); }

// The names of an action's action-shaped fields, and its inner actions, one by one.
template <typename Visit>
bool anyActionName(const Json& action, const Visit& refused) {
  // One refused item refuses the whole list; an empty list gives false.
  if (action.is_array()) return std::any_of(action.begin(), action.end(), [&](const Json& item) {
      return anyActionName(item, refused);
    });
  if (!action.is_object()) return false;
  // All four keys are tested, not just the first one present, so an allowed name under `action`
  // cannot hide a refused one under `__command`.
  for (const char* key : {"action", "__action", "command", "__command"}) {
    const Json* value = find(action, key);
    if (value && value->is_string() && refused(value->get<std::string>())) return true;
  }
  // These two keys may hold a map instead of a name, in which case the walk goes down into it.
  for (const char* key : {"action", "__action"})
    if (const Json* inner = find(action, key); inner && inner->is_object() && anyActionName(*inner, refused))
      return true;
  for (const char* key : {"actions", "steps"})
    if (const Json* list = find(action, key); list && list->is_array() && anyActionName(*list, refused)) return true;
  return false;
}

// Walks the same nesting as anyActionName but looks at the keys of `fields` maps. For {actions:
// [{fields: {"activeRequest.url": "x"}}]} it goes through `actions` to the list item and returns
// true at the key; the value `x` is not read.
bool setsRequestFields(const Json& action) {
  if (action.is_array()) return std::any_of(action.begin(), action.end(), setsRequestFields);
  if (!action.is_object()) return false;
  if (const Json* fields = find(action, "fields"); fields && fields->is_object())
    for (auto it = fields->begin(); it != fields->end(); ++it)
      if (writesRequest(it.key())) return true;
  for (const char* key : {"action", "__action"})
    if (const Json* inner = find(action, key); inner && inner->is_object() && setsRequestFields(*inner)) return true;
  for (const char* key : {"actions", "steps"})
    if (const Json* list = find(action, key); list && list->is_array() && setsRequestFields(*list)) return true;
  return false;
}

// The request field a target's value lives in: the target's live bind, else the built-in input's.
std::string requestPathOf(const StudioServices& services, const std::string& target) {
  // Kept in a local because `bind` points into it until the return.
  const Json node = services.view->liveNode(target);
  const Json* bind = find(node, "bind");
  // A blank bind counts as none and falls through to the table below.
  if (bind && bind->is_string() && !lowered(bind->get<std::string>()).isEmpty()) return bind->get<std::string>();
  static const std::pair<const char*, const char*> builtIn[] = {{"bodyEditor", "activeRequest.body"},
                                                                {"urlInput", "activeRequest.url"},
                                                                {"requestNameInput", "activeRequest.name"},
                                                                {"methodDropdown", "activeRequest.method"},
                                                                {"headersEditor", "activeRequest.headers"}};
  for (const auto& [id, path] : builtIn)
    if (target == id) return path;
  // An empty path lacks the `activerequest` prefix, so such a target does not count as a request
  // input.
  return {};
}

// A runtime UI change of a request input's value (its text, props or whole node).
bool changesRequestInput(const StudioServices& services, const Json& action) {
  if (!action.is_object()) return false;
  std::string name;
  // The first string found is taken as the name, with `__action` ahead of `action`.
  for (const char* key : {"__action", "action"})
    if (const Json* value = find(action, key); value && value->is_string()) {
      name = value->get<std::string>();
      break;
    }
  static const QStringList changes{"ui.settext", "ui.setvalue", "ui.setprops", "ui.replacewith"};
  if (!changes.contains(lowered(name))) return false;
  const Json* target = find(action, "targetId");
  // With targetId `urlInput` and no live bind, the path is `activeRequest.url`, so a `ui.setText`
  // on it counts as a change of the request.
  return target && target->is_string() && writesRequest(requestPathOf(services, target->get<std::string>()));
}

// When both marks are set, the page's sentence is the one reported.
[[noreturn]] void refuse(ActionOrigin origin) {
  throw AppException(origin.page > 0 ? kPageActionRefused : kReplayActionRefused);
}

[[noreturn]] void refuse(const StudioServices& services) { refuse(services.origin); }

}  // namespace

bool isRefusedPageAction(const Json& action) {
  if (action.is_object()) {
    const Json* type = find(action, "type");
    if (type && type->is_string() && type->get<std::string>() == "native") return true;
  }
  // The name is lowered here for pageRefusesName, which expects that form, while
  // pageRefusesCommand lowers its own argument.
  return setsRequestFields(action) || anyActionName(action, [](const std::string& name) {
           return pageRefusesName(lowered(name)) || pageRefusesCommand(name);
         });
}

bool isRefusedReplayAction(const Json& action) { return anyActionName(action, replayRefusesName); }

bool pageRefusesCommand(const std::string& command) {
  const QString name = lowered(command);
  return pageRefusesName(name) || name.startsWith(u"core.request.") || name.startsWith(u"core.plugin.");
}

bool replayRefusesName(const std::string& name) {
  const QString lower = lowered(name);
  if (lower.startsWith(u"core.plugin.")) return true;
  static const QStringList risky{"install", "delete",   "uninstall", "upload",  "platform",
                                 "process", "secure",   "keychain",  "storage", "plugin.scan"};
  // Matches inside the name, so short words reach far: `storage` also refuses
  // `Report.StorageSize`.
  return std::any_of(risky.begin(), risky.end(), [&](const QString& word) { return lower.contains(word); });
}

void checkActionOrigin(const StudioServices& services, const Json& action) {
  // The target's bind is looked up last, and only for page work, because that needs the live view;
  // the other tests read the map alone.
  if (services.origin.page > 0 && (isRefusedPageAction(action) || changesRequestInput(services, action)))
    refuse(services);
  if (services.origin.replay > 0 && isRefusedReplayAction(action)) refuse(services);
}

void checkCommandOrigin(const StudioServices& services, const std::string& command) {
  checkCommandOrigin(services.origin, command);
}

void checkCommandOrigin(ActionOrigin origin, const std::string& command) {
  if (origin.page > 0 && pageRefusesCommand(command)) refuse(origin);
  if (origin.replay > 0 && replayRefusesName(command)) refuse(origin);
}

void checkTargetOrigin(const StudioServices& services, const std::string& targetId) {
  // The page test needs the id lowered first; replayRefusesName on the next line does that itself.
  if (services.origin.page > 0 && pageRefusesTarget(lowered(targetId))) refuse(services);
  if (services.origin.replay > 0 && replayRefusesName(targetId)) refuse(services);
}

void checkBindWriteOrigin(const StudioServices& services, const std::string& path) {
  // Only the page mark matters here; a replay may write request fields.
  if (services.origin.page > 0 && writesRequest(path)) refuse(services);
}

}  // namespace korvane
