#include "plugins/transform_script.h"

#include "core/error.h"
#include "core/json_nesting.h"
#include "core/resource_text.h"
#include "plugins/node_owners.h"
#include "plugins/plugin_data_texts.h"
#include "plugins/plugin_script.h"
#include "plugins/plugin_state.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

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

// The pass's values as strings for the plugin's realm.
constexpr const char* kPassGive = ":/plugins/transform_pass_give.js";

// After the plugin source: this plugin's own copies of the pass's values.
constexpr const char* kPassRead = ":/plugins/transform_pass_read.js";

// After the plugin's script, in the host realm: its answer back into the pass.
constexpr const char* kPassFile = ":/plugins/transform_pass_file.js";

constexpr const char* kPassEnd = ":/plugins/transform_pass_end.js";

// In the host realm, made when a pass is handed over: the record of which plugin produced each node.
constexpr const char* kPassOwners = ":/plugins/transform_pass_owners.js";

// The names of the globals the values are handed over in.
// The plugin data as the plugin data texts (plugin_data_texts.h) show it to transforms.
constexpr const char* kPluginDataPrefix = "__kvInPD";
constexpr const char* kStateText = "__kvInState";
constexpr const char* kBusText = "__kvInBus";
constexpr const char* kDefinitionText = "__kvInDefinition";
// The snapshot's collections are no value handed over: the plugin's realm asks for their text under
// this name only when a transform reads them (TransformPassInputs::textsOnRead).
constexpr const char* kCollectionsText = "__kvPassCollections";
// The places of the long strings, as JSON [[value name, path], ...], and the strings themselves, in
// that order, as __kvInLong0, __kvInLong1, ...
constexpr const char* kLongPlacesText = "__kvInLongs";
constexpr const char* kLongTextPrefix = "__kvInLong";

// The member of the state snapshot handed over as a text of its own and parsed only when a script
// reads it; the snapshot's own text keeps a null in its place, so the members keep their order.
constexpr const char* kLazyStateKey = "collections";

// Values whose JSON is over this many bytes are large: scripts reading them are collected after.
constexpr std::size_t kLargeValuesBytes = std::size_t{1} << 20;

// Compact JSON exactly as dumpCompact writes it, measured before it is written so that the text is
// built in a buffer of its own size: a large value never has a half-grown copy of its text beside it.
struct CountingSink {
  std::size_t bytes = 0;
  void operator()(char) { ++bytes; }
  void operator()(std::string_view text) { bytes += text.size(); }
};

struct AppendingSink {
  std::string& out;
  void operator()(char c) { out += c; }
  void operator()(std::string_view text) { out += text; }
};

bool isPlainText(std::string_view text) {
  // Eight bytes at a time: the texts of a large workspace are tens of megabytes.
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  const auto hasZero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  std::size_t i = 0;
  for (std::uint64_t word = 0; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    if ((word & highs) != 0 || ((word - ones * 0x20) & ~word & highs) != 0 || hasZero(word ^ (ones * '"')) ||
        hasZero(word ^ (ones * '\\')))
      return false;
  }
  return std::none_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\';
  });
}

template <typename Sink>
void writeStringLiteral(std::string_view text, Sink& sink) {
  if (!isPlainText(text)) {
    sink(jsonStringLiteral(text));
    return;
  }
  sink('"');
  sink(text);
  sink('"');
}

// Whether a text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF):
// then its characters read the same whether it crosses as a text of its own or as a JSON string.
bool isWellFormedUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // ASCII eight bytes at a time.
    std::uint64_t word = 0;
    if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0)) {
      p += 8;
      continue;
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i <= extra; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += extra + 1;
  }
  return true;
}

// Strings this long (and well-formed) leave the text of the value that holds them: the text keeps
// null in their place and each crosses as a text of its own, set into every transform's copy of the
// value after it is parsed. A string cannot be changed in place, so all the copies share the one the
// engine holds instead of each parsing a copy of it.
constexpr std::size_t kLongStringBytes = std::size_t{1} << 16;

// The long strings met while writing one of the pass's values, with the path to each.
struct LongStrings {
  struct Step {
    const std::string* key = nullptr;  // a map's member, or else an index of a list
    std::size_t index = 0;
  };
  struct Found {
    Json path;
    const std::string* text;
  };
  std::vector<Step> at;
  std::vector<Found> found;

  bool divert(const std::string& text) {
    if (text.size() < kLongStringBytes || !isWellFormedUtf8(text)) return false;
    Json path = Json::array();
    for (const Step& step : at) path.push_back(step.key ? Json(*step.key) : Json(step.index));
    found.push_back(Found{std::move(path), &text});
    return true;
  }
};

template <typename Sink>
void writeCompact(const Json& value, Sink& sink, LongStrings* longs = nullptr) {
  switch (value.type()) {
    case Json::value_t::object: {
      sink('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) sink(',');
        first = false;
        writeStringLiteral(it.key(), sink);
        sink(':');
        if (longs) longs->at.push_back({&it.key(), 0});
        writeCompact(it.value(), sink, longs);
        if (longs) longs->at.pop_back();
      }
      sink('}');
      return;
    }
    case Json::value_t::array: {
      sink('[');
      bool first = true;
      std::size_t index = 0;
      for (const Json& item : value) {
        if (!first) sink(',');
        first = false;
        if (longs) longs->at.push_back({nullptr, index++});
        writeCompact(item, sink, longs);
        if (longs) longs->at.pop_back();
      }
      sink(']');
      return;
    }
    case Json::value_t::string:
      if (longs && longs->divert(value.get_ref<const std::string&>())) sink(std::string_view("null"));
      else writeStringLiteral(value.get_ref<const std::string&>(), sink);
      return;
    default:
      sink(dumpCompact(value));
      return;
  }
}

// What becomes of a top-level member of a map written by writeMembers.
enum class MemberWrite { Keep, Skip, AsNull };

// A map as compact JSON with its top-level members written as `treat` says (an empty map for
// anything else).
template <typename Sink, typename Treat>
void writeMembers(const Json& map, const Treat& treat, Sink& sink, LongStrings* longs = nullptr) {
  sink('{');
  bool first = true;
  if (map.is_object()) {
    for (auto it = map.begin(); it != map.end(); ++it) {
      const MemberWrite how = treat(it.key());
      if (how == MemberWrite::Skip) continue;
      if (!first) sink(',');
      first = false;
      writeStringLiteral(it.key(), sink);
      sink(':');
      if (how == MemberWrite::AsNull) {
        sink(std::string_view("null"));
        continue;
      }
      if (longs) longs->at.push_back({&it.key(), 0});
      writeCompact(it.value(), sink, longs);
      if (longs) longs->at.pop_back();
    }
  }
  sink('}');
}

// Measures what `write(sink)` writes, then writes it into a text of exactly that size.
template <typename Write>
std::string exactText(const Write& write) {
  CountingSink counter;
  write(counter);
  std::string text;
  text.reserve(counter.bytes);
  AppendingSink appender{text};
  write(appender);
  return text;
}

// Compact JSON handed on in parts of about this size, for a text written where it is read.
constexpr std::size_t kWrittenPartBytes = std::size_t{1} << 16;

struct PartSink {
  const std::function<void(std::string_view)>& out;
  std::string buffer;
  void operator()(char c) {
    buffer += c;
    if (buffer.size() >= kWrittenPartBytes) flush();
  }
  void operator()(std::string_view text) {
    if (text.size() >= kWrittenPartBytes) {
      flush();
      out(text);
      return;
    }
    buffer += text;
    if (buffer.size() >= kWrittenPartBytes) flush();
  }
  void flush() {
    if (buffer.empty()) return;
    out(buffer);
    buffer.clear();
  }
};

// What keeps a text that reads the pass's values in place: the pass itself, and its count of readers.
struct PassReader {
  std::shared_ptr<const TransformPassInputs> pass;
  std::shared_ptr<const int> token;
};

bool isTransformAddedKey(const std::string& key) {
  return std::any_of(std::begin(kTransformAddedKeys), std::end(kTransformAddedKeys),
                     [&](const char* added) { return key == added; });
}

// The declarations every transform script of a pass starts with.
QString passDeclarations(qint64 passId) {
  std::string values;
  values += "var __kvPassId = " + std::to_string(passId) + ";\n";
  values += "var __kvPassMissingMessage = " + jsonStringLiteral(kTransformPassMissing) + ";\n";
  return QString::fromStdString(values);
}

// The host realm's record of the nodes' owners, with its names.
QString ownersScript() {
  std::string values;
  values += "var __kvOwnerKey = " + jsonStringLiteral(kNodeOwnerKey) + ";\n";
  values += "var __kvOwnersMember = " + jsonStringLiteral(kNodeOwnersMember) + ";\n";
  return QString::fromStdString(values) + resourceText(kPassOwners);
}

}  // namespace

std::string definitionTextForTransform(const Json& definition) {
  std::string text;
  AppendingSink appender{text};
  // The keys the transform adds are left out: the script puts them in again from one copy.
  writeMembers(
      definition, [](const std::string& key) { return isTransformAddedKey(key) ? MemberWrite::Skip : MemberWrite::Keep; },
      appender);
  return text;
}

std::string exactCompactJson(const Json& value) {
  return exactText([&value](auto& sink) { writeCompact(value, sink); });
}

std::string compactJsonWithoutLongStrings(const Json& value, std::vector<LongString>& longs) {
  LongStrings found;
  std::string text = exactText([&](auto& sink) {
    found = LongStrings{};
    writeCompact(value, sink, &found);
  });
  for (LongStrings::Found& one : found.found) longs.push_back(LongString{std::move(one.path), one.text});
  return text;
}

TransformPassInputs::TransformPassInputs(Json pluginData, Json pluginBus, Json state)
    : pluginData_(std::make_shared<Json>(pluginData.is_object() ? std::move(pluginData) : Json::object())),
      pluginBus_(pluginBus.is_object() ? std::move(pluginBus) : Json::object()),
      state_(std::make_shared<Json>(state.is_object() ? std::move(state) : Json::object())) {
  state_->erase("pluginData");
  copies_ = JsonEntryCopier{}.of(*pluginData_);
}

TransformPassInputs::TransformPassInputs(std::shared_ptr<Json> pluginData,
                                         std::shared_ptr<const JsonEntryCopies> pluginDataCopies, Json pluginBus,
                                         std::shared_ptr<Json> state)
    : TransformPassInputs(Json::object(), std::move(pluginBus), Json::object()) {
  if (state && state->is_object() && !state->contains("pluginData")) state_ = std::move(state);
  if (!pluginData || !pluginData->is_object() || !pluginDataCopies) return;
  pluginData_ = std::move(pluginData);
  copies_ = std::move(pluginDataCopies);
}

Json TransformPassInputs::state() const {
  Json state = *state_;
  reserveMembers(state, 1);
  state["pluginData"] = pluginDataForPlugins(*pluginData_);
  return state;
}

Json TransformPassInputs::takeStateWithoutPluginData() {
  // Shared with a publication, the snapshot stays as it is.
  if (state_.use_count() > 1) return *state_;
  return take(*state_);
}

Json TransformPassInputs::takePluginData() {
  if (pluginData_.use_count() > 1) return *pluginData_;
  return take(*pluginData_);
}

Json TransformPassInputs::takeState() {
  Json state = takeStateWithoutPluginData();
  reserveMembers(state, 1);
  state["pluginData"] = pluginDataForPlugins(*pluginData_);
  return state;
}

std::vector<ScriptText> TransformPassInputs::texts(std::shared_ptr<const std::string> definitionText) const {
  std::vector<ScriptText> texts;
  const auto add = [&texts](const char* name, std::shared_ptr<const std::string> text) {
    texts.push_back(ScriptText{QLatin1String(name), std::move(text)});
  };
  const auto shared = [](std::string text) { return std::make_shared<const std::string>(std::move(text)); };
  Json longPlaces = Json::array();
  std::vector<const std::string*> longTexts;
  // Writes a value's text with its long strings left out, noting where they were (`name` is the
  // value's name in the scripts).
  const auto withoutLongStrings = [&](const char* name, const auto& write) {
    LongStrings longs;
    std::string text = exactText([&](auto& sink) {
      longs = LongStrings{};
      write(sink, &longs);
    });
    for (LongStrings::Found& found : longs.found) {
      longPlaces.push_back(Json::array({name, std::move(found.path)}));
      longTexts.push_back(found.text);
    }
    return text;
  };
  // The snapshot with null in place of the lazily read member, which goes as a text of its own.
  const auto lazyAsNull = [](const std::string& key) {
    return key == kLazyStateKey ? MemberWrite::AsNull : MemberWrite::Keep;
  };
  add(kStateText, shared(withoutLongStrings(
                      "state", [&](auto& sink, LongStrings* longs) { writeMembers(*state_, lazyAsNull, sink, longs); })));
  // Held by a shared pointer, the pass lets the engine read its long strings itself, with no copy
  // made here first.
  const std::shared_ptr<const TransformPassInputs> self = weak_from_this().lock();
  const auto reader = self ? std::make_shared<const PassReader>(PassReader{self, readers_}) : nullptr;
  add(kBusText, shared(withoutLongStrings(
                    "bus", [&](auto& sink, LongStrings* longs) { writeCompact(pluginBus_, sink, longs); })));
  add(kDefinitionText, definitionText ? std::move(definitionText) : std::make_shared<const std::string>("{}"));
  if (!longTexts.empty()) {
    add(kLongPlacesText, shared(dumpCompact(longPlaces)));
    for (std::size_t i = 0; i < longTexts.size(); ++i) {
      auto text = reader ? std::shared_ptr<const std::string>(reader, longTexts[i]) : shared(*longTexts[i]);
      ScriptText longText;
      longText.name = QLatin1String(kLongTextPrefix) + QString::number(i);
      longText.utf8 = std::move(text);
      longText.keep = true;  // most passes hand the same long strings over again
      texts.push_back(std::move(longText));
    }
  }
  std::size_t bytes = 0;
  for (const ScriptText& text : texts) bytes += text.size();
  large_ = bytes > kLargeValuesBytes;
  // The plugin data's texts are kept by the context, and each transform reads only the entries it uses:
  // they leave no garbage that would call for a collection.
  PluginDataHandOver data =
      sharedPluginDataTexts().handOver(copies_, PluginDataView::transforms, QLatin1String(kPluginDataPrefix));
  std::move(data.texts.begin(), data.texts.end(), std::back_inserter(texts));
  return texts;
}

std::vector<ScriptText> TransformPassInputs::textsOnRead() const {
  std::vector<ScriptText> texts;
  const auto lazy = state_->find(kLazyStateKey);
  if (lazy == state_->end()) return texts;
  // Held by a shared pointer, the pass lets the engine write the collections' text itself, from the
  // pass's own value, with no copy made here first.
  if (const std::shared_ptr<const TransformPassInputs> self = weak_from_this().lock()) {
    const auto reader = std::make_shared<const PassReader>(PassReader{self, readers_});
    const Json* collections = &*lazy;
    texts.push_back(ScriptText{QLatin1String(kCollectionsText), nullptr,
                               [reader, collections](const std::function<void(std::string_view)>& out) {
                                 PartSink sink{out, {}};
                                 sink.buffer.reserve(kWrittenPartBytes);
                                 writeCompact(*collections, sink);
                                 sink.flush();
                               }});
  } else {
    texts.push_back(ScriptText{QLatin1String(kCollectionsText), std::make_shared<const std::string>(exactCompactJson(*lazy))});
  }
  return texts;
}

ScriptRun buildTransformRun(const std::string& pluginId, const std::string& pluginSource, qint64 passId,
                            bool handsOver, bool last, const std::vector<qint64>& openPasses) {
  Json open = Json::array();
  for (qint64 id : openPasses) open.push_back(id);
  Json hidden = Json::array();
  for (const char* key : kHiddenPluginDataKeys) hidden.push_back(key);
  std::string values;
  values += "var __kvResultLimit = " + std::to_string(kTransformResultLimit) + ";\n";
  values += "var __kvHiddenKeys = " + dumpCompact(hidden) + ";\n";
  values += "var __kvRestoreKey = " + jsonStringLiteral(kTransformRestoreKey) + ";\n";
  values += "var __kvAsyncMessage = " + jsonStringLiteral(kTransformNotSynchronous) + ";\n";
  values += "var __kvNotAMapMessage = " + jsonStringLiteral(kTransformNotAMap) + ";\n";
  values += "var __kvLostLayoutMessage = " + jsonStringLiteral(kTransformLostLayout) + ";\n";
  values += "var __kvTooLargeMessage = " + jsonStringLiteral(kTransformTooLarge) + ";\n";

  ScriptRun run;
  // In the host realm: the pass's values filed (when this script hands them over) and given out.
  run.hostBefore = passDeclarations(passId);
  if (handsOver) {
    // The owners' functions are made with the first pass a context holds; every later step of a pass
    // finds them there, as it finds the pass.
    run.hostBefore += ownersScript();
    run.hostBefore += QStringLiteral("var __kvOpen = ") + QString::fromStdString(dumpCompact(open)) + QStringLiteral(";\n");
    run.hostBefore += resourceText(kPassHandOver);
  }
  run.hostBefore += resourceText(kPassCheck);
  run.hostBefore += resourceText(kPassGive);

  // In the plugin's realm: its source and the transform.
  run.code = modulePrologue();
  run.code += QString::fromStdString(pluginSource);
  run.code += QLatin1Char('\n');
  run.code += QString::fromStdString(values);
  run.code += QStringLiteral("var __kvPluginDataView = ") + pluginDataViewScript() + QStringLiteral(";\n");
  run.code += resourceText(kPassRead);
  run.code += resourceText(kTransformTail);

  // In the host realm again: the answer filed for the next transform, or answered by the last.
  run.hostAfter = passDeclarations(passId);
  run.hostAfter += QStringLiteral("var __kvLast = ") + QLatin1String(last ? "true" : "false") + QStringLiteral(";\n");
  run.hostAfter += QStringLiteral("var __kvPluginId = ") + QString::fromStdString(jsonStringLiteral(pluginId)) +
                   QStringLiteral(";\n");
  run.hostAfter += QStringLiteral("var __kvNotAMapMessage = ") +
                   QString::fromStdString(jsonStringLiteral(kTransformNotAMap)) + QStringLiteral(";\n");
  run.hostAfter += resourceText(kPassFile);
  return run;
}

ScriptRun transformPassEndRun(qint64 passId) {
  ScriptRun run;
  run.code = QStringLiteral("undefined");
  run.hostAfter = passDeclarations(passId) + resourceText(kPassEnd);
  return run;
}

void restoreTransformKeys(Json& definition, TransformPassInputs& pass) {
  if (!definition.is_object()) return;
  auto marker = definition.find(kTransformRestoreKey);
  if (marker == definition.end()) return;
  const Json keys = std::move(*marker);
  definition.erase(marker);
  if (!keys.is_array()) return;
  std::vector<std::string> names;
  for (const Json& key : keys) names.push_back(key.is_string() ? key.get<std::string>() : std::string());
  const auto isPluginDataKey = [](const std::string& name) {
    return name == "pluginData" || name == "appData" || name == "appdata";
  };
  // Each value is taken out of the pass where it is put back for the last time, copied before that;
  // the state's plugin data view is made before the plugin data can go.
  const auto lastIndex = [&names](const auto& matches) {
    std::size_t last = names.size();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (matches(names[i])) last = i;
    return last;
  };
  const std::size_t lastData = lastIndex(isPluginDataKey);
  const std::size_t lastBus = lastIndex([](const std::string& name) { return name == "pluginBus"; });
  const std::size_t lastState = lastIndex([](const std::string& name) { return name == "state"; });
  Json state = lastState < names.size() ? pass.takeState() : Json();
  reserveMembers(definition, names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (isPluginDataKey(name)) definition[name] = i == lastData ? pass.takePluginData() : pass.pluginData();
    else if (name == "pluginBus") definition[name] = i == lastBus ? pass.takePluginBus() : pass.pluginBus();
    else if (name == "state") definition[name] = i == lastState ? std::move(state) : state;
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

TransformOutcome decodeTransformResult(QStringView resultText, TransformPassInputs& pass) {
  if (static_cast<std::size_t>(resultText.size()) > kTransformResultLimit) return {std::nullopt, kTransformTooLarge};
  std::optional<Json> parsed = parseEngineText(resultText);
  if (!parsed || !parsed->is_object()) return {std::nullopt, kTransformNotAMap};
  const Json* layout = find(*parsed, "layout");
  if (!layout || !layout->is_object()) return {std::nullopt, kTransformLostLayout};
  restoreTransformKeys(*parsed, pass);
  applyNodeOwners(*parsed);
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
