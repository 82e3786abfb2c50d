/*
 * Reads and writes workspace values by dotted path, for bound controls, inspector edits and field
 * actions. A read goes through resolveBindPath, which picks a request or response field or looks
 * inside a plugin data entry. A write from a view goes through showAndStore: it announces the
 * write, refreshes the live inputs bound to the same path, and then changes the store, where
 * writeStore separates plugin data from request fields. Text becomes typed JSON under two rules, a
 * narrow one for plugin data and a wider one for inspector literals. The last function edits the
 * active request directly.
 */
#include "renderer/bind_paths.h"

#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/runtime_ui_registry.h"
#include "renderer/studio_view_state.h"
#include "workspace/records.h"

#include <QString>

#include <cctype>
#include <charconv>
#include <limits>
#include <vector>

namespace korvane {
namespace {

std::string shownText(const Json& value) {
  if (value.is_object() || value.is_array()) return dumpIndented(value);
  if (value.is_null()) return {};
  return textForm(value);
}

// Every "." splits; empty segments count.
std::vector<std::string> splitPath(std::string_view path) {
  // "a..b" gives "a", "" and "b", and an empty path gives one empty segment, so the result has at
  // least one element.
  std::vector<std::string> segments;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    segments.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return segments;
}

std::string joinFrom(const std::vector<std::string>& segments, size_t first) {
  std::string out;
  for (size_t i = first; i < segments.size(); ++i) {
    if (i > first) out += '.';
    out += segments[i];
  }
  return out;
}

// The cast to unsigned char matters: std::isspace is undefined for negative char values, which
// bytes of non-ASCII UTF-8 text can be.
std::string trimmed(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

// For "pluginData.k.a.b" the entry is "k". A member spelled "a.b" wins over the nested member "b"
// of "a", and writePluginData relies on knowing this order. The result points into the plugin data
// itself.
const Json* pluginDataValue(const Json& pluginData, std::string_view path) {
  const std::vector<std::string> segments = splitPath(path);
  // The prefix, the entry key and at least one member are required, so a path cannot name a whole
  // entry.
  if (segments.size() < 3) return nullptr;
  const Json* entry = find(pluginData, segments[1]);
  if (!entry || !entry->is_object()) return nullptr;
  if (const Json* whole = find(*entry, joinFrom(segments, 2))) return whole;
  const Json* current = entry;
  for (size_t i = 2; i < segments.size() && current; ++i) current = find(*current, segments[i]);
  return current;
}

std::string pluginDataText(const Json& pluginData, std::string_view path) {
  const Json* value = pluginDataValue(pluginData, path);
  return value ? shownText(*value) : std::string();
}

// A cheap look at the outer characters that spares plain text a JSON parse; the parse still
// decides whether the text is valid.
bool bracketed(const std::string& t) {
  return t.size() >= 2 && ((t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']'));
}

// The value a plugin data write stores for a text: JSON maps and lists decoded, booleans as booleans,
// anything else the text unchanged (numbers and "null" stay texts).
Json coercedText(const std::string& text) {
  // The trimmed copy serves only for recognition: " true " becomes a boolean, while text that
  // stays text keeps its outer spaces.
  const std::string t = trimmed(text);
  if (bracketed(t)) {
    if (auto decoded = parseJson(t)) return *decoded;
    return text;
  }
  if (t == "true") return true;
  if (t == "false") return false;
  return text;
}

// Stores one value inside a plugin data entry. A given `decoded` is stored as it is and `text` is
// then not interpreted. Paths with fewer than three segments are ignored.
void writePluginData(WorkspaceStore& store, const std::string& path, const std::string& text,
                     const Json* decoded = nullptr, bool notify = true) {
  const std::vector<std::string> segments = splitPath(path);
  if (segments.size() < 3) return;
  const std::string& key = segments[1];
  // Paths under this draft prefix are stored without telling listeners even when the caller asked
  // for notification.
  const bool quiet = !notify || path.starts_with("pluginData.variableImporter.draft.");
  Json value = decoded ? *decoded : coercedText(text);
  if (segments.size() == 3) {
    // The store merges the one member into the entry: no copy of the entry's other members.
    Json member = Json::object();
    member[segments[2]] = std::move(value);
    store.setPluginDataEntry(key, std::move(member), !quiet);
    return;
  }
  const Json* existing = find(store.pluginData, key);
  Json base = existing && existing->is_object() ? *existing : Json::object();
  // A flat key spelled with dots would shadow the nested value on every later read, and the
  // store's shallow merge would bring it back: the entry is then written whole.
  if (base.erase(joinFrom(segments, 2)) > 0) store.setPluginDataEntry(key, Json(), false);
  // Walks to the parent of the last segment, creating maps on the way. For "pluginData.k.a.b.c" it
  // passes through "a" and "b", and the value is then set as "c".
  Json* current = &base;
  for (size_t i = 2; i + 1 < segments.size(); ++i) {
    Json& child = (*current)[segments[i]];
    // A missing step is created as null by the lookup above, so it becomes a map here; a text,
    // number or list standing in the middle of the path is replaced too.
    if (!child.is_object()) child = Json::object();
    current = &child;
  }
  (*current)[segments.back()] = std::move(value);
  store.setPluginDataEntry(key, std::move(base), !quiet);
}

// Guarantees an active request on return. The collection is the active one, else the first in the
// list, else a new default that is added to the list; a request is added to it only when it holds
// none.
void ensureActiveRequest(WorkspaceStore& store) {
  if (store.activeRequest) return;
  CollectionPtr collection = store.activeCollection;
  if (!collection && !store.collections.empty()) collection = store.collections.front();
  if (!collection) {
    collection = newDefaultCollection();
    store.collections.push_back(collection);
  }
  store.activeCollection = collection;
  RequestPtr request = firstRequestOf(*collection);
  if (!request) {
    request = newDefaultRequest();
    collection->requests.push_back(request);
  }
  store.activeRequest = request;
}

// Sends a path to its part of the store. `decoded` and `notify` matter only for plugin data;
// request fields always take the plain text.
void writeStore(WorkspaceStore& store, const std::string& path, const std::string& text,
                const Json* decoded = nullptr, bool notify = true) {
  if (path.starts_with("pluginData.")) {
    writePluginData(store, path, text, decoded, notify);
    return;
  }
  if (!path.starts_with("activeRequest.")) return;
  // Runs before the field name is checked, so a path such as "activeRequest.other" can still
  // select or create a request although it sets no field.
  ensureActiveRequest(store);
  for (const char* field : {"name", "method", "url", "body"})
    if (path == std::string("activeRequest.") + field) store.setActiveRequestField(field, text);
}

// A whole number from its text: decimal digits with an optional sign, or the 0x form.
std::optional<long long> integerLiteral(const std::string& t) {
  std::string_view s = t;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // More than two characters are required, so a bare "0x" is read as decimal, stops at the "x" and
  // is rejected. "-0x10" gives -16.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  unsigned long long magnitude = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // The whole text must be consumed: "12a" is not a number.
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // The negative range reaches one further than the positive one, so -9223372036854775808 is
  // accepted while the same digits without the sign are not.
  if (magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + (negative ? 1 : 0))
    return std::nullopt;
  // Negating while still unsigned avoids signed overflow for the smallest value.
  return negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
}

std::optional<double> realLiteral(const std::string& t) {
  if (t.empty()) return std::nullopt;
  bool ok = false;
  const double value = QString::fromStdString(t).toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

std::string resolveBindPath(const WorkspaceStore* store, std::string_view path) {
  // Without a store, the method and status code show the same placeholders as a store that has no
  // request or response.
  if (!store) return path == "activeRequest.method" ? "GET" : (path == "response.statusCode" ? "-" : "");
  const RequestRecord* request = store->activeRequest.get();
  if (path == "activeRequest.name") return request ? request->name : std::string();
  if (path == "activeRequest.method") return request ? request->method : std::string("GET");
  if (path == "activeRequest.url") return request ? request->url : std::string();
  if (path == "activeRequest.body") return request ? request->body : std::string();
  if (path == "response.body") return store->response.body;
  if (path == "response.statusCode")
    return store->response.statusCode ? std::to_string(*store->response.statusCode) : std::string("-");
  if (path.starts_with("pluginData.")) return pluginDataText(store->pluginData, path);
  return {};
}

std::string resolveBindPath(const StudioViewState& view, std::string_view path) {
  return resolveBindPath(view.store(), path);
}

const Json* boundPluginDataValue(const WorkspaceStore* store, std::string_view path) {
  if (!store || !path.starts_with("pluginData.")) return nullptr;
  return pluginDataValue(store->pluginData, path);
}

// For "value" the order is the bind path, then the live input, then the node's own members. A
// non-empty bind ends the search even if it resolves to empty text.
std::string readInspectedProperty(const StudioViewState& view, const Json& node, const std::string& property) {
  if (property == "value") {
    const Json* bind = find(node, "bind");
    const std::string path = bind && !bind->is_null() ? trimmed(textForm(*bind)) : std::string();
    if (!path.empty()) return resolveBindPath(view, path);
    std::string id;
    for (const char* key : {"id", "targetId"}) {
      const Json* v = find(node, key);
      id = v && !v->is_null() ? trimmed(textForm(*v)) : std::string();
      // The first non-empty id is the one used: `targetId` is not tried when `id` is set but has
      // no live input.
      if (!id.empty()) break;
    }
    if (!id.empty())
      if (const TextController* controller = view.inputController(id)) return controller->text().toStdString();
  }
  // Null members are skipped like missing ones, so a null property falls through to the next key.
  for (const std::string& key : {property, std::string("value"), std::string("text"), std::string("label")}) {
    const Json* v = find(node, key);
    if (v && !v->is_null()) return shownText(*v);
  }
  return {};
}

namespace {

// Shared path of the view-based writes. The order is fixed: the event is raised while the store
// still holds the old value, and the inputs show the new text before store listeners can run.
// Without a store the inputs are still refreshed.
void showAndStore(StudioViewState& view, const std::string& path, const std::string& text, const Json* decoded,
                  bool notify = true) {
  view.nodeEvents().bindWriteStarting(view, path, text);
  const QString shown = QString::fromStdString(text);
  const auto binds = inputBinds();  // a refreshed control may rebuild and record binds
  for (const auto& [inputId, bind] : binds) {
    if (bind != path) continue;
    if (TextController* controller = view.inputController(inputId)) controller->setText(shown);
  }
  if (WorkspaceStore* store = view.store()) writeStore(*store, path, text, decoded, notify);
}

}  // namespace

void setBoundValue(StudioViewState& view, const std::string& path, const std::string& text) {
  showAndStore(view, path, text, nullptr);
}

void setBoundValue(StudioViewState& view, const std::string& path, const std::string& text, const Json& decoded) {
  showAndStore(view, path, text, &decoded);
}

// The return value depends on the path alone, not on whether anything was stored.
bool setBoundValueQuietly(StudioViewState& view, const std::string& path, const std::string& text, const Json& decoded) {
  const bool quiet = path.starts_with("pluginData.");
  showAndStore(view, path, text, &decoded, !quiet);
  return quiet;
}

void setBoundValue(WorkspaceStore& store, const std::string& path, const std::string& text) {
  writeStore(store, path, text);
}

// Integers are tried before reals, so "42" stays whole while "1.5" and "1e3" become reals. A whole
// number too large for long long falls through to the real form. Bracketed text that fails to
// parse is returned untrimmed.
Json parseLiteralValue(const std::string& text) {
  const std::string t = trimmed(text);
  if (t == "true") return true;
  if (t == "false") return false;
  if (t == "null") return nullptr;
  if (auto integer = integerLiteral(t)) return *integer;
  if (auto real = realLiteral(t)) return *real;
  if (bracketed(t)) {
    if (auto decoded = parseJson(t)) return *decoded;
  }
  return text;
}

// Headers are replaced as a whole, so names absent from the new map disappear, and a value that is
// not a map leaves them alone. This branch neither saves nor notifies. Other paths go through
// setBoundValue, with null written as empty text.
void applyFieldValue(StudioViewState& view, const Json& path, const Json& value, bool hadActiveRequest) {
  const std::string pathText = textForm(path);
  WorkspaceStore* store = view.store();
  if (pathText == "activeRequest.headers" && hadActiveRequest && store && store->activeRequest) {
    if (!value.is_object()) return;
    Json headers = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) headers[it.key()] = textForm(it.value());
    store->activeRequest->headers = std::move(headers);
    return;
  }
  setBoundValue(view, pathText, value.is_null() ? std::string() : textForm(value));
}

// Parameters are taken by value because the coroutine can outlive the caller's arguments while it
// waits for the save. Edits made through setActiveRequestField return at once; those that change
// the record directly go on to the save and notification at the end.
QCoro::Task<bool> applyInspectorValueToRequest(QPointer<WorkspaceStore> store, Json node, Json parsed, std::string property,
                                               std::string raw, std::string target) {
  if (!store || !store->activeRequest) co_return false;
  const std::string c = canonicalTargetId(target);
  const std::string p = trimmed(property);
  const std::string type = textOf(node, "type");
  RequestRecord& request = *store->activeRequest;
  if (c == "bodyEditor" && (p == "value" || p == "body")) {
    store->setActiveRequestField("body", raw);
    co_return true;
  }
  if (c == "headersEditor" && (p == "value" || p == "headers") && parsed.is_object()) {
    Json headers = Json::object();
    for (auto it = parsed.begin(); it != parsed.end(); ++it) headers[it.key()] = textForm(it.value());
    request.headers = std::move(headers);
  } else if (p == "value" && (c == "urlInput" || c == "methodDropdown" || c == "requestNameInput")) {
    store->setActiveRequestField(c == "urlInput" ? "url" : (c == "methodDropdown" ? "method" : "name"), raw);
    co_return true;
  } else {
    // The blank check uses a trimmed copy, but the key is written with its spaces as given.
    const std::string cellKey = textFormOf(node, "key");
    if (type != "keyValueCell" || p != "value" || trimmed(cellKey).empty()) co_return false;
    if (c.starts_with("kvTable.Field_")) {
      // The field is merged into the decoded body, so other fields survive; an empty body or one
      // that is not a JSON map starts from an empty map. The parsed value keeps its type: 5 is
      // stored as a number here, whereas a header cell below stores the raw text.
      Json body = Json::object();
      if (!trimmed(request.body).empty())
        if (auto decoded = parseJson(request.body); decoded && decoded->is_object()) body = std::move(*decoded);
      body[cellKey] = parsed;
      request.body = dumpIndented(body);
      if (!request.headers.is_object()) request.headers = Json::object();
      request.headers["Content-Type"] = "application/json";
    } else if (c.starts_with("kvTable.Header_")) {
      if (!request.headers.is_object()) request.headers = Json::object();
      request.headers[cellKey] = raw;
    } else {
      co_return false;
    }
  }
  // `request` must not be used after this point: the store can be destroyed during the wait, which
  // is why the pointer is checked again. The result is still true because the edit was already
  // written.
  co_await saveNow(*store);
  if (!store) co_return true;
  store->notify();
  co_return true;
}

}  // namespace korvane
