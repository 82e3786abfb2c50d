#include "workspace/workspace_load.h"

#include "workspace/app_state.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/json_nesting.h"
#include "core/json_text_reader.h"
#include "core/preferences.h"
#include "workspace/save_scheduler.h"
#include "core/support_directory.h"
#include "core/whole_file_read.h"
#include "workspace/workspace_store.h"
#include "workspace/collection_tree_ops.h"
#include "workspace/postman_import.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <set>

namespace korvane {

namespace {

constexpr char kMalformedPercentEscape[] = "Malformed percent escape in asset key: ";

QString& bundledAssetRoot() {
  static QString root = QStringLiteral(":/");
  return root;
}

// ---- What one load had to drop, reported in one line ----

struct LoadReport {
  QString source = QStringLiteral("file");
  QString unreadableFile;     // why the state file could not be used
  int skippedCollections = 0;
  bool collectionsUnreadable = false;
  bool pluginDataUnreadable = false;
  bool activeRequestUnreadable = false;
  QStringList copies;
  QString firstError;

  void noteError(const QString& error) {
    if (firstError.isEmpty()) firstError = error;
  }
  // Part of a readable source was dropped.
  bool partlyDropped() const {
    return skippedCollections > 0 || collectionsUnreadable || pluginDataUnreadable || activeRequestUnreadable;
  }
  void log() const {
    if (unreadableFile.isEmpty() && !partlyDropped()) return;
    logDebug(QStringLiteral("%1 source=%2 skippedCollections=%3 collections=%4 pluginData=%5 activeRequest=%6 "
                            "copy=%7 error=%8")
                 .arg(QString::fromLatin1(kWorkspaceStateRecovered), source)
                 .arg(skippedCollections)
                 .arg(collectionsUnreadable ? "unreadable" : "ok", pluginDataUnreadable ? "unreadable" : "ok",
                      activeRequestUnreadable ? "unreadable" : "ok",
                      copies.isEmpty() ? QStringLiteral("none") : copies.join(QLatin1Char(',')),
                      firstError.isEmpty() ? unreadableFile : firstError));
  }
};

// Keeps the bytes a load could not fully use beside the state file, so the next save cannot lose them.
void keepCorruptCopy(const QByteArray& bytes, LoadReport& report) {
  if (bytes.isEmpty()) return;
  // A damaged content already kept by an earlier start is not kept again.
  if (const QString kept = identicalCopyOf(appStateFile(), QString::fromLatin1(kCorruptCopyInfix), bytes);
      !kept.isEmpty()) {
    report.copies.append(kept);
    return;
  }
  const QString base = appStateFile() + QString::fromLatin1(kCorruptCopyInfix) +
                       QDateTime::fromMSecsSinceEpoch(nowMillis(), Qt::UTC).toString("yyyyMMdd-HHmmss-zzz");
  QString path = base;
  for (int n = 2; QFileInfo::exists(path); ++n) path = base + QLatin1Char('-') + QString::number(n);
  try {
    writeUtf8File(path, bytes);
    report.copies.append(path);
  } catch (const std::exception& error) {
    report.noteError(QString::fromStdString(errorText(error)));
  }
}

// ---- Salvage of a cut-off or damaged state file ----

// Builds the document while the text is well-formed; at the first error the complete members of the
// root object remain, plus the complete elements of a "collections" list or "pluginData" map that was
// being read.
class SalvageParser : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool v) override { return add(Json(v)); }
  bool number_integer(number_integer_t v) override { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
  bool string(string_t& v) override { return add(Json(std::move(v))); }
  bool binary(binary_t&) override { return add(Json(nullptr)); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    keys_.back() = k;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  // The salvaged root object, or null when nothing usable was read.
  Json result() {
    if (root_.is_object()) return std::move(root_);
    if (stack_.empty() || !stack_.front().is_object()) return Json(nullptr);
    Json root = std::move(stack_.front());
    if (stack_.size() >= 2 && (keys_.front() == "collections" || keys_.front() == "pluginData"))
      root[keys_.front()] = std::move(stack_[1]);
    return root;
  }

 private:
  bool open(Json container) {
    // Nesting that a copy could not survive ends the salvage; what was complete before it stays.
    if (stack_.size() >= kMaxJsonNesting) return false;
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }
  bool close() {
    Json done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    return add(std::move(done));
  }
  bool add(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Json& top = stack_.back();
    if (top.is_array()) top.push_back(std::move(value));
    else top[keys_.back()] = std::move(value);
    return true;
  }

  std::vector<Json> stack_;
  std::vector<std::string> keys_;
  Json root_;
};

Json salvageStateObject(const QByteArray& bytes) {
  SalvageParser parser;
  Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &parser, nlohmann::detail::input_format_t::json,
                  false);
  Json state = parser.result();
  if (!state.is_object() || (!has(state, "collections") && !has(state, "pluginData"))) return Json(nullptr);
  return state;
}

// ---- Reading the saved state ----

Json legacyMap(const std::optional<QString>& collections, const std::optional<QString>& pluginData) {
  return Json{{"collections", collections ? Json(collections->toStdString()) : Json(nullptr)},
              {"pluginData", pluginData ? Json(pluginData->toStdString()) : Json(nullptr)}};
}

struct StoredState {
  Json state;
  QByteArray sourceBytes;  // what the state was read from, kept aside when part of it is dropped
};

// Why a parsed state object cannot be used as it is: a top-level field that a save never writes in
// that form. Missing and null fields, and the legacy text forms, are fine.
QString misTypedField(const Json& state) {
  if (const Json* c = find(state, "collections"); c && !c->is_null() && !c->is_array() && !c->is_string())
    return QString::fromLatin1(kStateFieldMisTyped).arg(QStringLiteral("collections"));
  if (const Json* p = find(state, "pluginData"); p && !p->is_null() && !p->is_object() && !p->is_string())
    return QString::fromLatin1(kStateFieldMisTyped).arg(QStringLiteral("pluginData"));
  return {};
}

StoredState readStoredStateReporting(LoadReport& report) {
  const QString path = appStateFile();
  QByteArray fileBytes;
  Json damaged;  // a parsed file that could not be used as it is
  if (QFileInfo::exists(path)) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      report.unreadableFile = QStringLiteral("state file not readable: ") + file.errorString();
    } else {
      fileBytes = readRestOfFile(file);
      const std::string_view text(fileBytes.constData(), static_cast<std::size_t>(fileBytes.size()));
      // Well-formed text is read quickly; the rest goes to the full parser, which says what is wrong.
      // Its nesting is measured first: a value too deep to copy never comes into being.
      std::optional<Json> quick = readJsonText(text);
      if (!quick && jsonTextNestsDeeperThan(text)) {
        report.unreadableFile = QString::fromLatin1(kStateFileTooDeep).arg(kMaxJsonNesting);
      } else {
        Json parsed = quick ? std::move(*quick) : Json::parse(text.begin(), text.end(), nullptr, false);
        quick.reset();
        if (parsed.is_discarded()) {
          report.unreadableFile = QStringLiteral("state file is not valid JSON");
        } else if (!parsed.is_object()) {
          report.unreadableFile = QStringLiteral("state file is not a JSON object");
        } else if (QString why = misTypedField(parsed); !why.isEmpty()) {
          report.unreadableFile = why;
          damaged = std::move(parsed);
        } else {
          return {std::move(parsed), std::move(fileBytes)};
        }
      }
      keepCorruptCopy(fileBytes, report);
    }
  }

  Preferences preferences;
  const auto collections = preferences.getString(profilePreferenceKey(kCollectionsPreference));
  const auto pluginData = preferences.getString(profilePreferenceKey(kPluginDataPreference));
  Json legacy = legacyMap(collections, pluginData);
  const QByteArray legacyBytes = QByteArray::fromStdString(dumpCompact(legacy));
  if (collections || pluginData) {
    report.source = QStringLiteral("preferences");
    try {
      writeUtf8File(path, legacyBytes);
    } catch (const std::exception&) {
      // The mirror is still read from the preferences next time.
    }
    return {std::move(legacy), legacyBytes};
  }

  // Neither a usable file nor a mirror: keep what a damaged file still holds.
  if (!fileBytes.isEmpty()) {
    Json salvaged = damaged.is_object() ? std::move(damaged) : salvageStateObject(fileBytes);
    if (salvaged.is_object()) {
      report.source = QStringLiteral("salvaged file");
      return {std::move(salvaged), {}};
    }
  }
  return {std::move(legacy), {}};
}

// A value that may be JSON text: decoded (nullopt when the text does not decode), else taken over.
std::optional<Json> decodedValue(Json value) {
  if (!value.is_string()) return value;
  return parseJson(value.get_ref<const std::string&>());
}

// The collections of the state; `read` receives their JSON when every one of them was readable.
std::vector<CollectionPtr> readCollections(Json value, LoadReport& report, Json& read) {
  std::vector<CollectionPtr> collections;
  if (value.is_null()) return collections;
  std::optional<Json> list = decodedValue(std::move(value));
  if (!list || !list->is_array()) {
    report.collectionsUnreadable = true;
    report.noteError(QStringLiteral("collections are not a JSON list"));
    return collections;
  }
  collections.reserve(list->size());
  for (const Json& element : *list) {
    try {
      if (!element.is_object()) throw RecordTypeError("collection is not a map");
      collections.push_back(collectionFromJson(element));
    } catch (const std::exception& error) {
      ++report.skippedCollections;
      report.noteError(QString::fromStdString(error.what()));
    }
  }
  if (collections.size() == list->size()) read = std::move(*list);
  return collections;
}

QString decodePercentEscapes(const QString& key) {
  QByteArray bytes;
  const QByteArray utf8 = key.toUtf8();
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '%') {
      bytes.append(utf8[i]);
      continue;
    }
    bool ok = i + 2 < utf8.size();
    const int value = ok ? utf8.mid(i + 1, 2).toInt(&ok, 16) : 0;
    if (!ok || !std::isxdigit(static_cast<unsigned char>(utf8[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(utf8[i + 2])))
      throw AppException(QString::fromLatin1(kMalformedPercentEscape) + key);
    bytes.append(static_cast<char>(value));
    i += 2;
  }
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) throw AppException(QString::fromLatin1(kMalformedPercentEscape) + key);
  return decoded;
}

}  // namespace

void setBundledAssetRootForTesting(const QString& directory) {
  bundledAssetRoot() = directory.isEmpty() ? QStringLiteral(":/") : directory + QLatin1Char('/');
}

// ---- Built-in collections ----

bool isBundledCollectionAsset(const QString& key) {
  const QString decoded = decodePercentEscapes(key);
  if (!decoded.startsWith(QString::fromLatin1(kBundledAssetPrefix))) return false;
  if (!decoded.toLower().endsWith(QStringLiteral(".json"))) return false;
  return !decoded.split(QLatin1Char('/')).contains(QStringLiteral("backup"));
}

bool sameIdOrName(const CollectionRecord& existing, const CollectionRecord& candidate) {
  return existing.id == candidate.id || existing.name == candidate.name;
}

namespace {

std::vector<std::string> bundledCollectionSources() {
  const QString root = bundledAssetRoot();
  QStringList keys;
  try {
    QDirIterator it(root + QString::fromLatin1(kBundledAssetPrefix), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString key = it.next().mid(root.size());
      if (isBundledCollectionAsset(key)) keys.append(key);
    }
  } catch (const std::exception& error) {
    logDebug(QString::fromLatin1(kBundledManifestUnavailable) + QString::fromStdString(errorText(error)));
    return {};
  }
  std::sort(keys.begin(), keys.end());

  std::vector<std::string> texts;
  for (const QString& key : keys) {
    QFile asset(root + key);
    if (!asset.open(QIODevice::ReadOnly)) {
      logDebug(QString::fromLatin1(kBundledAssetUnreadable) + key + QStringLiteral(": ") + asset.errorString());
      continue;
    }
    texts.push_back(asset.readAll().toStdString());
  }
  return texts;
}

}  // namespace

std::vector<std::string> readBundledCollectionSources(WorkspaceStore&) { return bundledCollectionSources(); }

QCoro::Task<> mergeBundledCollections(WorkspaceStore& store) {
  if (appendBundledCollections(store)) co_await saveNow(store);
}

namespace {

// The built-in collections, read and converted (on any thread); an unreadable one is logged and skipped.
std::vector<CollectionPtr> readBundledCollections() {
  std::vector<CollectionPtr> collections;
  for (const std::string& text : bundledCollectionSources()) {
    try {
      std::optional<Json> document = parseJson(text);
      if (document && !document->is_object()) continue;  // not a map: skipped without a word
      collections.push_back(readPostmanCollection(text));
    } catch (const std::exception& error) {
      logDebug(QString::fromLatin1(kBundledCollectionUnreadable) + QString::fromStdString(errorText(error)));
    }
  }
  return collections;
}

// Appends the candidates whose id and name are both new; true when it added any.
bool appendNewCollections(WorkspaceStore& store, std::vector<CollectionPtr> candidates) {
  bool added = false;
  for (CollectionPtr& candidate : candidates) {
    const bool present = std::any_of(store.collections.begin(), store.collections.end(),
                                     [&](const CollectionPtr& c) { return sameIdOrName(*c, *candidate); });
    if (present) continue;
    store.collections.push_back(std::move(candidate));
    added = true;
  }
  return added;
}

}  // namespace

bool appendBundledCollections(WorkspaceStore& store) {
  return appendNewCollections(store, readBundledCollections());
}

// ---- Repairs ----

bool repairCollectionIds(WorkspaceStore& store) {
  std::set<std::string> seen;
  bool changed = false;
  for (const CollectionPtr& collection : store.collections) {
    const std::string trimmed = QString::fromStdString(collection->id).trimmed().toStdString();
    if (trimmed.empty() || seen.count(trimmed)) {
      collection->id = newCollectionId();
      changed = true;
    }
    seen.insert(collection->id);  // the stored id, untrimmed
  }
  return changed;
}

bool removeLegacySampleCollections(WorkspaceStore& store) {
  const auto before = store.collections.size();
  std::erase_if(store.collections, [](const CollectionPtr& c) {
    return std::any_of(std::begin(kLegacySampleCollectionNames), std::end(kLegacySampleCollectionNames),
                       [&](const char* name) { return c->name == name; });
  });
  return store.collections.size() != before;
}

// ---- The load ----

Json readStoredState(WorkspaceStore&) {
  LoadReport report;
  return readStoredStateReporting(report).state;
}

namespace {

// The active collection and request from the saved state, over the collections the store holds now.
void restoreActiveSelection(WorkspaceStore& store, const Json& state, const RequestPtr& savedActive) {
  // Active collection: the first with the saved id (in its text form), else the first collection.
  store.activeCollection = nullptr;
  if (const Json* id = find(state, "activeCollectionId"); id && !id->is_null())
    store.activeCollection = findCollectionById(store, textForm(*id));
  if (!store.activeCollection && !store.collections.empty()) store.activeCollection = store.collections.front();

  // Active request: the tree's own record when the saved one is in the tree, else the saved one detached.
  store.activeRequest = nullptr;
  if (savedActive) {
    if (RequestPtr inTree = findRequestById(store, savedActive->id)) {
      inTree->name = savedActive->name;
      inTree->method = savedActive->method;
      inTree->url = savedActive->url;
      inTree->headers = savedActive->headers;
      inTree->body = savedActive->body;
      store.activeRequest = inTree;
    } else {
      store.activeRequest = savedActive;
    }
  } else if (store.activeCollection) {
    store.activeRequest = firstRequestOf(*store.activeCollection);
  }
}

}  // namespace

namespace {

// What the state file (or its mirror) holds, read, parsed and made into records away from the UI
// thread: a large workspace takes a good part of a second to read, and the window stays live meanwhile.
struct DecodedState {
  Json state;  // the document, its collections and plugin data taken out
  std::optional<Json> pluginData;  // none when the source has none; null when unreadable
  std::vector<CollectionPtr> collections;
  Json collectionsJson;  // their JSON as read, when all of it was readable
  RequestPtr savedActive;
  std::vector<CollectionPtr> bundled;  // the built-in collections, not yet merged
  bool firstRun = false;
  LoadReport report;
  std::exception_ptr failure;
};

DecodedState decodeStoredState() {
  DecodedState decoded;
  try {
    decoded.bundled = readBundledCollections();
    LoadReport& report = decoded.report;
    StoredState stored = readStoredStateReporting(report);
    Json& state = stored.state;
    // Taken out of the state, not copied: the state may be large.
    Json collectionsValue(nullptr);
    Json pluginDataValue(nullptr);
    if (state.is_object()) {
      if (auto it = state.find("collections"); it != state.end()) collectionsValue = std::move(*it);
      if (auto it = state.find("pluginData"); it != state.end()) pluginDataValue = std::move(*it);
    }
    decoded.firstRun = collectionsValue.is_null() && pluginDataValue.is_null();

    if (!pluginDataValue.is_null()) {
      std::optional<Json> data = decodedValue(std::move(pluginDataValue));
      if (data && data->is_object()) {
        restoreSharedBodies(*data, &state);
        decoded.pluginData = std::move(*data);
      } else {
        report.pluginDataUnreadable = true;
        report.noteError(QStringLiteral("plugin data is not a JSON map"));
      }
    }

    // Collections: every readable one is kept.
    decoded.collections = readCollections(std::move(collectionsValue), report, decoded.collectionsJson);

    if (const Json* saved = find(state, "activeRequest"); saved && saved->is_object()) {
      try {
        decoded.savedActive = requestFromJson(*saved);
      } catch (const std::exception& error) {
        report.activeRequestUnreadable = true;
        report.noteError(QString::fromStdString(error.what()));
      }
    }

    // What could not be read is kept aside before any save can replace it.
    if (report.partlyDropped()) keepCorruptCopy(stored.sourceBytes, report);
    decoded.state = std::move(state);
  } catch (...) {
    decoded.failure = std::current_exception();
  }
  return decoded;
}

}  // namespace

QCoro::Task<> loadWorkspaceState(WorkspaceStore& store, MergeSave mergeSave) {
  QPointer<WorkspaceStore> guard(&store);
  // Shared, not returned by value: a future hands its result over as a copy, and this one holds the
  // whole workspace.
  const std::shared_ptr<DecodedState> shared =
      co_await QtConcurrent::run([] { return std::make_shared<DecodedState>(decodeStoredState()); });
  DecodedState& decoded = *shared;
  if (decoded.failure) std::rethrow_exception(decoded.failure);
  if (!guard) co_return;
  const Json& state = decoded.state;
  const RequestPtr savedActive = decoded.savedActive;

  // Plugin data.
  // Copied, not taken over: the copy is made compactly on this thread's heap, and the reading thread's
  // heap, where the parse left its garbage between the values, can be given back whole.
  store.pluginData = decoded.pluginData ? *decoded.pluginData : Json::object();
  decoded.pluginData.reset();
  if (decoded.firstRun) store.pluginData["curlImport"] = Json{{"inline", true}};
  store.pluginData.erase(kOpenAiApiKeyEntry);
  store.stripStoreRuntimeKeys();
  settleStaleRobotRun(store.pluginData);
  normalizeAppStateTabs(store.pluginData);
  store.collections = std::move(decoded.collections);
  decoded.report.log();

  const bool idsRepaired = repairCollectionIds(store);
  const bool legacyRemoved = removeLegacySampleCollections(store);
  const bool bundledAdded = appendNewCollections(store, std::move(decoded.bundled));
  if (store.collections.empty()) store.collections.push_back(newDefaultCollection());
  // What was read, for the start's first look at the collections; kept only while it is still theirs.
  if (!idsRepaired && !legacyRemoved && !bundledAdded) store.collectionsAsLoaded = std::move(decoded.collectionsJson);
  // The selection is restored before the first save, so that no save (nor a quit that flushes one)
  // writes the workspace without its active collection and request.
  restoreActiveSelection(store, state, savedActive);

  // One save carries the merged collections and the repairs.
  if (bundledAdded || idsRepaired || legacyRemoved) {
    if (mergeSave == MergeSave::Start) {
      startSaveNow(store);
    } else {
      co_await saveNow(store);
      if (!guard) co_return;
    }
  }
  store.notify();
}

}  // namespace korvane
