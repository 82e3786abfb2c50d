#include "plugins/transform_script.h"

#include "core/error.h"
#include "core/json_nesting.h"
#include "core/resource_text.h"
#include "plugins/plugin_script.h"
#include "plugins/plugin_state.h"

#include <algorithm>
#include <iterator>

namespace korvane {

namespace {

// The tail after the plugin source. Its function declarations are hoisted over the plugin's own, so
// its helpers carry a prefix that plugin code does not use; createApi and findById keep their names.
constexpr const char* kTransformTail = ":/plugins/transform_tail.js";

// Files the values handed over as globals under the pass id (the open passes' ids in __kvOpen) and
// drops what passes no longer open left behind. The globals are deleted, and emptied in case they
// were declared as variables.
constexpr const char* kPassHandOver = ":/plugins/transform_pass_hand_over.js";

// Before any plugin code: the pass's values must be in this context.
constexpr const char* kPassCheck = ":/plugins/transform_pass_check.js";

// After the plugin source: this plugin's own copies of the pass's values.
constexpr const char* kPassRead = ":/plugins/transform_pass_read.js";

constexpr const char* kPassEnd = ":/plugins/transform_pass_end.js";

// The names of the globals the values are handed over in.
constexpr const char* kPluginDataText = "__kvInPluginData";
constexpr const char* kStateText = "__kvInState";
constexpr const char* kBusText = "__kvInBus";
constexpr const char* kDefinitionText = "__kvInDefinition";
constexpr const char* kCollectionsText = "__kvInCollections";

// The member of the state snapshot handed over as a text of its own and parsed only when a script
// reads it; the snapshot's own text keeps a null in its place, so the members keep their order.
constexpr const char* kLazyStateKey = "collections";

// Values whose JSON is over this many bytes are large: scripts reading them are collected after.
constexpr std::size_t kLargeValuesBytes = std::size_t{1} << 20;

// Writes a map as compact JSON without the given top-level keys (an empty map for anything else).
void appendObjectWithoutKeys(std::string& out, const Json& map, const char* const* skipBegin,
                             const char* const* skipEnd) {
  out += '{';
  bool first = true;
  if (map.is_object()) {
    for (const auto& [key, value] : map.items()) {
      if (std::any_of(skipBegin, skipEnd, [&](const char* skip) { return key == skip; })) continue;
      if (!first) out += ',';
      first = false;
      out += jsonStringLiteral(key);
      out += ':';
      out += dumpCompact(value);
    }
  }
  out += '}';
}

// Writes a snapshot as compact JSON with null in place of the lazily read member.
std::string stateTextWithoutLazyMember(const Json& state) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : state.items()) {
    if (!first) out += ',';
    first = false;
    out += jsonStringLiteral(key);
    out += ':';
    out += key == kLazyStateKey ? std::string("null") : dumpCompact(value);
  }
  out += '}';
  return out;
}

// A text in a buffer of its own size: large texts stay alive for a whole hand-over.
std::shared_ptr<const std::string> exactText(std::string text) {
  text.shrink_to_fit();
  return std::make_shared<const std::string>(std::move(text));
}

// The declarations every transform script of a pass starts with.
QString passDeclarations(qint64 passId) {
  std::string values;
  values += "var __kvPassId = " + std::to_string(passId) + ";\n";
  values += "var __kvPassMissingMessage = " + jsonStringLiteral(kTransformPassMissing) + ";\n";
  return QString::fromStdString(values);
}

}  // namespace

std::string definitionTextForTransform(const Json& definition) {
  std::string text;
  // The keys the transform adds are left out: the script puts them in again from one copy.
  appendObjectWithoutKeys(text, definition, std::begin(kTransformAddedKeys), std::end(kTransformAddedKeys));
  return text;
}

TransformPassInputs::TransformPassInputs(Json pluginData, Json pluginBus, Json state)
    : pluginData_(pluginData.is_object() ? std::move(pluginData) : Json::object()),
      pluginBus_(pluginBus.is_object() ? std::move(pluginBus) : Json::object()),
      state_(state.is_object() ? std::move(state) : Json::object()) {
  state_.erase("pluginData");
}

Json TransformPassInputs::state() const {
  Json state = state_;
  state["pluginData"] = pluginDataForPlugins(pluginData_);
  return state;
}

std::vector<ScriptText> TransformPassInputs::texts(std::shared_ptr<const std::string> definitionText) const {
  std::vector<ScriptText> texts;
  const auto add = [&texts](const char* name, std::shared_ptr<const std::string> text) {
    texts.push_back(ScriptText{QLatin1String(name), std::move(text)});
  };
  add(kPluginDataText, exactText(dumpCompact(pluginData_)));
  add(kStateText, exactText(stateTextWithoutLazyMember(state_)));
  if (const auto lazy = state_.find(kLazyStateKey); lazy != state_.end())
    add(kCollectionsText, exactText(dumpCompact(*lazy)));
  add(kBusText, exactText(dumpCompact(pluginBus_)));
  add(kDefinitionText, definitionText ? std::move(definitionText) : std::make_shared<const std::string>("{}"));
  std::size_t bytes = 0;
  for (const ScriptText& text : texts) bytes += text.utf8->size();
  large_ = bytes > kLargeValuesBytes;
  return texts;
}

QString buildTransformScript(const std::string& pluginSource, qint64 passId, bool handsOver, bool last,
                             const std::vector<qint64>& openPasses) {
  Json open = Json::array();
  for (qint64 id : openPasses) open.push_back(id);
  Json hidden = Json::array();
  for (const char* key : kHiddenPluginDataKeys) hidden.push_back(key);
  std::string values;
  values += "var __kvLast = " + std::string(last ? "true" : "false") + ";\n";
  values += "var __kvResultLimit = " + std::to_string(kTransformResultLimit) + ";\n";
  values += "var __kvHiddenKeys = " + dumpCompact(hidden) + ";\n";
  values += "var __kvRestoreKey = " + jsonStringLiteral(kTransformRestoreKey) + ";\n";
  values += "var __kvAsyncMessage = " + jsonStringLiteral(kTransformNotSynchronous) + ";\n";
  values += "var __kvNotAMapMessage = " + jsonStringLiteral(kTransformNotAMap) + ";\n";
  values += "var __kvLostLayoutMessage = " + jsonStringLiteral(kTransformLostLayout) + ";\n";
  values += "var __kvTooLargeMessage = " + jsonStringLiteral(kTransformTooLarge) + ";\n";

  QString script = passDeclarations(passId);
  if (handsOver) {
    script += QStringLiteral("var __kvOpen = ") + QString::fromStdString(dumpCompact(open)) + QStringLiteral(";\n");
    script += resourceText(kPassHandOver);
  }
  script += resourceText(kPassCheck);
  script += modulePrologue();
  script += QString::fromStdString(pluginSource);
  script += QLatin1Char('\n');
  script += QString::fromStdString(values);
  script += resourceText(kPassRead);
  script += resourceText(kTransformTail);
  return script;
}

QString transformPassEndScript(qint64 passId) { return passDeclarations(passId) + resourceText(kPassEnd); }

void restoreTransformKeys(Json& definition, const TransformPassInputs& pass) {
  if (!definition.is_object()) return;
  auto marker = definition.find(kTransformRestoreKey);
  if (marker == definition.end()) return;
  const Json keys = std::move(*marker);
  definition.erase(marker);
  if (!keys.is_array()) return;
  for (const Json& key : keys) {
    const std::string name = key.is_string() ? key.get<std::string>() : std::string();
    if (name == "pluginData" || name == "appData" || name == "appdata") definition[name] = pass.pluginData();
    else if (name == "pluginBus") definition[name] = pass.pluginBus();
    else if (name == "state") definition[name] = pass.state();
  }
}

namespace {

// jsonTextNestsDeeperThan for a UTF-16 text.
bool nestsTooDeep(const char16_t* p, const char16_t* end) {
  std::size_t depth = 0;
  while (p < end) {
    switch (*p++) {
      case u'"':
        while (p < end && *p != u'"') p += (*p == u'\\' && end - p > 1) ? 2 : 1;
        if (p < end) ++p;
        break;
      case u'[':
      case u'{':
        if (++depth > kMaxJsonNesting) return true;
        break;
      case u']':
      case u'}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

std::optional<Json> parseEngineText(QStringView text) {
  // Read from the UTF-16 text as it came out of the engine, without a UTF-8 copy of it.
  const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
  if (nestsTooDeep(begin, begin + text.size())) return std::nullopt;
  Json parsed = Json::parse(begin, begin + text.size(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

TransformOutcome decodeTransformResult(QStringView resultText, const TransformPassInputs& pass) {
  if (static_cast<std::size_t>(resultText.size()) > kTransformResultLimit) return {std::nullopt, kTransformTooLarge};
  std::optional<Json> parsed = parseEngineText(resultText);
  if (!parsed || !parsed->is_object()) return {std::nullopt, kTransformNotAMap};
  const Json* layout = find(*parsed, "layout");
  if (!layout || !layout->is_object()) return {std::nullopt, kTransformLostLayout};
  restoreTransformKeys(*parsed, pass);
  return {std::move(parsed), {}};
}

std::string transformFailureText(const std::string& failure) {
  // The engine's text of an Error the script threw: "ERROR: Error: <message> \n  at <stack>".
  for (const char* sentence : {kTransformTooLarge, kTransformNotAMap, kTransformLostLayout}) {
    if (failure.find(std::string("ERROR: Error: ") + sentence + " \n") != std::string::npos)
      return AppException(std::string(sentence)).textForm();
  }
  return failure;
}

}  // namespace korvane
