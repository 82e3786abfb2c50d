#include "plugins/plugin_data_texts.h"

#include "core/resource_text.h"
#include "plugins/plugin_state.h"
#include "plugins/transform_script.h"
#include "requests/http_variables.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_map>

namespace korvane {

namespace {

constexpr const char* kViewScript = ":/plugins/plugin_data_view.js";

// A part ends after an entry whose name hashes to a multiple of this, so that an entry added or
// removed changes only its own part; a part also ends once it holds this many bytes.
constexpr std::size_t kPartEveryNames = 32;
constexpr std::size_t kPartBytes = std::size_t{1} << 18;

std::uint64_t nextSerial() {
  static std::uint64_t serial = 0;
  return ++serial;
}

bool isHiddenKey(const std::string& key, PluginDataView view) {
  if (view == PluginDataView::transforms) return key == kOpenAiApiKeyEntry;
  return std::any_of(std::begin(kHiddenPluginDataKeys), std::end(kHiddenPluginDataKeys),
                     [&](const char* hidden) { return key == hidden; });
}

using PartEntries = std::vector<std::pair<std::string, std::shared_ptr<const Json>>>;

// The part's text: a JSON map of its entries, each with null in place of its long strings.
void writePart(const PartEntries& entries, const std::function<void(std::string_view)>& out) {
  out("{");
  bool first = true;
  std::vector<LongString> ignored;
  for (const auto& [key, value] : entries) {
    if (!first) out(",");
    first = false;
    out(jsonStringLiteral(key));
    out(":");
    ignored.clear();
    out(compactJsonWithoutLongStrings(*value, ignored));
  }
  out("}");
}

// Collects the entries of the part being filled and closes it into a text.
class PartBuilder {
 public:
  PartBuilder(const QString& prefix, std::vector<ScriptText>& texts) : prefix_(prefix), texts_(texts) {}

  // The number of the part the entry goes into.
  int add(const std::string& key, const std::shared_ptr<const Json>& value, std::uint64_t serial, std::size_t bytes) {
    entries_.emplace_back(key, value);
    keptKey_ += (keptKey_.empty() ? "plugin-data-part:" : ".") + std::to_string(serial);
    bytes_ += bytes + key.size() + 4;
    const int part = count_;
    if (std::hash<std::string>{}(key) % kPartEveryNames == 0 || bytes_ >= kPartBytes) close();
    return part;
  }

  void close() {
    if (entries_.empty()) return;
    ScriptText text;
    text.name = prefix_ + QStringLiteral("C") + QString::number(count_++);
    auto entries = std::make_shared<const PartEntries>(std::move(entries_));
    text.write = [entries](const std::function<void(std::string_view)>& out) { writePart(*entries, out); };
    text.bytes = bytes_ + 2;
    text.keptKey = std::move(keptKey_);
    texts_.push_back(std::move(text));
    entries_.clear();
    keptKey_.clear();
    bytes_ = 0;
  }

  int count() const { return count_; }

 private:
  const QString& prefix_;
  std::vector<ScriptText>& texts_;
  PartEntries entries_;
  std::string keptKey_;
  std::size_t bytes_ = 0;
  int count_ = 0;
};

}  // namespace

const Json* PluginDataHandOver::seenValue(const std::string& key) const {
  if (!seen) return nullptr;
  for (const auto& [name, value] : *seen)
    if (name == key) return value.get();
  return nullptr;
}

const PluginDataTexts::Entry& PluginDataTexts::refresh(const std::string& key,
                                                      const std::shared_ptr<const Json>& value) {
  // A copy that did not change is the same copy.
  auto found = entries_.find(key);
  if (found != entries_.end() && found->second.value == value) return found->second;
  Entry entry;
  entry.value = value;
  entry.serial = nextSerial();
  std::vector<LongString> longs;
  entry.textBytes = compactJsonWithoutLongStrings(*entry.value, longs).size();
  for (const LongString& one : longs) {
    entry.longPaths.push_back(one.path);
    entry.longTexts.push_back(one.text);
    entry.longKeys.push_back(keptTextKey(*one.text));
  }
  Json capped = truncateValueForPlugin(*entry.value);
  if (capped.is_object() && has(capped, "__truncated") && !(*entry.value == capped))
    entry.capped = std::make_shared<const Json>(std::move(capped));
  ++written_;
  if (found != entries_.end()) found->second = std::move(entry);
  else found = entries_.emplace(key, std::move(entry)).first;
  return found->second;
}

PluginDataHandOver PluginDataTexts::handOver(const Json& pluginData, PluginDataView view, const QString& prefix) {
  return handOver(pluginDataEntryCopies(pluginData), view, prefix);
}

PluginDataHandOver PluginDataTexts::handOver(const std::shared_ptr<const JsonEntryCopies>& copies,
                                             PluginDataView view, const QString& prefix) {
  // Most scripts follow one that was handed the same plugin data: the same copies, then.
  Previous& previous = previous_[static_cast<std::size_t>(view)];
  if (previous.given && previous.prefix == prefix && previous.copies == copies) return *previous.given;
  previous = Previous{};
  PluginDataHandOver out;
  auto seen = std::make_shared<std::vector<std::pair<std::string, std::shared_ptr<const Json>>>>();
  // The entries of the plugin data now, whichever the view shows: an entry another view shows stays
  // kept while its value is the same.
  std::unordered_map<std::string_view, const Json*> present;
  PartBuilder parts(prefix, out.texts);
  int longCount = 0;
  std::string index = "[";
  {
    seen->reserve(copies->entries.size());
    for (const auto& [key, value] : copies->entries) {
      present.emplace(key, value.get());
      if (isHiddenKey(key, view)) continue;
      const Entry& entry = refresh(key, value);
      if (index.size() > 1) index += ',';
      index += '[';
      index += jsonStringLiteral(key);
      if (view == PluginDataView::commands && entry.capped) {
        // The marker goes in the index itself; the value's long strings stay kept for the next hook.
        seen->emplace_back(key, entry.capped);
        out.heldTexts.insert(out.heldTexts.end(), entry.longKeys.begin(), entry.longKeys.end());
        index += ",-1,";
        index += dumpCompact(*entry.capped);
        index += ']';
        continue;
      }
      seen->emplace_back(key, entry.value);
      index += ',';
      index += std::to_string(parts.add(key, entry.value, entry.serial, entry.textBytes));
      if (!entry.longPaths.empty()) {
        Json places = Json::array();
        for (std::size_t i = 0; i < entry.longTexts.size(); ++i) {
          places.push_back(Json::array({longCount, entry.longPaths[i]}));
          ScriptText text;
          text.name = prefix + QStringLiteral("L") + QString::number(longCount++);
          text.utf8 = std::shared_ptr<const std::string>(entry.value, entry.longTexts[i]);
          text.keptKey = entry.longKeys[i];
          out.texts.push_back(std::move(text));
        }
        index += ',';
        index += dumpCompact(places);
      }
      index += ']';
    }
  }
  parts.close();
  index += ']';
  // Entries no longer in the plugin data, or no longer its value, are let go with the copies they hold.
  std::erase_if(entries_, [&present](const auto& item) {
    const auto found = present.find(item.first);
    return found == present.end() || found->second != item.second.value.get();
  });
  ScriptText indexText;
  indexText.name = prefix + QStringLiteral("Index");
  indexText.utf8 = std::make_shared<const std::string>("{\"c\":" + std::to_string(parts.count()) +
                                                       ",\"l\":" + std::to_string(longCount) + ",\"e\":" + index + "}");
  // Kept like the parts: a script's realm knows the entries of an index it was handed before.
  indexText.keptKey = "plugin-data-index:" + std::to_string(nextSerial());
  out.texts.insert(out.texts.begin(), std::move(indexText));
  out.seen = std::move(seen);
  previous.copies = copies;
  previous.prefix = prefix;
  previous.given = std::make_shared<const PluginDataHandOver>(out);
  return out;
}

PluginDataTexts& sharedPluginDataTexts() {
  static PluginDataTexts texts;
  return texts;
}

const QString& pluginDataViewScript() { return resourceText(kViewScript); }

}  // namespace korvane
