#include "commands/ui_target_query.h"

#include "commands/command_router.h"
#include "core/debug_log.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace korvane {

namespace {

constexpr const char* kSummaryTextKeys[] = {"id", "type", "text", "value", "label", "title", "description"};
constexpr const char* kCommandPrefixes[] = {"core.", "plugin.", "request.", "collection."};

std::string lower(std::string text) { return QString::fromStdString(text).toLower().toStdString(); }
std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The text form of a member; "" when absent or null.
std::string memberText(const Json& map, std::string_view key) {
  const Json* value = find(map, key);
  return value ? textForm(*value) : std::string();
}

Json memberOrNull(const Json& map, std::string_view key) {
  const Json* value = find(map, key);
  return value ? *value : Json();
}

Json summaryOf(const Json& node) {
  Json summary = Json::object();
  std::string search;
  for (const char* key : kSummaryTextKeys) {
    summary[key] = memberText(node, key);
    if (const Json* value = find(node, key); value && !value->is_null())
      search += (search.empty() ? "" : " ") + textForm(*value);
  }
  summary["action"] = memberOrNull(node, "action");
  summary["command"] = memberOrNull(node, "command");
  summary["searchText"] = lower(search);
  return summary;
}

Json messageResult(const std::string& message) { return messageAction(kUiTargetMessageTitle, message); }

// The first of the keys that is not null, as text; "" when none.
std::string firstPresentText(const Json& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const Json* value = find(map, key); value && !value->is_null()) return textForm(*value);
  return {};
}

class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(++depth) {}
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

std::string noExecutableActionMessage(const std::string& query) {
  return "Matched UI target \"" + query + "\", but it has no executable action.";
}

std::string uiTargetCycleMessage(const std::string& query) {
  return "UI target query stopped: \"" + query + "\" leads back to a target it already queried.";
}

void collectActionableNodes(const Json& node, Json& list) {
  if (!node.is_object()) return;
  auto present = [&node](const char* key) {
    const Json* value = find(node, key);
    return value && !value->is_null();
  };
  if (present("id") || present("action") || present("command")) list.push_back(summaryOf(node));
  if (const Json* layout = find(node, "layout"); layout && !layout->is_null()) collectActionableNodes(*layout, list);
  if (const Json* children = find(node, "children"); children && children->is_array())
    for (const Json& child : *children) collectActionableNodes(child, list);
}

int scoreNodeForQuery(const Json& summary, std::string_view query) {
  const std::string q = lower(trimmed(std::string(query)));
  if (q.empty()) return 0;
  const std::string id = lower(memberText(summary, "id"));
  const std::string action = lower(memberText(summary, "action"));
  const std::string search = lower(memberText(summary, "searchText"));
  auto contains = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
  int score = 0;
  if (id == q) score += 1000;
  if (action == q) score += 900;
  if (contains(id, q)) score += 500;
  if (contains(action, q)) score += 450;
  if (contains(search, q)) score += 300;
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  for (const QString& token : QString::fromStdString(q).split(whitespace, Qt::SkipEmptyParts)) {
    const std::string t = token.toStdString();
    if (contains(id, t)) score += 80;
    if (contains(action, t)) score += 70;
    if (contains(search, t)) score += 50;
  }
  if (lower(memberText(summary, "type")) == "button") score += 25;
  return score;
}

UiTargetQuery::UiTargetQuery(DefinitionSource definition, CommandRunner runCommand)
    : definition_(std::move(definition)), runCommand_(std::move(runCommand)) {}

QCoro::Task<Json> UiTargetQuery::queryUiTarget(std::string query) { return this->query(std::move(query), {}); }

QCoro::Task<Json> UiTargetQuery::query(std::string query, std::set<std::string> visited) {
  // A query met again in this chain, or a chain run through commands that queries past the depth
  // limit, would never end.
  const std::string seen = lower(trimmed(query));
  if (!visited.insert(seen).second || depth_ >= kMaxUiTargetQueryDepth) {
    logDebug(QStringLiteral("PLUGIN UI TARGET CYCLE: ") + QString::fromStdString(query));
    co_return messageResult(uiTargetCycleMessage(query));
  }
  DepthGuard level(depth_);

  // The best actionable node.
  Json nodes = Json::array();
  collectActionableNodes(definition_ ? definition_() : Json::object(), nodes);
  const Json* best = nullptr;
  int score = 0;
  for (const Json& node : nodes) {
    const int s = scoreNodeForQuery(node, query);
    if (!best || s > score) {
      best = &node;
      score = s;
    }
  }
  logDebug(QStringLiteral("PLUGIN UI TARGET QUERY: ") + QString::fromStdString(query));
  if (best) {
    Json match = Json::object();
    for (const char* key : kSummaryTextKeys) match[key] = (*best)[key];
    match["action"] = (*best)["action"];
    match["score"] = score;
    logDebug(QStringLiteral("PLUGIN UI TARGET MATCH: ") + QString::fromStdString(dumpCompact(match)));
  } else {
    logDebug(QStringLiteral("PLUGIN UI TARGET MATCH: none"));
  }
  if (!best || score < 1) co_return messageResult(kNoUiTargetFound + query);

  // What the node runs.
  const Json command = memberOrNull(*best, "command");
  const Json act = command.is_null() ? memberOrNull(*best, "action") : command;
  logDebug(QStringLiteral("PLUGIN UI ACTION RAW: ") + QString::fromStdString(dumpCompact(act)));
  if (act.is_string() && !trimmed(act.get<std::string>()).empty())
    co_return co_await runCommand_(trimmed(act.get<std::string>()));
  if (act.is_object()) {
    logDebug(QStringLiteral("PLUGIN UI ACTION MAP: ") + QString::fromStdString(dumpCompact(act)));
    const std::string name = memberText(act, "__action");
    if (name == "triggerTarget" || name == "ui.triggerTarget") {
      const std::string target = firstPresentText(act, {"targetId", "query", "description"});
      logDebug(QStringLiteral("PLUGIN UI RECURSIVE TARGET: ") + QString::fromStdString(target));
      const bool isCommand = std::any_of(std::begin(kCommandPrefixes), std::end(kCommandPrefixes),
                                         [&target](const char* prefix) { return target.starts_with(prefix); });
      if (isCommand) co_return co_await runCommand_(target);
      co_return co_await this->query(target, std::move(visited));
    }
    if (name == "runCommand" || name == "command") {
      const std::string run = trimmed(firstPresentText(act, {"command", "commandId", "id"}));
      if (!run.empty()) co_return co_await runCommand_(run);
    }
  }
  co_return messageResult(noExecutableActionMessage(query));
}

}  // namespace korvane
