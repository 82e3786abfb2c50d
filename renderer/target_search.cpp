/*
 * The entry points gather live records as pairs of id and record pointer and hand them to
 * searchEntries, which lays the stored registry over them, scores the merged candidates with
 * scoreRecord and copies out those that reach the threshold. Query and record fields are compared
 * as slugs, so case and punctuation don't count. One token buffer and one scratch string serve a
 * whole search and are refilled for each record. Until the hits are copied, records are held by
 * pointer, so their sources must stay unchanged during a search.
 */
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

// Empty pieces are skipped, so "save--file-" gives "save" and "file". Repeated words are kept and
// each one scores again.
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

// Appends targetSlug(text) to `out`.
void appendSlug(std::string& out, std::string_view text) {
  const size_t start = out.size();
  bool dash = false;
  for (char raw : text) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // A dash is written only once a kept character follows, and only after output of this call,
      // so " Save  As! " gives "save-as" with no dash at either end.
      if (dash && out.size() > start) out += '-';
      dash = false;
      out += c;
    } else {
      dash = true;
    }
  }
}

// The slugged tokens of one record, kept as spans of their space-separated join so that scoring
// thousands of records reuses one buffer.
class Tokens {
 public:
  void clear() {
    joined_.clear();
    spans_.clear();
  }
  void add(const Json* value) {
    if (!value) return add(std::string_view());
    if (value->is_string()) return add(std::string_view(value->get_ref<const std::string&>()));
    add(std::string_view(textForm(*value)));
  }
  void add(std::string_view text) {
    const size_t before = joined_.size();
    if (before) joined_ += ' ';
    const size_t start = joined_.size();
    appendSlug(joined_, text);
    // A text without letters or digits has an empty slug; the space added for it is taken back, so
    // the join has no gap and no empty span is stored.
    if (joined_.size() == start) {
      joined_.resize(before);
      return;
    }
    spans_.emplace_back(start, joined_.size() - start);
  }
  bool has(std::string_view token) const {
    for (const auto& [start, size] : spans_)
      if (std::string_view(joined_).substr(start, size) == token) return true;
    return false;
  }
  // Slugs hold no spaces, so a slug passed as `part` can match only inside one token, not across
  // two.
  bool joinedContains(std::string_view part) const { return joined_.find(part) != std::string::npos; }
  // The slug of the first token added, when it was not empty.
  std::string_view first() const {
    return spans_.empty() || spans_[0].first != 0 ? std::string_view() : std::string_view(joined_).substr(0, spans_[0].second);
  }

 private:
  std::string joined_;
  // Offset and length in joined_, not views, because joined_ may reallocate as it grows.
  std::vector<std::pair<size_t, size_t>> spans_;
};

int scoreRecord(const std::string& key, const Json& record, const std::string& q, const std::vector<std::string>& words,
                Tokens& tokens, std::string& scratch) {
  tokens.clear();
  tokens.add(std::string_view(key));
  // At this point the key is the only token, so first() can't return another member's slug.
  const bool keyMatches = tokens.first() == q;  // before more tokens move the buffer
  for (const char* member : {"id", "label", "role", "type", "selector"}) tokens.add(find(record, member));
  if (const Json* aliases = find(record, "aliases"); aliases && aliases->is_array())
    for (const Json& alias : *aliases) tokens.add(&alias);

  // A missing label leaves scratch empty, which can't equal q: searchEntries returns before
  // scoring when q is empty.
  scratch.clear();
  if (const Json* label = find(record, "label"))
    appendSlug(scratch, label->is_string() ? label->get_ref<const std::string&>() : textForm(*label));

  // The bonuses add up. For the query "save", the key "save" alone earns 1000 + 500 + 250 + 40 +
  // 10 = 1800, while the key "save-button" earns 250 + 10 = 260.
  int score = 0;
  if (keyMatches) score += 1000;
  if (scratch == q) score += 800;
  if (tokens.has(q)) score += 500;
  if (tokens.joinedContains(q)) score += 250;
  for (const std::string& word : words) {
    if (tokens.has(word)) score += 40;
    if (tokens.joinedContains(word)) score += 10;
  }
  if (const Json* clickable = find(record, "clickable"); clickable && clickable->is_boolean() && clickable->get<bool>())
    score += 75;
  const Json* action = find(record, "action");
  const Json* command = find(record, "command");
  // Given once even when both are present. With the clickable bonus it makes 150, which reaches
  // the threshold of 120 without a text match; one bonus alone needs more, such as a whole word's
  // 40 + 10, making 125.
  if ((action && action->is_object()) || (command && !command->is_null())) score += 75;
  return score;
}

}  // namespace

namespace {

// The search over live entries (id, record) and a stored registry.
Json searchEntries(const std::vector<std::pair<std::string, const Json*>>& live, const Json& storedRegistry,
                   std::string_view query) {
  const std::string q = targetSlug(query.substr(0, kTargetSearchQueryLimit));
  Json hits = Json::array();
  // An empty q would be found in every join and would equal every missing label's slug.
  if (q.empty()) return hits;

  // The candidates in the live order, stored records taking the place of live ones of the same key.
  std::vector<std::pair<const std::string*, const Json*>> candidates;
  // The keys are views of the strings in `live` and the stored registry, which both outlive this
  // map.
  std::unordered_map<std::string_view, size_t> placeOf;
  candidates.reserve(live.size());
  // A key seen before keeps its place and only its record changes: live a, b and stored b, c give
  // a (live), b (stored), c (stored).
  auto put = [&](const std::string& key, const Json& record) {
    auto [it, added] = placeOf.emplace(key, candidates.size());
    if (added)
      candidates.emplace_back(&key, &record);
    else
      candidates[it->second].second = &record;
  };
  for (const auto& [key, record] : live) put(key, *record);
  // A stored entry that isn't an object is passed over, so it doesn't displace the live record of
  // that key.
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
  Tokens tokens;
  std::string scratch;
  for (const auto& [key, record] : candidates) {
    const int score = scoreRecord(*key, *record, q, words, tokens, scratch);
    if (score >= kTargetSearchThreshold) found.push_back({score, key, record});
  }
  // Keys are unique after the merge, so comparing them settles every tie.
  std::stable_sort(found.begin(), found.end(), [](const Hit& a, const Hit& b) {
    if (a.score != b.score) return a.score > b.score;
    return *a.key < *b.key;
  });
  for (const Hit& hit : found) {
    // A live record that isn't an object can still be a hit; its result then holds just the key
    // and score.
    Json copy = hit.record->is_object() ? *hit.record : Json::object();
    copy["targetId"] = *hit.key;
    // Assigning to a `score` the record already has would leave it in its old place, so it is
    // removed and added again at the end.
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
  // Stands in for an absent registry; being static, it can be passed by reference without a copy.
  static const Json none = Json::object();
  const TargetRegistry& registry = TargetRegistry::instance();
  std::vector<std::pair<std::string, const Json*>> live;
  // The record is looked up before the id is moved from; ids without a record are left out.
  for (std::string& id : registry.ids())
    if (const Json* record = registry.record(id)) live.emplace_back(std::move(id), record);
  const Json* stored = store ? find(store->pluginData, "uiTargetRegistry") : nullptr;
  return searchEntries(live, stored ? *stored : none, query);
}

}  // namespace korvane
