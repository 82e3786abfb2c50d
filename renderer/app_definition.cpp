/*
 * Makes the default app definition and reshapes definitions held as JSON trees: the right panel's
 * children are wrapped in accordions, and saved widths are written onto nodes by id. The reshaping
 * functions work in place on the caller's tree and return without a change when the part they look
 * for is missing or has the wrong type. Ids and numbers may arrive in several JSON types, so they
 * go through idText and parseColumnCount before use.
 */
#include "plugins/app_definition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace korvane {

namespace {

Json textNode(const char* value, int flex, int fontSize) {
  return Json{{"type", "text"}, {"value", value}, {"flex", flex}, {"fontSize", fontSize}};
}

Json button(const char* id, const char* text, const char* command) {
  return Json{{"type", "button"}, {"id", id}, {"text", text}, {"command", command}};
}

Json leftSidebar() {
  Json newRequest = button("newRequestButton", "New Request", "core.request.new");
  newRequest["height"] = 28;
  newRequest["width"] = 104;
  newRequest["marginX"] = 0;
  Json toolbar{{"type", "row"},     {"id", "workspaceToolbar"}, {"wrap", false},
               {"align", "center"}, {"gap", 4},
               {"children", Json::array({textNode("WORKSPACE", 1, 10), newRequest})}};

  // nlohmann::json can read a brace list of string-and-value pairs as an object, so lists of nodes
  // go through Json::array to stay arrays even with one element.
  Json requestList{{"type", "requestList"},
                   {"id", "requestList"},
                   {"children", Json::array({button("newCollectionButton", "New Collection",
                                                    "core.collection.new")})}};

  Json installSamples{{"type", "button"},
                      {"id", "installSamplePluginsButton"},
                      {"text", "Install Sample Plugins"},
                      {"icon", "extension"},
                      {"command", "core.plugin.installSample"}};
  Json upload{{"type", "button"},
              {"id", "uploadPluginButton"},
              {"text", "Upload Plugin"},
              {"icon", "upload"},
              {"command", "core.plugin.upload"}};
  Json scan{{"type", "button"},
            {"id", "scanPluginDirectoryButton"},
            {"text", "Scan Plugin Directory"},
            {"icon", "folder"},
            {"action", Json{{"type", "native"}, {"name", "scanPluginDirectory"}}}};
  Json extensionZone{{"type", "panel"},
                     {"id", "leftSidebarPluginExtensionZone"},
                     {"padding", 0},
                     {"children", Json::array()}};
  Json pluginList{{"type", "pluginList"},
                  {"id", "pluginList"},
                  {"children", Json::array({installSamples, upload, scan, extensionZone})}};

  return Json{{"type", "panel"},   {"id", "leftSidebar"},  {"width", 320},
              {"padding", 8},      {"radius", 16},         {"borderRadius", 16},
              {"children", Json::array({toolbar, requestList, pluginList})}};
}

Json sidePanel(const char* id) {
  return Json{{"type", "panel"}, {"id", id},          {"width", 320},
              {"padding", 8},    {"radius", 16},      {"borderRadius", 16},
              {"children", Json::array()}};
}

Json mainPanel() {
  return Json{{"type", "panel"}, {"id", "mainPanel"}, {"flex", 1},
              {"padding", 8},    {"radius", 16},      {"borderRadius", 16},
              {"children", Json::array()}};
}

// `id` taken as text, or nothing when absent or null.
std::optional<std::string> optionalIdText(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  if (!v || v->is_null()) return std::nullopt;
  return idText(*v);
}

bool endsWith(std::string_view text, std::string_view tail) {
  // The length test comes first because substr throws when the start would lie past the end.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

Json wrapInAccordion(const Json& element, std::size_t index) {
  Json child = copyJsonObject(element);
  // `id` wins over `targetId`; with neither, the position names it, so the third child becomes
  // "rightPanelPlugin2".
  std::string baseId = optionalIdText(child, "id")
                           .value_or(optionalIdText(child, "targetId")
                                         .value_or("rightPanelPlugin" + std::to_string(index)));
  // "jwt" becomes "jwtAccordion", while an id that already ends so is kept and not doubled.
  std::string accordionId = endsWith(baseId, "Accordion") ? baseId : baseId + "Accordion";

  std::string title = baseId;
  for (const char* key : {"pluginName", "title", "label", "text", "name"}) {
    if (auto v = optionalIdText(child, key)) {
      title = *v;
      break;
    }
  }

  Json wrapper = Json::object();
  wrapper["type"] = "accordion";
  wrapper["id"] = accordionId;
  wrapper["targetId"] = accordionId;
  wrapper["title"] = title;
  for (const char* key : {"pluginId", "pluginName"}) {
    const Json* v = find(child, key);
    if (v && !v->is_null()) wrapper[key] = *v;
  }
  // Unlike the plugin keys above, a null is copied here too.
  for (const char* key : {"helpCommand", "helpTooltip"}) {
    if (const Json* v = find(child, key)) wrapper[key] = *v;
  }
  const Json* expanded = find(child, "expanded");
  // Open unless the element says otherwise; a value that is not null is copied whatever its type.
  wrapper["expanded"] = (expanded && !expanded->is_null()) ? *expanded : Json(true);
  // `expanded` points into child, so the move has to come after it was read.
  wrapper["children"] = Json::array({std::move(child)});
  return wrapper;
}

void applyWidthsTo(Json& value, const Json& widths) {
  if (value.is_object()) {
    if (const Json* id = find(value, "id"); id && !id->is_null()) {
      // The widths are keyed by text, so an id that is not a string is looked up by its text form.
      const Json* width = find(widths, idText(*id));
      if (width && width->is_number()) {
        double w = width->get<double>();
        if (std::isfinite(w) && w > 0) value["width"] = w;
      }
    }
    // Goes into each nested object and array, not just `children`, so a node with a listed id is
    // found wherever it sits; a repeated id gets the width each time.
    for (auto& [key, inner] : value.items()) {
      if (inner.is_object() || inner.is_array()) applyWidthsTo(inner, widths);
    }
  } else if (value.is_array()) {
    for (auto& inner : value) applyWidthsTo(inner, widths);
  }
}

}  // namespace

Json defaultAppDefinition() {
  Json theme{{"id", "default"},
             {"name", "Default"},
             {"colors", Json{{"primary", "#4f46e5"},
                             {"background", "#ffffff"},
                             {"surface", "#f5f5f5"},
                             {"text", "#111827"},
                             {"danger", "#ef4444"}}},
             {"typography", Json{{"fontFamily", "Roboto"}, {"bodySize", 14}, {"headingSize", 20}}},
             {"shape", Json{{"radius", 10}}}};
  // The id "rightPanel" is the one findRightPanelNode searches for, so plugin wrapping depends on
  // it.
  Json layout{{"type", "row"},
              {"id", "root"},
              {"radius", 16},
              {"borderRadius", 16},
              {"children", Json::array({leftSidebar(), mainPanel(), sidePanel("rightPanel")})}};
  return Json{{"title", "Korvane"}, {"theme", std::move(theme)}, {"layout", std::move(layout)}};
}

Json deepCopyJson(const Json& map) {
  if (!map.is_object()) return Json::object();
  return Json(map);  // a value copy of nlohmann's tree shares nothing with the original
}

Json copyJsonObject(const Json& map) {
  if (!map.is_object()) return Json::object();
  return Json(map);
}

std::string trimText(std::string_view text) {
  // isspace is undefined for negative values other than EOF, which a signed char can hold, hence
  // the cast.
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A null gives the word "null"; callers that treat null as no id test for it first.
std::string idText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "null";
  return textForm(value);
}

std::function<bool(const Json&)> hasIdEqualTo(std::string id) {
  // The id is moved into the predicate, which may outlive the caller's string.
  return [id = std::move(id)](const Json& map) {
    if (!map.is_object()) return false;
    const Json* v = find(map, "id");
    return v && !v->is_null() && idText(*v) == id;
  };
}

// Whatever comes in, the result is 1 to 3: 5 gives 3, 2.9 gives 2, " +2 " gives 2, and true or
// "2px" gives the fallback, itself held to that range.
int parseColumnCount(const Json& value, int fallback) {
  auto clamp = [](long long n) { return static_cast<int>(std::clamp<long long>(n, 1, 3)); };
  if (value.is_number_integer()) return clamp(value.get<long long>());
  if (value.is_number()) {
    double d = value.get<double>();
    if (!std::isfinite(d)) return clamp(fallback);
    d = std::trunc(d);
    // Compared before the cast, because converting a double beyond long long's range is undefined.
    if (d > 3) return 3;
    if (d < 1) return 1;
    return clamp(static_cast<long long>(d));
  }
  if (value.is_null()) return clamp(fallback);
  std::string text = trimText(value.is_string() ? value.get<std::string>() : dumpCompact(value));
  std::string_view digits = text;
  // from_chars accepts a minus but no plus sign.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  long long parsed = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  if (digits.empty() || ec == std::errc::result_out_of_range) {
    // A very long run of digits is still a whole number: clamp by its sign.
    bool allDigits = !digits.empty() && digits.find_first_not_of("-0123456789") == std::string::npos;
    // "99999999999999999999" overflows and gives 3, with a minus in front 1.
    if (ec == std::errc::result_out_of_range && allDigits) return digits.front() == '-' ? 1 : 3;
    return clamp(fallback);
  }
  // The number must fill the whole text: "2.5" stops at the point and falls back, though the JSON
  // number 2.5 gives 2.
  if (ec != std::errc() || end != digits.data() + digits.size()) return clamp(fallback);
  return clamp(parsed);
}

// Depth first: the node itself, then `layout`, then `children` in order; the first match wins and
// other keys are not followed.
const Json* findRightPanelNode(const Json& definition) {
  if (!definition.is_object()) return nullptr;
  if (const Json* id = find(definition, "id"); id && !id->is_null() && idText(*id) == "rightPanel")
    return &definition;
  if (const Json* layout = find(definition, "layout")) {
    if (const Json* hit = findRightPanelNode(*layout)) return hit;
  }
  if (const Json* children = find(definition, "children"); children && children->is_array()) {
    for (const Json& child : *children) {
      if (const Json* hit = findRightPanelNode(child)) return hit;
    }
  }
  return nullptr;
}

Json* findRightPanelNode(Json& definition) {
  // The cast only takes off the const added for this call; the tree passed in is not const.
  return const_cast<Json*>(findRightPanelNode(static_cast<const Json&>(definition)));
}

Json* rightPanelChildren(Json& definition) {
  Json* panel = findRightPanelNode(definition);
  if (!panel) return nullptr;
  auto it = panel->find("children");
  if (it == panel->end() || !it->is_array()) return nullptr;
  return &*it;
}

void wrapRightPanelPlugins(Json& definition) {
  Json* children = rightPanelChildren(definition);
  if (!children) return;
  for (std::size_t i = 0; i < children->size(); ++i) {
    Json& element = (*children)[i];
    if (!element.is_object()) continue;
    // Wrapped children are themselves accordions, so a second run changes nothing.
    if (textOf(element, "type") == "accordion") continue;
    // The index counts skipped children too, so it is the position in the panel.
    element = wrapInAccordion(element, i);
  }
}

void applyPanelWidths(const Json& pluginData, Json& definition) {
  const Json* widths = find(pluginData, "workspacePanelWidths");
  if (!widths || !widths->is_object() || !definition.is_object()) return;
  // Only the tree under `layout` is searched, so ids in the theme or other top-level parts do not
  // match.
  auto layout = definition.find("layout");
  if (layout == definition.end()) return;
  applyWidthsTo(*layout, *widths);
}

}  // namespace korvane
