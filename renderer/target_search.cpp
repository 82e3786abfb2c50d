#include "renderer/target_search.h"

#include "renderer/studio_view_state.h"
#include "renderer/target_ids.h"
#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace korvane {

namespace {

// A member's text form, "" when absent.
std::string memberText(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  return value ? textForm(*value) : std::string();
}

std::vector<std::string> splitWords(const std::string& slug) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= slug.size()) {
    const size_t dash = slug.find('-', start);
    const size_t end = dash == std::string::npos ? slug.size() : dash;
    if (end > start) words.push_back(slug.substr(start, end - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  return words;
}

int scoreRecord(const std::string& key, const Json& record, const std::string& q,
                const std::vector<std::string>& words) {
  std::vector<std::string> tokens;
  auto addToken = [&tokens](const std::string& text) {
    std::string slug = targetSlug(text);
    if (!slug.empty()) tokens.push_back(std::move(slug));
  };
  addToken(key);
  for (const char* member : {"id", "label", "role", "type", "selector"}) addToken(memberText(record, member));
  if (const Json* aliases = find(record, "aliases"); aliases && aliases->is_array())
    for (const Json& alias : *aliases) addToken(textForm(alias));
  std::string joined;
  for (const std::string& token : tokens) joined += (joined.empty() ? "" : " ") + token;
  auto isToken = [&tokens](const std::string& text) {
    return std::find(tokens.begin(), tokens.end(), text) != tokens.end();
  };

  int score = 0;
  if (targetSlug(key) == q) score += 1000;
  if (targetSlug(memberText(record, "label")) == q) score += 800;
  if (isToken(q)) score += 500;
  if (joined.find(q) != std::string::npos) score += 250;
  for (const std::string& word : words) {
    if (isToken(word)) score += 40;
    if (joined.find(word) != std::string::npos) score += 10;
  }
  if (const Json* clickable = find(record, "clickable"); clickable && clickable->is_boolean() && clickable->get<bool>())
    score += 75;
  const Json* action = find(record, "action");
  const Json* command = find(record, "command");
  if ((action && action->is_object()) || (command && !command->is_null())) score += 75;
  return score;
}

}  // namespace

namespace {

// The search over live entries (id, record) and a stored registry.
Json searchEntries(const std::vector<std::pair<std::string, const Json*>>& live, const Json& storedRegistry,
                   std::string_view query) {
  const std::string q = targetSlug(query);
  Json hits = Json::array();
  if (q.empty()) return hits;

  // The candidates in the live order, stored records taking the place of live ones of the same key.
  std::vector<std::pair<const std::string*, const Json*>> candidates;
  std::unordered_map<std::string_view, size_t> placeOf;
  candidates.reserve(live.size());
  auto put = [&](const std::string& key, const Json& record) {
    auto [it, added] = placeOf.emplace(key, candidates.size());
    if (added)
      candidates.emplace_back(&key, &record);
    else
      candidates[it->second].second = &record;
  };
  for (const auto& [key, record] : live) put(key, *record);
  if (storedRegistry.is_object())
    for (auto it = storedRegistry.begin(); it != storedRegistry.end(); ++it)
      if (it.value().is_object()) put(it.key(), it.value());

  const std::vector<std::string> words = splitWords(q);
  struct Hit {
    int score;
    const std::string* key;
    const Json* record;
  };
  std::vector<Hit> found;
  for (const auto& [key, record] : candidates) {
    const int score = scoreRecord(*key, *record, q, words);
    if (score >= kTargetSearchThreshold) found.push_back({score, key, record});
  }
  std::stable_sort(found.begin(), found.end(), [](const Hit& a, const Hit& b) {
    if (a.score != b.score) return a.score > b.score;
    return *a.key < *b.key;
  });
  for (const Hit& hit : found) {
    Json copy = hit.record->is_object() ? *hit.record : Json::object();
    copy["targetId"] = *hit.key;
    copy.erase("score");
    copy["score"] = hit.score;
    hits.push_back(std::move(copy));
  }
  return hits;
}

}  // namespace

Json searchTargetRecords(const Json& liveTargets, const Json& storedRegistry, std::string_view query) {
  std::vector<std::pair<std::string, const Json*>> live;
  if (liveTargets.is_object())
    for (auto it = liveTargets.begin(); it != liveTargets.end(); ++it) live.emplace_back(it.key(), &it.value());
  return searchEntries(live, storedRegistry, query);
}

Json searchTargets(StudioViewState& view, std::string_view query) {
  return searchLiveAndStoredTargets(view.store(), query);
}

Json searchLiveAndStoredTargets(const WorkspaceStore* store, std::string_view query) {
  static const Json none = Json::object();
  const TargetRegistry& registry = TargetRegistry::instance();
  std::vector<std::pair<std::string, const Json*>> live;
  for (std::string& id : registry.ids())
    if (const Json* record = registry.record(id)) live.emplace_back(std::move(id), record);
  const Json* stored = store ? find(store->pluginData, "uiTargetRegistry") : nullptr;
  return searchEntries(live, stored ? *stored : none, query);
}

}  // namespace korvane
