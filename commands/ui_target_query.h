#pragma once
// "ui.triggerTarget:<query>": the actionable node of the app definition that best matches free text,
// and what it would run (its command, else its action). The node's own triggerTarget action queries
// again, so a node naming itself, or two naming each other, would query for ever: such a chain stops
// with a message.

#include "commands/target_query.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr const char* kUiTargetMessageTitle = "Plugin UI Target";
inline constexpr const char* kNoUiTargetFound = "No UI target found for: ";
// "Matched UI target "<query>", but it has no executable action."
std::string noExecutableActionMessage(const std::string& query);
// "UI target query stopped: "<query>" leads back to a target it already queried."
std::string uiTargetCycleMessage(const std::string& query);
// Queries longer than this many characters match nothing: scoring every token of a pasted text against
// every node would stall the UI.
inline constexpr int kMaxUiTargetQueryLength = 1000;
inline constexpr const char* kUiTargetQueryTooLong = "The UI target query is longer than 1000 characters.";
// How many queries may run one inside the other (also through the commands they run).
inline constexpr int kMaxUiTargetQueryDepth = 8;

// Appends the summary of every map under `node` (through `layout` and `children`) that has an id,
// an action or a command: id, type, text, value, label, title, description, action, command, searchText.
void collectActionableNodes(const Json& node, Json& list);
// How well an actionable node summary matches the query (0 for an empty query).
int scoreNodeForQuery(const Json& summary, std::string_view query);
// The summary of the best-matching actionable node under a root, with its `score`; none when no node
// matches. A node matches when one of its texts does (a button's bonus alone is no match).
std::optional<Json> bestActionableNodeSummary(const Json& root, std::string_view query);

class UiTargetQuery final : public TargetQuery {
 public:
  // The current app definition, and the runner of a command id through the command router.
  using DefinitionSource = std::function<std::shared_ptr<const Json>()>;
  using CommandRunner = std::function<QCoro::Task<Json>(std::string command)>;
  UiTargetQuery(DefinitionSource definition, CommandRunner runCommand);

  QCoro::Task<Json> queryUiTarget(std::string query) override;

 private:
  QCoro::Task<Json> query(std::string query, std::set<std::string> visited);

  DefinitionSource definition_;
  CommandRunner runCommand_;
  int depth_ = 0;  // queries in progress, nested through commands included
};

}  // namespace korvane
