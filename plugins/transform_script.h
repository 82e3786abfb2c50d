#pragma once
// The script that runs one plugin's `transformApp`: the module prologue, the plugin source, the host
// values read from its pass and the tail that builds `ctx` and `api` and calls the transform. The
// plugin data is one map per script that every place showing it refers to (the state's a second map
// without the hidden keys, holding the same values).

#include "core/json.h"
#include "core/json_entry_copies.h"
#include "plugins/js_worker.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

// Sentences reported when a transform's answer cannot be used.
inline constexpr const char* kTransformNotSynchronous = "transformApp must return synchronously.";
inline constexpr const char* kTransformNotAMap = "transformApp did not return an app definition.";
inline constexpr const char* kTransformLostLayout = "transformApp removed the layout of the app definition.";
inline constexpr const char* kTransformTooLarge = "transformApp returned an app definition that is too large.";

// Upper bound of the JSON text a transform may hand back.
inline constexpr std::size_t kTransformResultLimit = 16 * 1024 * 1024;

// The keys the transform adds to the definition it hands a plugin; they are replaced on every run.
inline constexpr const char* kTransformAddedKeys[] = {"pluginData", "appData", "appdata", "pluginBus", "state"};

// The member of a transform's answer that lists the added keys the script left out because they
// still held the host's own values; the host puts them back from its copies (`restoreTransformKeys`).
inline constexpr const char* kTransformRestoreKey = "__hostRestoreKeys";

// The failure of a transform script that found no values of its pass in its context (the context was
// replaced since they were handed over): the pass hands them over again.
inline constexpr const char* kTransformPassMissing = "The values of this rebuild pass are not in the context.";

// The host values shared by every transform of one rebuild pass. They cross into the engine once per
// pass: the first script of the pass in a context receives the state snapshot, the bus and the
// starting definition as JSON texts (globals set before the script runs) and files them under the
// pass id; every transform of the pass reads them from there with JSON.parse, so each plugin gets its
// own copy, and leaves the definition it answered there for the next one. Only the script that ends
// the pass hands the definition back. The snapshot's collections are not handed over: a transform
// that reads them asks for their text then (`textsOnRead`), and parses it. Long strings (64 KB and
// more) of the snapshot and the bus cross as texts of their own too, with their places; each
// transform's copies get the one engine string in those places instead of parsing a copy of it. The
// plugin data crosses as the plugin data texts (plugin_data_texts.h), kept by the context from pass
// to pass while its entries stay the same; a transform parses only the entries it reads.
//
// A pass held by a shared pointer hands its long strings and its collections over without a copy: the engine reads them from the pass's own values on the worker. Until every such reader is
// let go, what is taken out of the pass is a copy (a script that ran out of time may leave one reading).
class TransformPassInputs : public std::enable_shared_from_this<TransformPassInputs> {
 public:
  // `pluginData`: the store's plugin data without "openAiApiKey"; `state`: the snapshot (its
  // "pluginData" is derived in the script from the plugin data and is not kept here).
  TransformPassInputs(Json pluginData, Json pluginBus, Json state);
  // The same with a plugin data shared with the rebuild (never changed while shared), and the entry
  // copies of the plugin data it was taken from (see pluginDataEntryCopies), which the texts are
  // written from. `state` is the snapshot without its plugin data, shared with the rebuild in the
  // same way.
  TransformPassInputs(std::shared_ptr<Json> pluginData, std::shared_ptr<const JsonEntryCopies> pluginDataCopies,
                      Json pluginBus, std::shared_ptr<Json> state);

  const Json& pluginData() const { return *pluginData_; }
  const Json& pluginBus() const { return pluginBus_; }
  // The snapshot with its plugin data view, as a script shows it.
  Json state() const;

  // The texts that hand the values and the starting definition (JSON text) to a context. Made anew on
  // each call, so the host keeps no second copy of the values between hand-overs.
  std::vector<ScriptText> texts(std::shared_ptr<const std::string> definitionText) const;
  // The texts every transform script of the pass may ask for while it runs (ScriptRun::textsOnRead):
  // the snapshot's collections, written only when a transform reads them.
  std::vector<ScriptText> textsOnRead() const;
  // Whether the values are large enough that the scripts reading them should be collected after.
  bool isLarge() const { return large_; }

  // The values themselves, for the end of a pass that hands them over no more: what is taken is left
  // empty here, so the published definition can keep them without a copy.
  Json takePluginData();
  Json takePluginBus() { return take(pluginBus_); }
  // The snapshot with its plugin data view (`state`), taken.
  Json takeState();
  // The snapshot without its plugin data view.
  Json takeStateWithoutPluginData();
  // The snapshot without its plugin data view, shared read-only (a published definition shows it
  // without a copy); from then on, what is taken of it is a copy.
  std::shared_ptr<const Json> sharedStateWithoutPluginData() const { return state_; }
  // The plugin data, shared read-only in the same way.
  std::shared_ptr<const Json> sharedPluginData() const { return pluginData_; }

 private:
  Json take(Json& value) { return readers_.use_count() > 1 ? Json(value) : std::exchange(value, Json::object()); }

  std::shared_ptr<Json> pluginData_;
  std::shared_ptr<const JsonEntryCopies> copies_;
  Json pluginBus_;
  std::shared_ptr<Json> state_;
  mutable bool large_ = false;
  // Held by every text that reads the values in place.
  std::shared_ptr<const int> readers_ = std::make_shared<const int>(0);
};

// The scripts of one transform of pass `passId`. The pass's values live in the host realm of the
// worker's context, where no plugin code runs: a step of the host before the plugin's script files
// them (`handsOver`: the values handed as `TransformPassInputs::texts`, dropping the entries of passes
// not in `openPasses`), makes sure the pass is there (else it fails with kTransformPassMissing before
// any plugin code runs) and hands the plugin's realm their strings; the plugin's script transforms
// its own copies and answers the JSON text of the definition; a step of the host after it files that
// text for the next transform, noting which nodes plugin `pluginId` added or changed (node_owners.h).
// `last`: the run's completion is that text without the host values (see kTransformRestoreKey), with
// the nodes' owners under kNodeOwnersMember, and the pass is let go; otherwise the completion is empty. The plugin's
// script refuses answers that are not maps with a `layout` map or whose JSON is over
// kTransformResultLimit. The caller adds the source URL, the session and the texts.
ScriptRun buildTransformRun(const std::string& pluginId, const std::string& pluginSource, qint64 passId,
                            bool handsOver, bool last, const std::vector<qint64>& openPasses);
// The run that ends pass `passId` where no last transform did, all of it the host's: it answers the
// definition the pass holds (with its nodes' owners) and lets the pass go (failing with kTransformPassMissing when the pass is
// not there).
ScriptRun transformPassEndRun(qint64 passId);
// The JSON text of a definition as a transform script takes it (the added keys left out).
std::string definitionTextForTransform(const Json& definition);

// The compact JSON text of a value, as dumpCompact writes it, built in a buffer of exactly its size
// (measured first): no grown buffer with spare room, and no second copy made to trim one.
std::string exactCompactJson(const Json& value);

// A long string (64 KB and more, well-formed UTF-8) of a value, with the path to it: a list of
// member names and indexes.
struct LongString {
  Json path;
  const std::string* text = nullptr;
};
// The value's compact JSON with its long strings left out, null in their place; their paths and
// the strings (which stay in the value) are added to `longs` in the order they appear.
std::string compactJsonWithoutLongStrings(const Json& value, std::vector<LongString>& longs);

// Puts back into a decoded answer the added keys its script left out, from the pass's values, which
// are taken out of the pass (the pass is over).
void restoreTransformKeys(Json& definition, TransformPassInputs& pass);

// The definition decoded from a transform's completion text (the host values put back, the nodes'
// owners written: applyNodeOwners), or the sentence saying why it is unusable.
struct TransformOutcome {
  std::optional<Json> definition;
  std::string error;
};
// Parses a JSON text straight from its UTF-16 form (nullopt when malformed or nested too deep).
std::optional<Json> parseEngineText(QStringView text);

TransformOutcome decodeTransformResult(QStringView resultText, TransformPassInputs& pass);

// A transform's failure as it is reported: an answer the script refused for its size, for not being
// a map or for a missing layout reads as that sentence alone ("Exception: <sentence>"); any other
// failure (the plugin's own exception, the worker's) is left as it came.
std::string transformFailureText(const std::string& failure);

}  // namespace korvane
