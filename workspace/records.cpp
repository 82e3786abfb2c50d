/*
 * Converts collections, folders, requests and responses to JSON and back, hands out ids, and
 * compares a record tree with JSON without building any. The writers put members in a fixed order
 * and the comparison functions expect the same members in the same order, so the two must be
 * changed together. The readers fill in defaults for missing or null members and throw on values
 * of the wrong kind. The id counters are the shared state here; they are atomic, so several
 * threads can draw ids at once.
 */
#include "workspace/records.h"

#include "core/clock.h"

#include <atomic>
#include <initializer_list>

namespace korvane {

namespace {

// The next id of a kind: the clock's value, or one past the last one handed out.
std::int64_t nextUniqueStamp(std::atomic<std::int64_t>& last, std::int64_t current) {
  std::int64_t previous = last.load();
  std::int64_t next;
  do {
    // A stalled or backward clock still gives rising ids: with 1000 as the last id and the clock
    // at 1000 the result is 1001, then 1002, and once the clock reads 2000 it is 2000. If another
    // thread stored an id meanwhile, the exchange fails, loads that id into previous, and the loop
    // computes again.
    next = current > previous ? current : previous + 1;
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

// Each kind counts on its own and starts at 0 with the process, so the counters know nothing of
// ids read from saved data.
std::atomic<std::int64_t> lastRequestStamp{0};
std::atomic<std::int64_t> lastFolderStamp{0};
std::atomic<std::int64_t> collectionIdCounter{0};

// Callers use the value right after their kind check, which relies on this function never
// returning.
[[noreturn]] void typeError(const char* record, std::string_view key, const char* expected) {
  throw RecordTypeError(std::string("Invalid ") + record + " JSON: \"" + std::string(key) + "\" must be " +
                        expected + ".");
}

// A text key: missing or null gives the fallback, any other non-text fails.
std::string textKey(const Json& map, std::string_view key, const char* record, const std::string& fallback) {
  const Json* v = find(map, key);
  if (!v || v->is_null()) return fallback;
  if (!v->is_string()) typeError(record, key, "text");
  return v->get<std::string>();
}

// A null map gives an empty one, but a null or a number inside the map throws.
Json textMapKey(const Json& map, std::string_view key, const char* record) {
  const Json* v = find(map, key);
  if (!v || v->is_null()) return Json::object();
  if (!v->is_object()) typeError(record, key, "a map of texts");
  Json out = Json::object();
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (!it.value().is_string()) typeError(record, key, "a map of texts");
    out[it.key()] = it.value();
  }
  return out;
}

// The element type is whatever convert returns; the call inside decltype is never run. The first
// bad item throws, and the items converted so far are dropped with it.
template <typename Convert>
auto listKey(const Json& map, std::string_view key, const char* record, Convert convert) {
  std::vector<decltype(convert(Json()))> out;
  const Json* v = find(map, key);
  if (!v || v->is_null()) return out;
  if (!v->is_array()) typeError(record, key, "a list of maps");
  for (const auto& item : *v) {
    if (!item.is_object()) typeError(record, key, "a list of maps");
    out.push_back(convert(item));
  }
  return out;
}

void requireMap(const Json& map, const char* record) {
  if (!map.is_object()) throw RecordTypeError(std::string("Invalid ") + record + " JSON: expected a map.");
}

// Looks at a folder's own requests before those of its subfolders. A subfolder without any request
// gives null, and the search moves on to the next one.
RequestPtr firstRequestInFolder(const FolderRecord& folder) {
  if (!folder.requests.empty()) return folder.requests.front();
  for (const auto& sub : folder.folders)
    if (auto found = firstRequestInFolder(*sub)) return found;
  return nullptr;
}

}  // namespace

std::string collectionItemKindName(CollectionItemKind kind) {
  switch (kind) {
    case CollectionItemKind::collection: return "collection";
    case CollectionItemKind::folder: return "folder";
    case CollectionItemKind::request: return "request";
  }
  return "collection";
}

std::string collectionItemKindText(CollectionItemKind kind) {
  return "CollectionItemKind." + collectionItemKindName(kind);
}

// Headers that are not a map are written as an empty map, and requestEqualsJson applies the same
// rule.
Json requestToJson(const RequestRecord& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["name"] = r.name;
  j["method"] = r.method;
  j["url"] = r.url;
  j["headers"] = r.headers.is_object() ? r.headers : Json::object();
  j["body"] = r.body;
  return j;
}

// Subfolders come before requests here, the reverse of collectionToJson; folderEqualsJson and
// collectionEqualsJson each expect their own order.
Json folderToJson(const FolderRecord& f) {
  Json j = Json::object();
  j["id"] = f.id;
  j["name"] = f.name;
  Json folders = Json::array();
  for (const auto& sub : f.folders) folders.push_back(folderToJson(*sub));
  j["folders"] = std::move(folders);
  Json requests = Json::array();
  for (const auto& r : f.requests) requests.push_back(requestToJson(*r));
  j["requests"] = std::move(requests);
  return j;
}

Json collectionToJson(const CollectionRecord& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["name"] = c.name;
  Json requests = Json::array();
  for (const auto& r : c.requests) requests.push_back(requestToJson(*r));
  j["requests"] = std::move(requests);
  Json folders = Json::array();
  for (const auto& f : c.folders) folders.push_back(folderToJson(*f));
  j["folders"] = std::move(folders);
  return j;
}

// An absent status is written as null, not left out, and responseFromJson reads that back as
// absent. The save code's holdsNothing recognises an empty response by comparing with this form.
Json responseToJson(const ResponseRecord& r) {
  Json j = Json::object();
  j["statusCode"] = r.statusCode ? Json(*r.statusCode) : Json(nullptr);
  j["headers"] = r.headers.is_object() ? r.headers : Json::object();
  j["body"] = r.body;
  return j;
}

Json collectionsToJson(const std::vector<CollectionPtr>& collections) {
  Json list = Json::array();
  for (const auto& c : collections) list.push_back(collectionToJson(*c));
  return list;
}

namespace {

bool textIs(const Json& value, const std::string& text) {
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

// A map whose members are exactly `names`, in that order.
bool hasMembers(const Json& json, std::initializer_list<const char*> names) {
  // The size check comes first so that the iterator cannot run past the end. Callers also need
  // this whole test before they index, because reading a missing member of a const Json with [] is
  // not allowed.
  if (!json.is_object() || json.size() != names.size()) return false;
  auto it = json.begin();
  for (const char* name : names)
    if ((it++).key() != name) return false;
  return true;
}

template <typename Records, typename Equal>
bool listEquals(const Records& records, const Json& json, const Equal& equal) {
  // Equal sizes let one index serve both sides. Anything but an array is unequal, even null
  // against an empty list.
  if (!json.is_array() || json.size() != records.size()) return false;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!equal(*records[i], json[i])) return false;
  return true;
}

bool folderEqualsJson(const FolderRecord& f, const Json& j) {
  return hasMembers(j, {"id", "name", "folders", "requests"}) && textIs(j["id"], f.id) && textIs(j["name"], f.name) &&
         listEquals(f.folders, j["folders"], folderEqualsJson) && listEquals(f.requests, j["requests"], requestEqualsJson);
}

bool collectionEqualsJson(const CollectionRecord& c, const Json& j) {
  return hasMembers(j, {"id", "name", "requests", "folders"}) && textIs(j["id"], c.id) && textIs(j["name"], c.name) &&
         listEquals(c.requests, j["requests"], requestEqualsJson) && listEquals(c.folders, j["folders"], folderEqualsJson);
}

}  // namespace

bool requestEqualsJson(const RequestRecord& r, const Json& j) {
  if (!hasMembers(j, {"id", "name", "method", "url", "headers", "body"})) return false;
  const Json& headers = j["headers"];
  return textIs(j["id"], r.id) && textIs(j["name"], r.name) && textIs(j["method"], r.method) && textIs(j["url"], r.url) &&
         (r.headers.is_object() ? headers == r.headers : headers == Json::object()) && textIs(j["body"], r.body);
}

bool collectionsEqualJson(const std::vector<CollectionPtr>& collections, const Json& json) {
  return listEquals(collections, json, collectionEqualsJson);
}

RequestPtr requestFromJson(const Json& map) {
  requireMap(map, "request");
  auto r = std::make_shared<RequestRecord>();
  const Json* id = find(map, "id");
  // An empty text is kept as the id; only a missing or null one is replaced. Passing
  // newRequestId() as textKey's fallback instead would use up a stamp even for records that
  // already have an id.
  r->id = id && !id->is_null() ? textKey(map, "id", "request", {}) : newRequestId();
  r->name = textKey(map, "name", "request", "Request");
  r->method = textKey(map, "method", "request", "GET");
  r->url = textKey(map, "url", "request", "");
  r->headers = textMapKey(map, "headers", "request");
  r->body = textKey(map, "body", "request", "");
  return r;
}

// Recurses through listKey, so a wrong value at any depth fails the whole tree.
FolderPtr folderFromJson(const Json& map) {
  requireMap(map, "folder");
  auto f = std::make_shared<FolderRecord>();
  const Json* id = find(map, "id");
  f->id = id && !id->is_null() ? textKey(map, "id", "folder", {}) : newFolderId();
  f->name = textKey(map, "name", "folder", "Folder");
  f->folders = listKey(map, "folders", "folder", [](const Json& m) { return folderFromJson(m); });
  f->requests = listKey(map, "requests", "folder", [](const Json& m) { return requestFromJson(m); });
  return f;
}

CollectionPtr collectionFromJson(const Json& map) {
  requireMap(map, "collection");
  auto c = std::make_shared<CollectionRecord>();
  const Json* id = find(map, "id");
  std::string idText = id && !id->is_null() ? textKey(map, "id", "collection", {}) : std::string();
  c->name = textKey(map, "name", "collection", "Collection");
  c->requests = listKey(map, "requests", "collection", [](const Json& m) { return requestFromJson(m); });
  c->folders = listKey(map, "folders", "collection", [](const Json& m) { return folderFromJson(m); });
  // The new id is taken last, so a failed conversion does not use up a counter value.
  c->id = id && !id->is_null() ? idText : newCollectionId();
  return c;
}

ResponseRecord responseFromJson(const Json& map) {
  requireMap(map, "response");
  ResponseRecord r;
  const Json* status = find(map, "statusCode");
  if (status && !status->is_null()) {
    // Fractions and texts are refused: 200 passes, while 200.0 and "200" throw.
    if (!status->is_number_integer()) typeError("response", "statusCode", "an integer");
    r.statusCode = status->get<long long>();
  }
  r.headers = textMapKey(map, "headers", "response");
  r.body = textKey(map, "body", "response", "");
  return r;
}

// Going through JSON gives the copy its own headers and brings the reader's checks with it: a
// header value that is not a text throws RecordTypeError.
RequestPtr cloneRequest(const RequestRecord& request) { return requestFromJson(requestToJson(request)); }

std::pair<std::string, std::string> stringEntry(const std::string& key, const Json& value) {
  return {key, value.is_null() ? std::string() : textForm(value)};
}

// The result holds only texts, which is what textMapKey demands of headers.
Json stringEntries(const Json& map) {
  Json out = Json::object();
  if (!map.is_object()) return out;
  for (auto it = map.begin(); it != map.end(); ++it) {
    auto [k, v] = stringEntry(it.key(), it.value());
    out[k] = v;
  }
  return out;
}

// Two first calls at microsecond 5000 would give "collection-5000-1" and "collection-5000-2".
std::string newCollectionId() {
  std::int64_t counter = ++collectionIdCounter;
  return "collection-" + std::to_string(nowMicros()) + "-" + std::to_string(counter);
}

std::string newRequestId() { return std::to_string(nextUniqueStamp(lastRequestStamp, nowMillis())); }

std::string newFolderId() { return std::to_string(nextUniqueStamp(lastFolderStamp, nowMicros())); }

RequestPtr newDefaultRequest() {
  auto r = std::make_shared<RequestRecord>();
  r->id = newRequestId();
  r->name = "New Request 1";
  return r;
}

CollectionPtr newDefaultCollection() {
  auto c = std::make_shared<CollectionRecord>();
  c->id = newCollectionId();
  c->name = "My Collection";
  c->requests.push_back(newDefaultRequest());
  return c;
}

// Gives null when the tree holds no request. The pointer refers to the tree's own record, not a
// copy, so a change made through it changes the collection.
RequestPtr firstRequestOf(const CollectionRecord& collection) {
  if (!collection.requests.empty()) return collection.requests.front();
  for (const auto& folder : collection.folders)
    if (auto found = firstRequestInFolder(*folder)) return found;
  return nullptr;
}

// The JSON library finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the records.
void to_json(Json& json, const RequestRecord& request) { json = requestToJson(request); }
void to_json(Json& json, const FolderRecord& folder) { json = folderToJson(folder); }
void to_json(Json& json, const CollectionRecord& collection) { json = collectionToJson(collection); }
void to_json(Json& json, const ResponseRecord& response) { json = responseToJson(response); }

}  // namespace korvane
