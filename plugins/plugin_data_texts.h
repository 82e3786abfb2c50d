#pragma once
// The plugin data handed to hook, command and transform scripts without writing all of it for every script. Each
// top-level entry is written once per content: a copy of the value is kept beside what was learnt from
// writing it, and an entry equal to its copy is not written again. The entries cross in parts (a few
// dozen entries each) that the worker's context keeps under names that only ever mean that content,
// and the script's map reads an entry from its part when the entry is first used. A large plugin data
// that did not change so costs a comparison on this side and nothing on the worker's.

#include "core/json.h"
#include "core/json_entry_copies.h"
#include "plugins/js_worker.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane {

// How a script is shown the plugin data: hooks get every entry but the hidden ones; commands the
// same with each value whose JSON text is over kPluginValueLimit replaced by its truncation marker;
// transforms every entry but kOpenAiApiKeyEntry (their scripts hide the others where they must).
enum class PluginDataView { hooks, commands, transforms };

// What one script is handed: the texts to set (see pluginDataViewScript for how the script reads
// them), the kept texts it leaves in place without using them, and each entry as the script was given
// it, so a write can be told from a change made meanwhile.
struct PluginDataHandOver {
  std::vector<ScriptText> texts;
  std::vector<std::string> heldTexts;
  std::shared_ptr<const std::vector<std::pair<std::string, std::shared_ptr<const Json>>>> seen;

  // The value the script was given under `key`, or null when it was given none.
  const Json* seenValue(const std::string& key) const;
};

class PluginDataTexts {
 public:
  // The hand-over of `pluginData` as `view` shows it, in globals whose names start with `prefix`.
  PluginDataHandOver handOver(const Json& pluginData, PluginDataView view, const QString& prefix);
  // The same from the plugin data's entry copies (see pluginDataEntryCopies), taken from it just now.
  PluginDataHandOver handOver(const std::shared_ptr<const JsonEntryCopies>& copies, PluginDataView view,
                              const QString& prefix);

  // How many entries were written since this cache was made (a measure for tests).
  std::uint64_t entriesWritten() const { return written_; }

 private:
  struct Entry {
    std::shared_ptr<const Json> value;  // the copy the rest was learnt from
    std::uint64_t serial = 0;           // new for every content, in this process
    std::size_t textBytes = 0;          // its compact JSON without the long strings
    Json longPaths = Json::array();     // where its long strings are, in order
    std::vector<const std::string*> longTexts;  // those strings, inside `value`
    std::vector<std::string> longKeys;  // the kept-text keys of those strings
    std::shared_ptr<const Json> capped; // the truncation marker, when commands are not shown the value
  };

  // The last hand-over of a view, with the entry copies it was made from.
  struct Previous {
    QString prefix;
    std::shared_ptr<const JsonEntryCopies> copies;
    std::shared_ptr<const PluginDataHandOver> given;
  };

  const Entry& refresh(const std::string& key, const std::shared_ptr<const Json>& value);

  std::unordered_map<std::string, Entry> entries_;
  std::array<Previous, 3> previous_;
  std::uint64_t written_ = 0;
};

// The process-wide cache: one worker context keeps the texts it hands over.
PluginDataTexts& sharedPluginDataTexts();

// A JavaScript expression: a function (globalThis, prefix) that reads a hand-over's globals into the
// plugin data map and removes them.
const QString& pluginDataViewScript();

}  // namespace korvane
