/*
 * Builds the records that describe what can be targeted in the studio: a fixed table of core
 * controls, the parts of the current response, and the typed nodes of the plugin host's app
 * definition. Core and response records go to two places, first the live TargetRegistry singleton
 * and then the `uiTargetRegistry` object in the store's plugin data. Core records are seeded from
 * a studio build hook, response records whenever a response is published or refreshed. The merged
 * view refreshes the response first, then lays live records over stored ones and tree summaries
 * over both, replacing whole records by key.
 */
#include "renderer/core_targets.h"

#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "renderer/node_values.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "renderer/response_viewer.h"
#include "renderer/target_registry.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane {

namespace {

// One row of the fixed table. `targetId` is the registry key and must be unique, while `id` may
// repeat: the two new-tab rows share `requestTabsPluginNewTabButton` and still give two records.
struct CoreTarget {
  const char* targetId;
  const char* id;
  const char* type;
  const char* label;
  const char* role;
  const char* bind;  // nullptr: not bound
  // Rows may share aliases, so an alias alone does not identify a row: "send" belongs to both send
  // buttons.
  std::vector<const char*> aliases;
  // May name something other than the row's own id: `core.headers.addButton` carries the command
  // `core.button.click-add-header`.
  const char* command;  // nullptr: none
  bool clickable;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// and the literals it points to stay valid.
const std::vector<CoreTarget>& coreTargets() {
  static const std::vector<CoreTarget> targets{
      {"core.button.click-add-body", "core.button.click-add-body", "button", "+ Add Body", "body", nullptr,
       {"add body", "+ add body", "body add button", "click add body", "core.body.addButton"}, "core.body.addButton",
       true},
      {"core.button.click-add-header", "core.button.click-add-header", "button", "+ Add Header", "headers", nullptr,
       {"add header", "+ add header", "headers add button", "click add header", "core.headers.addButton"},
       "core.button.click-add-header", true},
      {"core.request.sendButton", "core.request.sendButton", "button", "Send Request", "sendRequest", nullptr,
       {"send", "send button", "run request"}, "core.request.sendButton", true},
      {"sendButton", "sendButton", "button", "Send", "sendRequest", nullptr,
       {"send", "send button", "core.request.sendButton"}, "core.request.sendButton", true},
      {"requestNameInput", "requestNameInput", "input", "Request", "requestName", "activeRequest.name",
       {"request name", "name", "requestNameInput"}, nullptr, false},
      {"urlInput", "urlInput", "input", "URL", "requestUrl", "activeRequest.url",
       {"url", "request url", "address", "urlInput"}, nullptr, false},
      {"core.request.newButton", "newRequestButton", "button", "New Request", "request", nullptr,
       {"new request", "new request button", "create request"}, "core.request.new", true},
      {"requestTabsPluginNewTabButton", "requestTabsPluginNewTabButton", "tabButton", "+", "newTab", nullptr,
       {"new tab", "+ tab", "plus tab", "new tab button", "requestTabsFixed.newTab", "core.request.newTabButton"},
       "requestTabsFixed.newTab", true},
      {"core.request.newTabButton", "requestTabsPluginNewTabButton", "tabButton", "+", "newTab", nullptr,
       {"new tab", "+ tab", "plus tab", "requestTabsPluginNewTabButton", "requestTabsFixed.newTab"},
       "requestTabsFixed.newTab", true},
      {"core.headers.addButton", "core.headers.addButton", "button", "+ Add Header", "headers", nullptr,
       {"add header", "+ add header", "headers add button"}, "core.button.click-add-header", true},
      {"core.body.addButton", "core.body.addButton", "button", "+ Add Body", "body", nullptr,
       {"add body", "+ add body", "body add button"}, "core.body.addButton", true},
      {"responseViewer", "responseViewer", "responseViewer", "Response Viewer", "response", nullptr,
       {"response viewer", "response", "response body"}, nullptr, false},
      {"headersEditor", "headersEditor", "headersEditor", "Headers Editor", "headers", nullptr,
       {"headers editor", "headers"}, nullptr, false},
      {"bodyEditor", "bodyEditor", "textarea", "Body Editor", "body", "activeRequest.body", {"body editor", "body"},
       nullptr, false},
  };
  return targets;
}

// Reads the request field a row is bound to. A new `bind` path in the table needs a branch here as
// well, otherwise its record gets an empty value, just as it does without a store or an active
// request.
std::string boundValue(const WorkspaceStore* store, const std::string& bind) {
  if (!store || !store->activeRequest) return {};
  const RequestRecord& request = *store->activeRequest;
  if (bind == "activeRequest.name") return request.name;
  if (bind == "activeRequest.url") return request.url;
  if (bind == "activeRequest.body") return request.body;
  return {};
}

// Writes records into a copy of the stored registry, straight into the plugin data map (no
// notification, no save); keys starting with `dropPrefix` are removed first when it is given.
// Sets each entry in `target` (an object) in turn, as `target[id] = record` would: a member already
// there keeps its place, others are appended in order. Members are found through an index instead of
// one scan of the map per entry.
template <typename Entries>
void mergeRecords(Json& target, Entries&& entries) {
  // Works for an object's member map and for a vector of key and record pairs alike. The records
  // are moved out even when the caller passes an lvalue, so the container must not be read for its
  // values afterwards.
  auto& members = target.get_ref<Json::object_t&>();
  members.reserve(members.size() + entries.size());  // no reallocation: the index's keys stay valid
  // The keys are views into the strings held by `members`. A short string keeps its characters
  // inside itself, so moving the members to new storage would leave these views dangling.
  std::unordered_map<std::string_view, size_t> places;
  places.reserve(members.size() + entries.size());
  for (size_t i = 0; i < members.size(); ++i) places.emplace((members.begin() + i)->first, i);
  for (auto& [id, record] : entries) {
    if (auto at = places.find(id); at != places.end()) {
      (members.begin() + at->second)->second = std::move(record);
    } else {
      // The id is copied into the new member, and the index then views that copy rather than the
      // caller's key. Indexing it also makes a repeated id within `entries` overwrite the earlier
      // record instead of adding a second member.
      members.emplace_back(id, std::move(record));
      places.emplace(members.back().first, members.size() - 1);
    }
  }
}

// Drops before it merges, so new records that carry the prefix survive. An incoming record
// replaces a stored one of the same key as a whole; their fields are not combined.
void storeRecords(WorkspaceStore* store, Json records, const std::string& dropPrefix = {}) {
  if (!store) return;
  // In place: the stored registry is not copied out and back for a handful of records.
  Json& stored = store->pluginData["uiTargetRegistry"];
  // A missing entry arrives here as null. It has to become an object first, because `get_ref`
  // throws when the type does not match.
  if (!stored.is_object()) stored = Json::object();
  // Taken before the drop and the merge, since either can move the members to other storage. By
  // the time it is passed on it may be stale, so it must not be dereferenced.
  const void* storedBefore = stored.get_ref<const Json::object_t&>().data();
  if (!dropPrefix.empty()) {
    // The survivors are moved into a new object in one pass, which keeps their order and avoids
    // shifting the remaining members at each removal.
    Json kept = Json::object();
    auto& keptMembers = kept.get_ref<Json::object_t&>();
    keptMembers.reserve(stored.size());
    for (auto& [id, record] : stored.get_ref<Json::object_t&>())
      if (!id.starts_with(dropPrefix)) keptMembers.emplace_back(id, std::move(record));
    stored = std::move(kept);
  }
  if (records.is_object()) mergeRecords(stored, records.get_ref<Json::object_t&>());
  TargetRegistry::instance().entryChangedOutsideFlush(storedBefore);
}

// Only reads the records, so callers run it before they move the same object into `storeRecords`.
void putLive(const Json& records) {
  auto& registry = TargetRegistry::instance();
  for (auto it = records.begin(); it != records.end(); ++it) registry.put(it.key(), it.value());
}

// Starts a response record with its identity fields. The caller adds the values specific to it and
// then calls `finishResponseRecord`, which appends the rest.
Json responseRecord(const std::string& id, const char* type, const std::string& label) {
  Json record{{"targetId", id}, {"id", id}, {"type", type}, {"role", "response"}, {"label", label}};
  // Room for the keys added later, so that a large body is never copied by the map growing.
  record.get_ref<Json::object_t&>().reserve(16);
  return record;
}

// Adds the fields that all response records share in form. For the id `response.body` the selector
// becomes `#response.body`, and the classes are the type followed by `role-response`.
void finishResponseRecord(Json& record, const std::string& id, const char* type, Json aliases) {
  record["selector"] = "#" + id;
  record["clickable"] = false;
  record["classes"] = Json::array({type, "role-response"});
  record["aliases"] = std::move(aliases);
}

// Splits on runs of whitespace and skips empty pieces, so " a  b " adds "a" and "b". Words already
// in `out` are not filtered, so duplicates stay.
void appendWords(Json& out, const std::string& text) {
  for (const QString& word : QString::fromStdString(text).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                 Qt::SkipEmptyParts))
    out.push_back(word.toStdString());
}

// Reduces a node to the fields used for targeting. The node must have a `type` member: reading a
// missing key through a const Json is not allowed, and `walkTree` checks for it before calling.
Json treeSummary(const Json& node) {
  std::string id = textFormOf(node, "id");
  std::string targetId = textFormOf(node, "targetId");
  const bool hasId = has(node, "id") && !node["id"].is_null();
  const bool hasTargetId = has(node, "targetId") && !node["targetId"].is_null();
  Json summary = Json::object();
  // Each identifier falls back to the other, so a node with only `id` "x" gets "x" for both.
  // Presence means not null: an empty string counts as present and does not trigger the fallback.
  summary["id"] = hasId ? id : (hasTargetId ? targetId : std::string());
  summary["targetId"] = hasTargetId ? targetId : (hasId ? id : std::string());
  summary["type"] = textForm(node["type"]);
  for (const char* key : {"label", "text", "value"})
    if (has(node, key)) summary[key] = node[key];
  // Gathers single class names from all three spellings, in order: `classes` ["a b"] with
  // `className` "c" gives ["a", "b", "c"]. The raw `className` and `class` values are also kept
  // below.
  Json classes = Json::array();
  for (const Json& item : listOf(node, "classes"))
    if (item.is_string()) appendWords(classes, item.get<std::string>());
  for (const char* key : {"className", "class"}) {
    const Json* value = find(node, key);
    if (value && !value->is_null()) appendWords(classes, textForm(*value));
  }
  if (!classes.empty()) summary["classes"] = std::move(classes);
  for (const char* key : {"className", "class"}) {
    const Json* value = find(node, key);
    if (value && !value->is_null()) summary[key] = *value;
  }
  return summary;
}

// Visits depth first, with a node ahead of its `layout` and that ahead of its `children`. An
// object without a type adds no summary but is still searched, so wrappers do not hide the nodes
// inside them.
void walkTree(const Json& value, Json& out) {
  if (value.is_array()) {
    for (const Json& item : value) walkTree(item, out);
    return;
  }
  if (!value.is_object()) return;
  const Json* type = find(value, "type");
  if (type && !type->is_null()) out.push_back(treeSummary(value));
  if (const Json* layout = find(value, "layout")) walkTree(*layout, out);
  const Json* children = find(value, "children");
  if (children && children->is_array()) walkTree(*children, out);
}

}  // namespace

// Bound rows get a `value` even when it is empty, and unbound rows have neither `bind` nor
// `value`. A null store is accepted.
Json coreTargetRecords(const WorkspaceStore* store) {
  Json records = Json::object();
  for (const auto& t : coreTargets()) {
    Json record = Json::object();
    record["targetId"] = t.targetId;
    record["id"] = t.id;
    record["type"] = t.type;
    record["label"] = t.label;
    record["role"] = t.role;
    if (t.bind) {
      record["bind"] = t.bind;
      record["value"] = boundValue(store, t.bind);
    }
    Json aliases = Json::array();
    for (const char* alias : t.aliases) aliases.push_back(alias);
    record["aliases"] = std::move(aliases);
    if (t.command) record["command"] = t.command;
    record["clickable"] = t.clickable;
    records[t.targetId] = std::move(record);
  }
  return records;
}

// Without a store the live registry is still filled, and only the stored copy is skipped.
void seedCoreTargets(StudioViewState& view) {
  Json records = coreTargetRecords(view.store());
  putLive(records);
  storeRecords(view.store(), std::move(records));
}

// Nothing is seeded at this call. The hook does it when it runs, and only for views that reset the
// target registry.
void installCoreTargetSeeding() {
  setStudioBuildHook([](StudioViewState& view) {
    if (view.resetsTargetRegistry()) seedCoreTargets(view);
  });
}

namespace {

// `withBody` governs only the body text in the viewer and body records. The line records and the
// counts come from the real body in both cases.
Json responseRecordsOf(const ResponseRecord& response, bool withBody) {
  static const std::string dash = "-";
  static const std::string none;
  // No copy of a large body, nor any without `withBody`.
  const std::string& bodyText = !withBody ? none : response.body.empty() ? dash : response.body;
  // Differs from `bodyText` for an empty body: the displayed `value` becomes "-" while the `body`
  // field stays empty.
  const std::string& bodyCopy = withBody ? response.body : none;
  QStringList headerLines;
  if (response.headers.is_object())
    for (auto it = response.headers.begin(); it != response.headers.end(); ++it)
      headerLines << QString::fromStdString(it.key() + ": " + textForm(it.value()));
  const std::string headerText = headerLines.join(QLatin1Char('\n')).toStdString();
  // A missing status code is stored as null here, while the status record's `value` shows "-".
  const Json status = response.statusCode ? Json(*response.statusCode) : Json();

  const std::string& body = response.body;
  // Counts line breaks plus one, so an empty body has one line and "a\nb\n" has three, the last
  // one empty. This has to agree with how the loop below cuts lines.
  long long lineCount = 1;
  // memchr finds the breaks many bytes at a time: a large body has megabytes between them.
  for (const char *at = body.data(), *end = at + body.size();
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))); ++at)
    ++lineCount;
  Json records = Json::object();
  // Room for every record up front: growing an ordered map copies its members (large bodies included).
  records.get_ref<Json::object_t&>().reserve(7 + static_cast<size_t>(std::min<long long>(lineCount, kMaxResponseLineTargets)));
  Json viewer = responseRecord("responseViewer", "responseViewer", "Response");
  viewer["value"] = bodyText;
  viewer["body"] = bodyCopy;
  viewer["headers"] = response.headers;
  viewer["statusCode"] = status;
  finishResponseRecord(viewer, "responseViewer", "responseViewer", {"responseViewer", "response viewer", "response"});
  records["responseViewer"] = std::move(viewer);

  struct Fixed {
    const char* id;
    const char* text;
    const char* label;
    std::vector<const char*> aliases;
  };
  const Fixed texts[] = {{"response.label", "Response Body", "Response Label", {"response.label", "response label", "body label"}},
                         {"response.body.label", "Response Body", "Response Body", {"response.body.label", "response body label"}},
                         {"response.title", "Response", "Response", {"response.title", "response title"}}};
  for (const auto& f : texts) {
    Json record = responseRecord(f.id, "text", f.label);
    record["text"] = f.text;
    record["value"] = f.text;
    Json aliases = Json::array();
    for (const char* a : f.aliases) aliases.push_back(a);
    finishResponseRecord(record, f.id, "text", std::move(aliases));
    records[f.id] = std::move(record);
  }

  Json statusRecord = responseRecord("response.statusCode", "responseStatus", "Status");
  statusRecord["value"] = response.statusCode ? std::to_string(*response.statusCode) : std::string("-");
  statusRecord["statusCode"] = status;
  finishResponseRecord(statusRecord, "response.statusCode", "responseStatus",
                       {"response.statusCode", "status", "response status"});
  records["response.statusCode"] = std::move(statusRecord);

  Json bodyRecord = responseRecord("response.body", "responseBody", "Response Body");
  bodyRecord["value"] = bodyText;
  bodyRecord["body"] = bodyCopy;
  finishResponseRecord(bodyRecord, "response.body", "responseBody", {"response.body", "body", "response body"});
  records["response.body"] = std::move(bodyRecord);

  Json headersRecord = responseRecord("response.headers", "responseHeaders", "Response Headers");
  headersRecord["value"] = headerText;
  headersRecord["headers"] = response.headers;
  finishResponseRecord(headersRecord, "response.headers", "responseHeaders",
                       {"response.headers", "headers", "response headers"});
  records["response.headers"] = std::move(headersRecord);

  // One record per body line, for the first kMaxResponseLineTargets lines only: a large body would
  // otherwise put tens of thousands of records into the registry on every build. The body record
  // says how many lines there are and whether the line records stop short of them.
  size_t start = 0;
  // The `<=` admits the empty line after a final break: for "a\n" the second pass starts at 2,
  // which equals the size, and yields "". After the last line `start` is one past the size, which
  // ends the loop.
  for (int i = 0; i < kMaxResponseLineTargets && start <= body.size(); ++i) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    // Only the line feed is cut off, so a line ending in "\r\n" keeps its carriage return.
    const std::string text = body.substr(start, end - start);
    start = end + 1;
    const std::string n = std::to_string(i + 1);
    const std::string id = "response.body.line." + n;
    Json line = responseRecord(id, "responseBodyLine", "Response Body Line " + n);
    line["value"] = text;
    line["text"] = text;
    line["lineNumber"] = i + 1;
    finishResponseRecord(line, id, "responseBodyLine", {id, "response line " + n});
    records[id] = std::move(line);
  }
  // Looked up again because `bodyRecord` was moved from, and only after the last insertion, so
  // that no later growth of `records` can invalidate the reference.
  Json& bodyLines = records["response.body"];
  bodyLines["lineCount"] = lineCount;
  bodyLines["lineTargetCount"] = std::min<long long>(lineCount, kMaxResponseLineTargets);
  // True only when lines were left out. A body with exactly `kMaxResponseLineTargets` lines is not
  // capped; with one more, `lineCount` exceeds `lineTargetCount` by one.
  bodyLines["lineTargetsCapped"] = lineCount > kMaxResponseLineTargets;
  return records;
}

}  // namespace

Json responseTargetRecords(const ResponseRecord& response) { return responseRecordsOf(response, true); }

Json responseTargetRecordsWithoutBody(const ResponseRecord& response) { return responseRecordsOf(response, false); }

void publishResponseTargets(StudioViewState& view, const ResponseRecord& response) {
  Json records = responseTargetRecords(response);
  putLive(records);
  storeRecords(view.store(), std::move(records), "response.body.line.");
}

void refreshResponseTargets(StudioViewState& view) {
  if (view.store()) publishResponseTargets(view, view.store()->response);
}

// Summaries come in visiting order, with repeated ids and nodes without any id still included; the
// caller decides how to key them.
Json collectTreeTargets(const Json& definition) {
  Json out = Json::array();
  walkTree(definition, out);
  return out;
}

// Not a pure read: it republishes the response targets before merging. A tree node that shares a
// key with a core target replaces that record completely, including its aliases and command, but
// keeps its position.
Json mergedTargetRegistry(StudioViewState& view) {
  refreshResponseTargets(view);
  Json result = view.store() ? mapOf(view.store()->pluginData, "uiTargetRegistry") : Json::object();
  // Held in a local object because the merge moves the records out of it.
  Json live = TargetRegistry::instance().toJson();
  mergeRecords(result, live.get_ref<Json::object_t&>());
  if (view.host()) {
    Json tree = collectTreeTargets(view.host()->appDefinition());
    std::vector<std::pair<std::string, Json>> summaries;
    summaries.reserve(tree.size());
    for (Json& summary : tree) {
      std::string key = textOf(summary, "targetId");
      // Matters when `targetId` is present but empty: with `targetId` "" and `id` "x" the summary
      // is keyed by "x". Summaries with neither are left out, as they would all collide on the
      // empty key.
      if (key.empty()) key = textOf(summary, "id");
      if (!key.empty()) summaries.emplace_back(std::move(key), std::move(summary));
    }
    // When several nodes share a key, the one visited last supplies the record.
    mergeRecords(result, summaries);
  }
  return result;
}

}  // namespace korvane
