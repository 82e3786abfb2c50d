/*
 * Builds collection records from Postman JSON in two stages. The helpers first rewrite the input
 * in the JSON form that the records use, with defaults for missing values and texts for values of
 * other kinds, so the strict record conversions find the types they demand. The conversions then
 * make the records. A text passes a nesting check, parsing and a shape check first, while the
 * other import functions take JSON that is already decoded.
 */
#include "workspace/postman_import.h"

#include "core/error.h"
#include "core/slug.h"

namespace korvane {

namespace {

// The text form of a key's value, or the fallback when the key is missing or null.
std::string textOrDefault(const Json& map, std::string_view key, const std::string& fallback) {
  const Json* value = find(map, key);
  if (!value || value->is_null()) return fallback;
  return textForm(*value);
}

// An entry is off when either flag says so, "disabled" true or "enabled" false. With neither flag
// present it counts as on.
bool isDisabledEntry(const Json& entry) {
  return boolOf(entry, "disabled").value_or(false) || !boolOf(entry, "enabled").value_or(true);
}

// The text of a URL part given as a text or as a list joined by `separator`.
std::string joinedPart(const Json& url, std::string_view key, std::string_view separator) {
  const Json* part = find(url, key);
  if (!part || !part->is_array()) return part && part->is_string() ? part->get<std::string>() : std::string();
  std::string text;
  bool first = true;
  // A null segment adds no text but still gets its separator, so "a", null, "b" joined by "/" give
  // "a//b".
  for (const Json& segment : *part) {
    if (!first) text += separator;
    first = false;
    text += segment.is_object() ? textOrDefault(segment, "value", "") : (segment.is_null() ? "" : textForm(segment));
  }
  return text;
}

// A URL object's address: its raw text, or, when that is missing or empty, the one its parts make.
std::string urlOf(const Json& url) {
  const std::string raw = textOrDefault(url, "raw", "");
  if (raw.find_first_not_of(" \t\r\n") != std::string::npos) return raw;
  std::string text;
  std::string protocol = textOrDefault(url, "protocol", "");
  while (!protocol.empty() && (protocol.back() == '/' || protocol.back() == ':')) protocol.pop_back();
  if (!protocol.empty()) text += protocol + "://";
  text += joinedPart(url, "host", ".");
  if (const std::string port = textOrDefault(url, "port", ""); !port.empty()) text += ":" + port;
  if (const std::string path = joinedPart(url, "path", "/"); !path.empty()) text += (path[0] == '/' ? "" : "/") + path;
  std::string query;
  if (const Json* entries = find(url, "query"); entries && entries->is_array()) {
    for (const Json& entry : *entries) {
      if (!entry.is_object() || isDisabledEntry(entry)) continue;
      std::string pair = textOrDefault(entry, "key", "");
      // A missing or null value leaves the bare key, while an empty text keeps the equals sign:
      // "q" with "1" and "flag" with null give "q=1&flag", but "flag" with "" gives "flag=".
      if (const Json* value = find(entry, "value"); value && !value->is_null()) pair += "=" + textForm(*value);
      if (pair.empty()) continue;
      query += (query.empty() ? "" : "&") + pair;
    }
  }
  if (!query.empty()) text += "?" + query;
  if (const std::string hash = textOrDefault(url, "hash", ""); !hash.empty()) text += "#" + hash;
  return text;
}

// A request item in the record JSON form, so the records' own conversion builds the record.
Json requestJson(const Json& item, const std::string& parentId) {
  const Json* found = find(item, "request");
  const Json request = found && found->is_object() ? *found : Json::object();
  const std::string name = textOrDefault(item, "name", "Request");

  std::string url;
  if (const Json* u = find(request, "url")) {
    if (u->is_string()) url = u->get<std::string>();
    else if (u->is_object()) url = urlOf(*u);
  }

  Json headers = Json::object();
  if (const Json* list = find(request, "header"); list && list->is_array()) {
    for (const Json& entry : *list) {
      if (!entry.is_object() || isDisabledEntry(entry)) continue;
      const std::string key = textOrDefault(entry, "key", "");
      if (key.empty()) continue;
      headers[key] = textOrDefault(entry, "value", "");  // a repeated key keeps its first position
    }
  }

  std::string body;
  if (const Json* b = find(request, "body"); b && b->is_object()) body = textOrDefault(*b, "raw", "");

  // Each value is a text or a map of texts, which requestFromJson accepts without throwing. With
  // the parent "api" and the name "Get User" the id is "api-get-user"; it uses no clock, so the
  // same input gives the same id each time.
  return Json{{"id", slugify(parentId) + "-" + slugify(name)},
              {"name", name},
              {"method", textOrDefault(request, "method", "GET")},
              {"url", url},
              {"headers", std::move(headers)},
              {"body", body}};
}

struct ItemsJson {
  Json folders = Json::array();
  Json requests = Json::array();
};

// Recurses into folders, passing each folder's id down as the parent of its contents. Elements
// that are neither a request nor a folder are skipped.
ItemsJson itemsJson(const Json& items, const std::string& parentId, int depth) {
  ItemsJson out;
  if (!items.is_array()) return out;
  for (const Json& element : items) {
    if (!element.is_object()) continue;
    const Json* request = find(element, "request");
    if (request && request->is_object()) {
      out.requests.push_back(requestJson(element, parentId));
      continue;
    }
    const Json* children = find(element, "item");
    // The top list has depth 0, so folders are made at depths 0 to 199. A folder found at depth
    // 200 is dropped with its contents, while requests beside it are kept.
    if (!children || !children->is_array() || depth >= kPostmanMaxFolderDepth) continue;
    const std::string name = textOrDefault(element, "name", "Folder");
    const std::string id = slugify(parentId) + "-" + slugify(name);
    ItemsJson inner = itemsJson(*children, id, depth + 1);
    out.folders.push_back(Json{{"id", id},
                               {"name", name},
                               {"folders", std::move(inner.folders)},
                               {"requests", std::move(inner.requests)}});
  }
  return out;
}

Json collectionJson(const Json& document) {
  const Json* found = find(document, "info");
  const Json info = found && found->is_object() ? *found : Json::object();
  const std::string name = textOrDefault(info, "name", "Imported Collection");
  std::string id;
  if (const Json* postmanId = find(info, "_postman_id"); postmanId && !postmanId->is_null())
    id = textForm(*postmanId);
  // A missing, null or empty Postman id falls back to the slug of the name, so "My API" becomes
  // "my-api"; an id "42" becomes "postman-42".
  id = id.empty() ? slugify(name) : "postman-" + id;
  const Json* items = find(document, "item");
  ItemsJson tree = itemsJson(items ? *items : Json(), id, 0);
  return Json{{"id", id},
              {"name", name},
              {"requests", std::move(tree.requests)},
              {"folders", std::move(tree.folders)}};
}

// True when brackets outside of strings nest deeper than the limit.
bool nestsDeeperThan(std::string_view text, int limit) {
  // A plain loop, so the check itself needs no more stack for deeper text. Brackets inside strings
  // do not count, and a backslash hides the next character, so an escaped quote does not end the
  // string.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::string slugify(std::string_view text) {
  std::string slug = asciiSlug(text);
  return slug.empty() ? "collection" : slug;
}

CollectionPtr importPostmanCollection(const Json& document) {
  // The built JSON holds only texts, maps and lists of maps, which the record conversion accepts.
  return collectionFromJson(collectionJson(document));
}

std::pair<std::vector<FolderPtr>, std::vector<RequestPtr>> importPostmanItems(const Json& items,
                                                                               const std::string& parentId) {
  ItemsJson tree = itemsJson(items, parentId, 0);
  std::pair<std::vector<FolderPtr>, std::vector<RequestPtr>> out;
  for (const Json& folder : tree.folders) out.first.push_back(folderFromJson(folder));
  for (const Json& request : tree.requests) out.second.push_back(requestFromJson(request));
  return out;
}

// An item without a request object still gives a request: GET with an empty URL, headers and body.
RequestPtr importPostmanRequest(const Json& item, const std::string& parentId) {
  return requestFromJson(requestJson(item, parentId));
}

bool isPostmanCollection(const Json& document) {
  if (!document.is_object()) return false;
  // An item list is enough by itself. The schema is looked at only when there is none, and such a
  // document imports as an empty collection.
  if (const Json* items = find(document, "item"); items && items->is_array()) return true;
  const std::string schema = textOf(mapOf(document, "info"), "schema");
  return schema.find("getpostman.com/json/collection/v2") != std::string::npos;
}

CollectionPtr readPostmanCollection(std::string_view text) {
  // Has to run on the raw text before parseJson, because decoding is already part of what it
  // guards. Each folder level costs two brackets, its object and its item list, so a limit of 1000
  // leaves room for more than the 200 folder levels that are kept.
  if (nestsDeeperThan(text, kPostmanMaxTextDepth)) throw AppException(std::string(kPostmanTooDeep));
  std::optional<Json> document = parseJson(text);
  if (!document) throw AppException(std::string(kPostmanNotJson));
  if (!isPostmanCollection(*document)) throw AppException(std::string(kPostmanNotCollection));
  return importPostmanCollection(*document);
}

}  // namespace korvane
