/*
 * Turns a free-text query into the best-matching node of an app definition and runs what that node
 * names. The query is lower-cased, trimmed and split into words, a recursive walk scores the nodes
 * that have an id, an action or a command, and the winner's command, else its action, goes to the
 * command runner. An action map that names another target starts a further query instead, carrying
 * the set of queries already met. That set stops loops inside one chain, while the shared depth
 * counter stops those that pass through commands.
 */
#include "commands/ui_target_query.h"

#include "commands/command_router.h"
#include "core/debug_log.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

namespace {

// The order counts: the search text joins the values in it, so a query can match across
// neighbours. Type "button" and text "Send" give "button send", which a query of those two words
// hits whole.
constexpr const char* kSummaryTextKeys[] = {"id", "type", "text", "value", "label", "title", "description"};
// A triggerTarget text that starts with one of these is run as a command id instead of being
// queried. The comparison is exact, so "Core.x" counts as a query.
constexpr const char* kCommandPrefixes[] = {"core.", "plugin.", "request.", "collection."};

// Lower case; plain ASCII without a round trip through QString.
std::string lower(std::string text) {
  // A byte of 0x80 or more belongs to a multi-byte UTF-8 character, which lowering byte by byte
  // would not handle.
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x80; }))
    return QString::fromStdString(text).toLower().toStdString();
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The text form of a member; "" when absent or null.
std::string memberText(const Json& map, std::string_view key) {
  const Json* value = find(map, key);
  return value ? textForm(*value) : std::string();
}

// Keeps the JSON type, unlike memberText, so that an action map is still a map when the query
// decides what to run.
Json memberOrNull(const Json& map, std::string_view key) {
  const Json* value = find(map, key);
  return value ? *value : Json();
}

bool present(const Json& map, std::string_view key) {
  const Json* value = find(map, key);
  return value && !value->is_null();
}

// The lower-cased texts a node is scored on.
struct ScoredTexts {
  std::string id;
  std::string action;
  std::string search;
  std::string type;
};

// The query, lower-cased and trimmed, and its whitespace-separated tokens.
struct PreparedQuery {
  std::string q;
  std::vector<std::string> tokens;
};

// Inner runs of whitespace stay in q and vanish only from the tokens, so a query with doubled
// spaces mostly scores through its words.
PreparedQuery prepare(std::string_view query) {
  PreparedQuery prepared{lower(trimmed(std::string(query))), {}};
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  for (const QString& token : QString::fromStdString(prepared.q).split(whitespace, Qt::SkipEmptyParts))
    prepared.tokens.push_back(token.toStdString());
  return prepared;
}

// The points add up. Query "send" on a button with id "send", text "Send" and no action: 1000 for
// the equal id, 500 for the id containing it, 300 for the search text, 80 and 50 for the single
// token, 25 for the type, 1955 in all.
int scoreTexts(const ScoredTexts& node, const PreparedQuery& query) {
  const std::string& q = query.q;
  // An empty string is found in every text, so without this every node would match.
  if (q.empty()) return 0;
  auto contains = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
  int score = 0;
  if (node.id == q) score += 1000;
  if (node.action == q) score += 900;
  if (contains(node.id, q)) score += 500;
  if (contains(node.action, q)) score += 450;
  if (contains(node.search, q)) score += 300;
  for (const std::string& token : query.tokens) {
    if (contains(node.id, token)) score += 80;
    if (contains(node.action, token)) score += 70;
    if (contains(node.search, token)) score += 50;
  }
  if (node.type == "button") score += 25;
  return score;
}

// A node matches only when one of its texts does: the bonus of buttons alone would make any button
// the answer to any query.
int matchScore(const ScoredTexts& node, const PreparedQuery& query) {
  const int score = scoreTexts(node, query);
  // Must equal the bonus in scoreTexts. A button with no matching text scores 25 and becomes 0;
  // the weakest real match, one token in the search text, gives a button 75 and stays.
  const int typeBonus = node.type == "button" ? 25 : 0;
  return score > typeBonus ? score : 0;
}

// The search text of a node: the lower-cased join of the texts it has.
std::string searchTextOf(const Json& node) {
  std::string search;
  for (const char* key : kSummaryTextKeys)
    if (const Json* value = find(node, key); value && !value->is_null())
      search += (search.empty() ? "" : " ") + textForm(*value);
  return lower(std::move(search));
}

// Absent texts become "", whereas an absent action or command becomes null, which the choice
// between the two relies on.
Json summaryOf(const Json& node) {
  Json summary = Json::object();
  for (const char* key : kSummaryTextKeys) summary[key] = memberText(node, key);
  summary["action"] = memberOrNull(node, "action");
  summary["command"] = memberOrNull(node, "command");
  summary["searchText"] = searchTextOf(node);
  return summary;
}

// Calls back with every actionable map under a node, in the order collectActionableNodes lists them.
template <class Visit>
void visitActionableNodes(const Json& node, Visit& visit) {
  if (!node.is_object()) return;
  // Only null or absent members are ruled out: a node whose id is "" is still listed.
  if (present(node, "id") || present(node, "action") || present(node, "command")) visit(node);
  // The layout is walked before the children, and this order decides between equal scores.
  if (const Json* layout = find(node, "layout"); layout && !layout->is_null()) visitActionableNodes(*layout, visit);
  if (const Json* children = find(node, "children"); children && children->is_array())
    for (const Json& child : *children) visitActionableNodes(child, visit);
}

// The best-scoring actionable map under a root (the first of equal scores), with its score.
std::pair<const Json*, int> bestActionableNode(const Json& root, const PreparedQuery& query) {
  const Json* best = nullptr;
  int bestScore = 0;
  auto visit = [&](const Json& node) {
    ScoredTexts texts{lower(memberText(node, "id")), lower(memberText(node, "action")), searchTextOf(node),
                      lower(memberText(node, "type"))};
    const int score = matchScore(texts, query);
    // The first node is taken even at score 0, so a non-null result is not yet a match and callers
    // must test the score. The strict comparison keeps the earlier of two equals. The pointer
    // refers into the root, which must outlive it.
    if (!best || score > bestScore) {
      best = &node;
      bestScore = score;
    }
  };
  visitActionableNodes(root, visit);
  return {best, bestScore};
}

Json messageResult(const std::string& message) { return messageAction(kUiTargetMessageTitle, message); }

// The first of the keys that is not null, as text; "" when none.
std::string firstPresentText(const Json& map, std::initializer_list<const char*> keys) {
  // An empty string is not null and ends the search: targetId "" with query "x" yields "".
  for (const char* key : keys)
    if (const Json* value = find(map, key); value && !value->is_null()) return textForm(*value);
  return {};
}

// Lives in the coroutine's frame, so the count stays raised while the query awaits a command and
// drops on every way out. A copy would lower it twice.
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
  auto append = [&list](const Json& map) { list.push_back(summaryOf(map)); };
  visitActionableNodes(node, append);
}

// Returns the raw score: a button gets its 25 here even when no text matches, unlike in the search
// for the best node.
int scoreNodeForQuery(const Json& summary, std::string_view query) {
  ScoredTexts texts{lower(memberText(summary, "id")), lower(memberText(summary, "action")),
                    lower(memberText(summary, "searchText")), lower(memberText(summary, "type"))};
  return scoreTexts(texts, prepare(query));
}

static bool tooLong(std::string_view query) {
  // UTF-8 never has fewer bytes than UTF-16 has units, so a query within the limit in bytes needs
  // no conversion. The limit itself counts UTF-16 units: 600 two-byte letters are 1200 bytes, yet
  // pass.
  return query.size() > static_cast<size_t>(kMaxUiTargetQueryLength) &&
         QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())).size() > kMaxUiTargetQueryLength;
}

std::optional<Json> bestActionableNodeSummary(const Json& root, std::string_view query) {
  if (tooLong(query)) return std::nullopt;
  const std::pair<const Json*, int> found = bestActionableNode(root, prepare(query));
  if (!found.first || found.second < 1) return std::nullopt;
  Json summary = summaryOf(*found.first);
  summary["score"] = found.second;
  return summary;
}

UiTargetQuery::UiTargetQuery(DefinitionSource definition, CommandRunner runCommand)
    : definition_(std::move(definition)), runCommand_(std::move(runCommand)) {}

// Every call from outside begins with an empty set, also one made by a command that a query is
// running; only depth_ links those.
QCoro::Task<Json> UiTargetQuery::queryUiTarget(std::string query) { return this->query(std::move(query), {}); }

QCoro::Task<Json> UiTargetQuery::query(std::string query, std::set<std::string> visited) {
  // A query met again in this chain, or a chain run through commands that queries past the depth
  // limit, would never end.
  const std::string seen = lower(trimmed(query));
  // Case and outer spaces are ignored, so " Send " after "send" stops the chain. The depth is
  // tested before it is raised: eight queries may be in progress, the ninth is refused.
  if (!visited.insert(seen).second || depth_ >= kMaxUiTargetQueryDepth) {
    logDebug(QStringLiteral("PLUGIN UI TARGET CYCLE: ") + QString::fromStdString(query));
    co_return messageResult(uiTargetCycleMessage(query));
  }
  DepthGuard level(depth_);
  if (tooLong(query)) {
    logDebug(QStringLiteral("PLUGIN UI TARGET QUERY: ") + QString::fromStdString(query));
    co_return messageResult(kUiTargetQueryTooLong);
  }

  // The best actionable node.
  const std::shared_ptr<const Json> definition = definition_ ? definition_() : nullptr;
  // The shared pointer above keeps the definition alive while nodes inside it are referred to.
  // With no source or no definition the query ends as one without a match.
  const std::pair<const Json*, int> found =
      definition ? bestActionableNode(*definition, prepare(query)) : std::pair<const Json*, int>{nullptr, 0};
  const Json* bestNode = found.first;
  const int score = found.second;
  const std::optional<Json> bestSummary = bestNode ? std::optional<Json>(summaryOf(*bestNode)) : std::nullopt;
  const Json* best = bestSummary ? &*bestSummary : nullptr;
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
  // The log above may name a node with score 0; the match is decided here.
  if (!best || score < 1) co_return messageResult(kNoUiTargetFound + query);

  // What the node runs.
  const Json command = memberOrNull(*best, "command");
  // A command that is not null wins even if it turns out not to be runnable; the action is not
  // tried after it.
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
      // Handing the set on is what stops a node "a" whose action targets "a": the second query
      // finds "a" already there.
      co_return co_await this->query(target, std::move(visited));
    }
    if (name == "runCommand" || name == "command") {
      const std::string run = trimmed(firstPresentText(act, {"command", "commandId", "id"}));
      if (!run.empty()) co_return co_await runCommand_(run);
    }
  }
  // Reached by blank strings, by values that are neither text nor map, by maps with another
  // __action, and by a runCommand map that yields no command text.
  co_return messageResult(noExecutableActionMessage(query));
}

}  // namespace korvane
