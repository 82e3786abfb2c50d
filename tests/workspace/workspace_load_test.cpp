/*
 * Loads workspace state from files, preferences and assets laid out in temporary directories, then
 * checks the store and what is left on disk. The state file is the first source; when it is
 * damaged as a whole the preference mirror steps in, and without a mirror the load salvages what
 * it can. Damage leaves a copy of the original bytes beside the file and a line in the log, so
 * recovery tests look at the store, the copies and the captured log. Repeated loads use a fresh
 * store each time, as an app start would.
 */
#include "workspace/workspace_load.h"

#include "core/error.h"
#include "core/json_nesting.h"
#include "core/preferences.h"
#include "workspace/save_scheduler.h"
#include "core/support_directory.h"
#include "workspace/workspace_store.h"
#include "workspace/collection_tree_ops.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Uses EXPECT because ASSERT needs a void function; after a failed open the caller gets empty
// bytes.
QByteArray fixture(const char* name) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/app_state/") + QString::fromUtf8(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. savedState builds
// on this: empty text does not parse, so it yields a null Json instead of throwing.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, because an asset key such as critical plugins/b.json names a
// folder the temporary root does not have yet.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A state file whose first collection is fine and whose second nests its folders this deep.
QByteArray deeplyNestedState(int levels) {
  std::string text = R"({"collections":[{"id":"ok","name":"Kept","requests":[{"id":"k1","name":"K"}]},{"id":"deep","folders":[)";
  // Each level costs 14 bytes, 12 to open and 2 to close, so 50,000 levels take 700,000; the 8
  // extra cover the closing text. Building text avoids making a Json value that is itself nested
  // this deep.
  text.reserve(text.size() + 14 * static_cast<std::size_t>(levels) + 8);
  for (int i = 0; i < levels; ++i) text += R"({"folders":[)";
  for (int i = 0; i < levels; ++i) text += "]}";
  text += "]}]}";
  return QByteArray::fromStdString(text);
}

// A small Postman collection with an id, a name and one request. The load puts a prefix on the id,
// so a becomes postman-a.
std::string postman(const std::string& id, const std::string& name) {
  return dumpCompact(Json{{"info", {{"_postman_id", id}, {"name", name}}},
                          {"item", Json::array({Json{{"name", "Ping"}, {"request", {{"url", "https://example.test"}}}}})}});
}

// A private support directory and preference store, and a directory of built-in assets (empty unless
// a test adds some).
class WorkspaceLoad : public ::testing::Test {
 protected:
  // The empty asset root keeps the compiled-in collections out, so a test sees just what it wrote;
  // setting an empty path brings them back. The listener counts for this store alone, not for
  // stores made inside tests.
  void SetUp() override {
    setBundledAssetRootForTesting(assets.path());
    store.addListener([this] { ++notifications; });
  }
  void TearDown() override { setBundledAssetRootForTesting({}); }

  void writeState(const QByteArray& bytes) { writeFile(appStateFile(), bytes); }
  void writeState(const Json& state) { writeState(QByteArray::fromStdString(dumpCompact(state))); }
  void addAsset(const QString& key, const std::string& text) {
    writeFile(assets.filePath(key), QByteArray::fromStdString(text));
  }
  // The mirror is a second home for the state: two JSON texts under keys of the current profile,
  // stored as given. The preferences go with the support directory, so a test with its own
  // TempSupportDir must create that before calling this.
  void setMirror(const std::string& collections, const std::string& pluginData) {
    Preferences prefs;
    prefs.setString(profilePreferenceKey(kCollectionsPreference), QString::fromStdString(collections));
    prefs.setString(profilePreferenceKey(kPluginDataPreference), QString::fromStdString(pluginData));
    prefs.sync();
  }
  void load() { test::waitForTask(loadWorkspaceState(store)); }
  std::vector<std::string> collectionNames() const {
    std::vector<std::string> names;
    for (const auto& c : store.collections) names.push_back(c->name);
    return names;
  }
  // Looks in the fixture's own directory. A test that opens a further TempSupportDir has to list
  // that one itself, because the state file and its copies are then there.
  QStringList corruptCopies() const {
    return QDir(dir.path()).entryList({QStringLiteral("app_state.json.corrupt-*")}, QDir::Files);
  }
  Json savedState() const { return parseJson(readFile(appStateFile()).toStdString()).value_or(Json()); }

  test::TempSupportDir dir;
  QTemporaryDir assets;
  WorkspaceStore store;
  int notifications = 0;
};

TEST_F(WorkspaceLoad, FirstRunStartsWithADefaultCollection) {
  load();
  // curlImport is added on a first run, so other tests take its absence as proof that the load saw
  // earlier state.
  EXPECT_EQ(store.pluginData.dump(), R"({"curlImport":{"inline":true}})");
  EXPECT_EQ(collectionNames(), std::vector<std::string>{"My Collection"});
  EXPECT_EQ(store.activeCollection, store.collections[0]);
  ASSERT_TRUE(store.activeRequest);
  EXPECT_EQ(store.activeRequest->name, "New Request 1");
  EXPECT_EQ(store.activeRequest, store.collections[0]->requests[0]);
  EXPECT_EQ(notifications, 1);
  EXPECT_FALSE(QFileInfo::exists(appStateFile()));  // nothing repaired or merged: no save yet
}

TEST_F(WorkspaceLoad, FirstRunWithTheCompiledInCollections) {
  setBundledAssetRootForTesting({});
  load();
  ASSERT_FALSE(store.collections.empty());
  EXPECT_EQ(store.collections[0]->name, "Korvane Examples");
  EXPECT_EQ(store.collections[0]->id, "postman-korvane-examples");
  EXPECT_GE(store.collections[0]->folders.size(), 3u);
  EXPECT_EQ(store.activeCollection, store.collections[0]);
  ASSERT_TRUE(store.activeRequest);
  EXPECT_EQ(store.activeRequest->name, "Hello GET");
  EXPECT_EQ(textOf(savedState()["collections"][0], "name"), "Korvane Examples");  // the merge saved
}

TEST_F(WorkspaceLoad, AListInsteadOfAnObjectFallsBackToTheMirror) {
  // The list parses without error; it is the wrong type at the top that counts as damage.
  const QByteArray list = fixture("list_instead_of_object.json");
  writeState(list);
  setMirror(R"([{"id":"m","name":"Mirrored"}])", R"({"theme":"blue"})");
  test::LogCapture log;
  load();
  EXPECT_EQ(collectionNames(), std::vector<std::string>{"Mirrored"});
  EXPECT_EQ(store.pluginData.dump(), R"({"theme":"blue"})");
  // The file now holds the legacy form; the list it held is kept beside it.
  EXPECT_EQ(savedState().dump(), R"({"collections":"[{\"id\":\"m\",\"name\":\"Mirrored\"}]","pluginData":"{\"theme\":\"blue\"}"})");
  ASSERT_EQ(corruptCopies().size(), 1);
  EXPECT_EQ(readFile(dir.file(corruptCopies()[0])), list);
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("WORKSPACE STATE RECOVERED source=preferences ")));
}

TEST_F(WorkspaceLoad, LegacyTextFormLoadsLikeTheListForm) {
  writeState(fixture("legacy_text_form.json"));
  load();
  EXPECT_EQ(collectionNames(), std::vector<std::string>{"Legacy"});
  EXPECT_EQ(store.activeRequest->name, "Old request");
  EXPECT_EQ(store.pluginData.dump(), R"({"theme":"light"})");
  EXPECT_TRUE(corruptCopies().isEmpty());
}

TEST_F(WorkspaceLoad, CollectionIdRepair) {
  struct Case {
    const char* name;
    const char* ids;  // collections' ids as a JSON list
    bool repaired;
  };
  // Ids are compared exactly but judged blank after trimming. So " a " and "a" differ and both
  // stay, while an id of two blanks counts as none. Of two equal ids the first collection keeps
  // its own and the second gets one starting with collection-.
  const Case cases[] = {
      {"a repeated id gets a new one", R"(["a","a"])", true},
      {"a blank id gets a new one", R"(["b","  "])", true},
      {"a trimmed twin keeps both ids", R"([" a ","a"])", false},
      {"distinct ids stay", R"(["a","b"])", false},
  };
  for (const auto& c : cases) {
    test::TempSupportDir caseDir;
    WorkspaceStore caseStore;
    Json collections = Json::array();
    for (const Json& id : Json::parse(c.ids)) collections.push_back(Json{{"id", id}, {"name", "N" + std::to_string(collections.size())}});
    writeFile(appStateFile(), QByteArray::fromStdString(dumpCompact(Json{{"collections", collections}})));
    // Comparing bytes tells a save from no save. A repair must reach the file, or the new id would
    // not outlast the session; a load that repairs nothing must leave the file untouched.
    const QByteArray before = readFile(appStateFile());
    test::waitForTask(loadWorkspaceState(caseStore));
    const Json ids = Json::parse(c.ids);
    EXPECT_EQ(caseStore.collections[0]->id, ids[0].get<std::string>()) << c.name;
    if (c.repaired) {
      EXPECT_EQ(caseStore.collections[1]->id.rfind("collection-", 0), 0u) << c.name;
      EXPECT_NE(readFile(appStateFile()), before) << c.name << ": saved";
    } else {
      EXPECT_EQ(caseStore.collections[1]->id, ids[1].get<std::string>()) << c.name;
      EXPECT_EQ(readFile(appStateFile()), before) << c.name << ": not saved";
    }
  }
}

TEST_F(WorkspaceLoad, LegacySamplesAreRemovedAndTheStateSaved) {
  // The names mark the samples here: the ids x and z are as arbitrary as y, which stays.
  writeState(Json{{"collections", Json::array({Json{{"id", "x"}, {"name", "Cloud API Examples"}},
                                               Json{{"id", "y"}, {"name", "Mine"}},
                                               Json{{"id", "z"}, {"name", "Shop REST API"}}})}});
  load();
  EXPECT_EQ(collectionNames(), std::vector<std::string>{"Mine"});
  EXPECT_EQ(savedState()["collections"].size(), 1u);
}

TEST_F(WorkspaceLoad, BundledCollectionsMergeByKeyOrderAndSkipKnownNamesAndIds) {
  writeState(Json{{"collections", Json::array({Json{{"id", "mine"}, {"name", "Taken Name"}}})}});
  // b is written before a, yet First comes ahead of Second in the result. Going by key makes the
  // order independent of when the files were made.
  addAsset("critical plugins/b.json", postman("b", "Second"));
  addAsset("critical plugins/a.json", postman("a", "First"));
  addAsset("critical plugins/c.json", postman("other-id", "Taken Name"));  // same name as the user's
  addAsset("critical plugins/d.json", postman("a", "Same id as a"));       // same id as one added above
  addAsset("critical plugins/e.json", "[1, 2]");                           // not a map: skipped silently
  addAsset("critical plugins/f.json", "{ cut");                            // logged
  addAsset("critical plugins/g.json", R"({"format":"korvane.appState"})");  // not a collection: logged
  test::LogCapture log;
  load();
  EXPECT_EQ(collectionNames(), (std::vector<std::string>{"Taken Name", "First", "Second"}));
  EXPECT_EQ(store.collections[1]->id, "postman-a");
  // Five of the seven assets are left out, but only f and g are logged, in key order. c and d are
  // plain duplicates, and e parses but holds no object.
  ASSERT_EQ(log.lines.size(), 2);
  EXPECT_EQ(log.lines[0], "Bundled collection unreadable: Exception: The collection file is not valid JSON.");
  EXPECT_EQ(log.lines[1],
            "Bundled collection unreadable: Exception: The file is not a Postman collection (format version 2.0 or 2.1).");
  EXPECT_EQ(savedState()["collections"].size(), 3u);

  // The next load finds them all present and adds nothing.
  WorkspaceStore again;
  test::waitForTask(loadWorkspaceState(again));
  EXPECT_EQ(again.collections.size(), 3u);
}

TEST_F(WorkspaceLoad, BundledAssetKeyFilter) {
  struct Case {
    const char* key;
    bool taken;
  };
  // The key is percent-decoded before it is judged, so critical%20plugins matches. A folder named
  // exactly backup rules the file out, directly below or further down, while backups is an
  // ordinary name. The extension matches in upper case too.
  const Case cases[] = {
      {"critical plugins/collections/a.json", true},
      {"critical plugins/A.JSON", true},
      {"critical%20plugins/a.json", true},
      {"critical plugins/backup/a.json", false},
      {"critical plugins/x/backup/a.json", false},
      {"critical plugins/backups/a.json", true},
      {"critical plugins/a.js", false},
      {"other/a.json", false},
      {"critical plugins/a+b.json", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isBundledCollectionAsset(QString::fromUtf8(c.key)), c.taken) << c.key;
  // %zz is no valid escape, and the filter throws instead of answering false. Whoever lists assets
  // with it has to expect that.
  EXPECT_THROW(isBundledCollectionAsset(QStringLiteral("critical plugins/%zz.json")), AppException);
}

TEST_F(WorkspaceLoad, AssetListingFailuresAreLogged) {
  addAsset("critical plugins/backup/a.json", postman("a", "Backup"));
  addAsset("critical plugins/%41.json", postman("p", "Percent"));  // decodes to "A.json": taken
  EXPECT_EQ(readBundledCollectionSources(store).size(), 1u);

  addAsset("critical plugins/bad%zz.json", postman("z", "Z"));
  test::LogCapture log;
  // One key that cannot be decoded spoils the whole listing: the result is empty, although the %41
  // asset gave one source just before.
  EXPECT_TRUE(readBundledCollectionSources(store).empty());
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("Bundled collection asset manifest unavailable: Exception: ")));
}

TEST_F(WorkspaceLoad, SavedActiveRequestInTheTreeOrDetached) {
  const Json tree = Json::array({Json{{"id", "c1"}, {"name", "One"}, {"requests", Json::array({Json{{"id", "r1"}, {"name", "Tree"}}})}},
                                 Json{{"id", "5"}, {"name", "Numbered"}}});
  // Only the saved id can lead to Numbered, as falling back to the first collection would give
  // One.
  writeState(Json{{"collections", tree},
                  {"activeCollectionId", 5},
                  {"activeRequest", {{"id", "r1"}, {"name", "Edited"}, {"method", "PUT"}, {"url", "u"}, {"headers", {{"H", "v"}}}, {"body", "b"}}}});
  load();
  EXPECT_EQ(store.activeCollection->name, "Numbered");  // a numeric id matches its text form
  RequestPtr inTree = findRequestById(store, "r1");
  // The saved fields are written into the tree's own record, which turns Tree into Edited. With a
  // separate object the collection would keep the old name and later edits would miss it.
  EXPECT_EQ(store.activeRequest, inTree);
  EXPECT_EQ(requestToJson(*inTree).dump(),
            R"({"id":"r1","name":"Edited","method":"PUT","url":"u","headers":{"H":"v"},"body":"b"})");

  WorkspaceStore detached;
  // elsewhere matches nothing in the tree, so the request stays active as a record of its own.
  // With no activeCollectionId given, the first collection, c1, is chosen.
  writeState(Json{{"collections", tree}, {"activeRequest", {{"id", "elsewhere"}, {"name", "Loose"}}}});
  test::waitForTask(loadWorkspaceState(detached));
  EXPECT_EQ(detached.activeCollection->id, "c1");
  EXPECT_EQ(detached.activeRequest->name, "Loose");
  EXPECT_EQ(findRequestById(detached, "elsewhere"), nullptr);
}

TEST_F(WorkspaceLoad, ReservedPluginDataIsDropped) {
  // openAiApiKey and uiTargetRegistry are reserved names, so they must not enter the store even
  // when a saved file carries them.
  writeState(Json{{"pluginData", {{"openAiApiKey", "sk-secret"}, {"uiTargetRegistry", {{"a", 1}}}, {"keep", 1}}}});
  load();
  EXPECT_EQ(store.pluginData.dump(), R"({"keep":1})");  // plugin data present: not a first run
}

TEST_F(WorkspaceLoad, OneBadCollectionKeepsTheOthersAndACopy) {
  const QByteArray original = fixture("one_bad_collection.json");
  writeState(original);
  test::LogCapture log;
  load();
  // Entries that cannot be read are dropped and the rest kept, and the saved selection, good-2
  // with g2, still resolves among them. The copy matters because a later save writes the file
  // without the dropped entries.
  EXPECT_EQ(collectionNames(), (std::vector<std::string>{"Good One", "Good Two"}));
  EXPECT_EQ(store.activeCollection->id, "good-2");
  EXPECT_EQ(store.activeRequest->id, "g2");
  EXPECT_EQ(store.pluginData.dump(), R"({"theme":"dark"})");
  ASSERT_EQ(corruptCopies().size(), 1);
  EXPECT_EQ(readFile(dir.file(corruptCopies()[0])), original);
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("WORKSPACE STATE RECOVERED source=file skippedCollections=2 ")));
  EXPECT_TRUE(log.lines[0].contains(QStringLiteral("copy=") + dir.file(corruptCopies()[0])));

  // A save after the load replaces the file but not the copy.
  test::waitForTask(saveNow(store));
  EXPECT_EQ(readFile(dir.file(corruptCopies()[0])), original);
}

TEST_F(WorkspaceLoad, TruncatedFileUsesTheMirrorWhenThereIsOne) {
  writeState(fixture("truncated.json"));
  // With a mirror the file's collections are not salvaged: Kept, which the next test gets from the
  // same fixture, does not appear here.
  setMirror(R"([{"id":"m","name":"From mirror"}])", "{}");
  load();
  EXPECT_EQ(collectionNames(), std::vector<std::string>{"From mirror"});
  EXPECT_EQ(corruptCopies().size(), 1);
}

TEST_F(WorkspaceLoad, TruncatedFileWithoutAMirrorKeepsItsCompleteCollections) {
  const QByteArray truncated = fixture("truncated.json");
  writeState(truncated);
  test::LogCapture log;
  load();
  EXPECT_EQ(collectionNames(), std::vector<std::string>{"Kept"});
  EXPECT_EQ(store.activeRequest->id, "k1");
  EXPECT_FALSE(store.pluginData.contains("curlImport"));  // not a first run
  ASSERT_EQ(corruptCopies().size(), 1);
  EXPECT_EQ(readFile(dir.file(corruptCopies()[0])), truncated);
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("WORKSPACE STATE RECOVERED source=salvaged file ")));
}

TEST_F(WorkspaceLoad, UnreadablePluginDataOrActiveRequestIsReportedNotFatal) {
  writeState(fixture("plugin_data_unreadable.json"));
  test::LogCapture log;
  load();
  // A bad field costs only itself: plugin data becomes an empty object, without the first-run
  // curlImport, and collection C still loads.
  EXPECT_EQ(store.pluginData.dump(), "{}");
  EXPECT_EQ(collectionNames(), std::vector<std::string>{"C"});
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains(QStringLiteral("pluginData=unreadable")));

  WorkspaceStore second;
  writeState(fixture("active_request_unreadable.json"));
  test::waitForTask(loadWorkspaceState(second));
  EXPECT_EQ(second.activeRequest->name, "R");  // the first request of the active collection
  EXPECT_TRUE(log.lines.last().contains(QStringLiteral("activeRequest=unreadable")));
  // The two fixtures have different bytes, so each gets a copy; equal contents would share one.
  EXPECT_EQ(corruptCopies().size(), 2);
}

TEST_F(WorkspaceLoad, ATwentyMegabyteStateFileLoadsWhole) {
  Json requests = Json::array();
  // 200 KiB for each of 100 requests makes 20,480,000 bytes of body text, just past the 20,000,000
  // asserted below.
  const std::string body(200 * 1024, 'x');
  for (int i = 0; i < 100; ++i)
    requests.push_back(Json{{"id", "r" + std::to_string(i)}, {"name", "Big " + std::to_string(i)}, {"body", body}});
  writeState(Json{{"collections", Json::array({Json{{"id", "big"}, {"name", "Big"}, {"requests", requests}}})}});
  ASSERT_GT(QFileInfo(appStateFile()).size(), 20 * 1000 * 1000);
  test::LogCapture log;
  load();
  ASSERT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.collections[0]->requests.size(), 100u);
  EXPECT_EQ(store.collections[0]->requests[99]->body.size(), body.size());
  EXPECT_TRUE(log.lines.isEmpty());
}

// The collections' JSON as read serves the first look at them, but only while it is exactly what the
// records would give; whatever it was, the look sees the records as they are, and a second look makes
// its own.
TEST_F(WorkspaceLoad, TheCollectionsAsReadServeTheFirstLookOnlyWhileTheyMatch) {
  const Json saved = Json::array(
      {Json{{"id", "c1"},
            {"name", "One"},
            {"requests", Json::array({Json{{"id", "r1"}, {"name", "Ping"}, {"method", "GET"}, {"url", "https://a.test"},
                                           {"headers", {{"Accept", "text/plain"}}}, {"body", "hello"}}})},
            {"folders", Json::array({Json{{"id", "f1"}, {"name", "Inner"}, {"folders", Json::array()},
                                          {"requests", Json::array()}}})}}});
  Json missingMethod = saved;
  missingMethod[0]["requests"][0].erase("method");
  Json repeatedIds = saved;
  // Holding the same collection twice gives two with the id c1, which forces the load to repair
  // one.
  repeatedIds.push_back(saved[0]);
  struct Case {
    const char* name;
    Json collections;
    bool kept;                                  // the read JSON stays for the first look
    std::function<void(WorkspaceStore&)> edit;  // what happens between the load and the look
  };
  // kept is checked before edit runs. The id repair drops the read JSON within the load; a missing
  // method or a later rename leaves it there, and then the look itself must notice any difference
  // from the records.
  const Case cases[] = {
      {"as saved", saved, true, nullptr},
      {"changed after the load", saved, true, [](WorkspaceStore& s) { s.collections[0]->requests[0]->name = "Renamed"; }},
      {"a request without its method", missingMethod, true, nullptr},
      {"ids repaired", repeatedIds, false, nullptr},
  };
  for (const Case& c : cases) {
    test::TempSupportDir caseDir;
    WorkspaceStore caseStore;
    writeFile(appStateFile(), QByteArray::fromStdString(dumpCompact(Json{{"collections", c.collections}})));
    test::waitForTask(loadWorkspaceState(caseStore));
    EXPECT_EQ(!caseStore.collectionsAsLoaded.is_null(), c.kept) << c.name;
    if (c.edit) c.edit(caseStore);
    // Taking empties collectionsAsLoaded whatever was found, so old JSON cannot answer the second
    // look, which is built from the records.
    EXPECT_EQ(takeCollectionsJson(caseStore), collectionsToJson(caseStore.collections)) << c.name;
    EXPECT_TRUE(caseStore.collectionsAsLoaded.is_null()) << c.name;
    EXPECT_EQ(takeCollectionsJson(caseStore), collectionsToJson(caseStore.collections)) << c.name;
  }
}

TEST_F(WorkspaceLoad, NestingTooDeepToCopyIsTreatedAsDamage) {
  // 50,000 folder levels (700 KB) used to overflow the stack while the value was copied.
  const QByteArray deep = deeplyNestedState(50000);

  // With a mirror: the mirror is read and the file kept aside.
  writeState(deep);
  setMirror(R"([{"id":"m","name":"Mirrored"}])", R"({"theme":"blue"})");
  test::LogCapture log;
  load();
  EXPECT_EQ(collectionNames(), std::vector<std::string>{"Mirrored"});
  ASSERT_EQ(corruptCopies().size(), 1);
  EXPECT_EQ(readFile(dir.file(corruptCopies()[0])), deep);
  ASSERT_FALSE(log.lines.isEmpty());
  EXPECT_TRUE(log.lines[0].contains(QString::fromLatin1(kStateFileTooDeep).arg(kMaxJsonNesting)));

  // Without one: the complete collection before the deep one is salvaged.
  test::TempSupportDir bare;
  WorkspaceStore salvaged;
  writeFile(appStateFile(), deep);
  test::waitForTask(loadWorkspaceState(salvaged));
  ASSERT_EQ(salvaged.collections.size(), 1u);
  EXPECT_EQ(salvaged.collections[0]->name, "Kept");

  // A mirror text nested as deep reads as unreadable collections, not a crash.
  test::TempSupportDir mirrorOnly;
  WorkspaceStore fromMirror;
  Preferences prefs;
  // Cuts the list out of the object: the first bracket is at index 15, after {"collections":, and
  // the length leaves off the last brace. The preference holds a bare list, so the nesting is what
  // fails here, not the type at the top.
  prefs.setString(profilePreferenceKey(kCollectionsPreference),
                  QString::fromUtf8(deep.mid(deep.indexOf('['), deep.size() - deep.indexOf('[') - 1)));
  prefs.sync();
  test::waitForTask(loadWorkspaceState(fromMirror));
  EXPECT_EQ(fromMirror.collections.size(), 1u);  // the default collection
  EXPECT_TRUE(log.lines.last().contains(QStringLiteral("collections=unreadable")));
}

TEST_F(WorkspaceLoad, ModerateNestingLoadsWhole) {
  writeState(deeplyNestedState(2000));
  test::LogCapture log;
  load();
  ASSERT_EQ(store.collections.size(), 2u);
  int levels = 0;
  // Follows the first subfolder down in a loop, so the check itself needs no recursion. The
  // collection's own list holds level 1, and the innermost folder's empty list ends the walk at
  // 2,000.
  for (const FolderRecord* f = store.collections[1]->folders.empty() ? nullptr : store.collections[1]->folders[0].get();
       f; f = f->folders.empty() ? nullptr : f->folders[0].get())
    ++levels;
  EXPECT_EQ(levels, 2000);
  EXPECT_TRUE(log.lines.isEmpty());
  EXPECT_TRUE(corruptCopies().isEmpty());
}

TEST_F(WorkspaceLoad, MisTypedTopLevelFieldsAreDamageAndTheMirrorWins) {
  struct Case {
    const char* fixture;
    const char* field;
  };
  // These files parse, but the named field has the wrong type. That sends the load to the mirror
  // for both fields, even when the other is readable: plugin_data_not_a_map.json gives Mirrored
  // here, and From file only without a mirror.
  const Case cases[] = {
      {"wrong_typed_fields.json", "collections"},
      {"collections_not_a_list.json", "collections"},
      {"plugin_data_not_a_map.json", "pluginData"},
  };
  const std::string mirroredCollections = R"([{"id":"m","name":"Mirrored"}])";
  for (const auto& c : cases) {
    test::TempSupportDir caseDir;
    WorkspaceStore caseStore;
    const QByteArray bytes = fixture(c.fixture);
    writeFile(appStateFile(), bytes);
    setMirror(mirroredCollections, R"({"theme":"blue"})");
    test::LogCapture log;
    test::waitForTask(loadWorkspaceState(caseStore));
    ASSERT_EQ(caseStore.collections.size(), 1u) << c.fixture;
    EXPECT_EQ(caseStore.collections[0]->name, "Mirrored") << c.fixture;
    EXPECT_EQ(caseStore.pluginData.dump(), R"({"theme":"blue"})") << c.fixture;
    const QStringList copies = QDir(caseDir.path()).entryList({QStringLiteral("app_state.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << c.fixture;
    EXPECT_EQ(readFile(caseDir.file(copies[0])), bytes) << c.fixture;
    ASSERT_FALSE(log.lines.isEmpty()) << c.fixture;
    EXPECT_TRUE(log.lines[0].contains(QString::fromLatin1(kStateFieldMisTyped).arg(QString::fromLatin1(c.field))))
        << log.lines[0].toStdString();

    // The next save keeps the mirror's good data.
    test::waitForTask(saveNow(caseStore));
    Preferences prefs;
    // A save writes the mirror as well as the file. Should the preference be missing, the text
    // null parses to a null value and the ASSERT reports it, where empty text would make parse
    // throw.
    const Json saved = Json::parse(prefs.getString(profilePreferenceKey(kCollectionsPreference)).value_or("null").toStdString());
    ASSERT_TRUE(saved.is_array()) << c.fixture;
    EXPECT_EQ(textOf(saved[0], "name"), "Mirrored") << c.fixture;
  }

  // Without a mirror the readable fields of the file still load.
  test::TempSupportDir bare;
  WorkspaceStore alone;
  writeFile(appStateFile(), fixture("plugin_data_not_a_map.json"));
  test::waitForTask(loadWorkspaceState(alone));
  ASSERT_EQ(alone.collections.size(), 1u);
  EXPECT_EQ(alone.collections[0]->name, "From file");
  EXPECT_EQ(alone.pluginData.dump(), "{}");
}

TEST_F(WorkspaceLoad, ADamagedContentIsKeptOnce) {
  writeState(fixture("truncated.json"));
  // Each round stands for an app start. The damaged bytes must end up in one copy, not in one for
  // each start.
  for (int start = 0; start < 3; ++start) {
    WorkspaceStore again;
    test::waitForTask(loadWorkspaceState(again));
  }
  EXPECT_EQ(corruptCopies().size(), 1);

  // Another damaged content gets its own copy, and the log names the copy that holds the content.
  writeState(fixture("list_instead_of_object.json"));
  WorkspaceStore other;
  test::waitForTask(loadWorkspaceState(other));
  ASSERT_EQ(corruptCopies().size(), 2);
  // The first damage returns after a different one and still adds no copy, so a match with the
  // latest copy alone would not be enough.
  writeState(fixture("truncated.json"));
  test::LogCapture log;
  WorkspaceStore last;
  test::waitForTask(loadWorkspaceState(last));
  EXPECT_EQ(corruptCopies().size(), 2);
  ASSERT_EQ(log.lines.size(), 1);
  bool named = false;
  // Two copies exist and their names do not tell which is which, so one counts only if the log
  // names it and its bytes equal the damaged content.
  for (const QString& copy : corruptCopies())
    named = named || (log.lines[0].contains(QStringLiteral("copy=") + dir.file(copy)) &&
                      readFile(dir.file(copy)) == fixture("truncated.json"));
  EXPECT_TRUE(named) << log.lines[0].toStdString();
}

TEST_F(WorkspaceLoad, TheMergeSaveCarriesTheSavedSelection) {
  // c2 and r2 come second, so a save made before the selection was restored could not write them
  // by falling back to the first entries, and the user's choice would be lost. The bundled asset
  // is what forces a save during the load.
  writeState(Json{{"collections", Json::array({Json{{"id", "c1"}, {"name", "One"}, {"requests", Json::array({Json{{"id", "r1"}}})}},
                                               Json{{"id", "c2"}, {"name", "Two"}, {"requests", Json::array({Json{{"id", "r2"}}})}}})},
                  {"activeCollectionId", "c2"},
                  {"activeRequest", {{"id", "r2"}, {"name", "Edited"}}}});
  addAsset("critical plugins/a.json", postman("a", "Bundled"));
  load();
  const Json saved = savedState();
  EXPECT_EQ(saved["collections"].size(), 3u);  // the merge saved
  EXPECT_EQ(saved["activeCollectionId"], "c2");
  EXPECT_EQ(textOf(saved["activeRequest"], "id"), "r2");
  EXPECT_EQ(textOf(saved["activeRequest"], "name"), "Edited");
  EXPECT_EQ(store.activeRequest, findRequestById(store, "r2"));
}

}  // namespace
}  // namespace korvane
