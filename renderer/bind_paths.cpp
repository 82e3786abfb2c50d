#include "renderer/bind_paths.h"

#include "app/workspace_store.h"
#include "renderer/studio_view_state.h"

#include <vector>

namespace korvane {
namespace {

std::string shownText(const Json& value) {
  if (value.is_object() || value.is_array()) return dumpIndented(value);
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_float()) return formatNumber(value.get<double>());
  return dumpCompact(value);
}

std::string pluginDataText(const Json& pluginData, std::string_view path) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    segments.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (segments.size() < 3) return {};
  const Json* entry = find(pluginData, segments[1]);
  if (!entry || !entry->is_object()) return {};
  std::string inner = segments[2];
  for (size_t i = 3; i < segments.size(); ++i) inner += "." + segments[i];
  if (const Json* whole = find(*entry, inner)) return shownText(*whole);
  const Json* current = entry;
  for (size_t i = 2; i < segments.size(); ++i) {
    current = find(*current, segments[i]);
    if (!current) return {};
  }
  return shownText(*current);
}

}  // namespace

std::string resolveBindPath(const WorkspaceStore* store, std::string_view path) {
  if (!store) return path == "activeRequest.method" ? "GET" : (path == "response.statusCode" ? "-" : "");
  const RequestRecord* request = store->activeRequest.get();
  if (path == "activeRequest.name") return request ? request->name : std::string();
  if (path == "activeRequest.method") return request ? request->method : std::string("GET");
  if (path == "activeRequest.url") return request ? request->url : std::string();
  if (path == "activeRequest.body") return request ? request->body : std::string();
  if (path == "response.body") return store->response.body;
  if (path == "response.statusCode")
    return store->response.statusCode ? std::to_string(*store->response.statusCode) : std::string("-");
  if (path.substr(0, 11) == "pluginData.") return pluginDataText(store->pluginData, path);
  return {};
}

std::string resolveBindPath(const StudioViewState& view, std::string_view path) {
  return resolveBindPath(view.store(), path);
}

}  // namespace korvane
