// Plugin records, the plugin store with its preference mirror, the host's start and disposal, and
// command registration, with real plugin sources run in the real engine.
#include "core/clock.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "plugins/app_definition.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// Runs PluginHost against a temporary support directory and reads back its list, registry,
// definition, files and log. A test that starts the host first puts any plugin records into
// plugins.json or the preference mirror, because the start is when they are read, and then calls
// startOutcome, which turns the task into one comparable text. Sources come mostly from
// pluginSource, whose transforms leave a trail in the title, so the definition shows which plugins
// took part and in what order. Some tests skip the start and call registration, saving or disposal
// directly.
Json manifestJson(const std::string& id, const std::string& name, long long priority = 100) {
  return Json{{"id", id}, {"name", name}, {"version", "1.0.0"}, {"priority", priority}, {"permissions", Json::array()}};
}

Json storedPlugin(const std::string& id, const std::string& mainJs, bool enabled = true) {
  return Json{{"manifest", manifestJson(id, id)}, {"mainJs", mainJs}, {"enabled", enabled}};
}

// A plugin exporting the given command names and a transform that appends "|<tag>" to the title.
std::string pluginSource(const std::vector<std::string>& commands, const std::string& tag) {
  std::string source = "module.exports = {\n  commands: {\n";
  // Names go in as quoted literals, so ids with spaces or a slash are still valid member names and
  // reach the host's rule instead of failing as a syntax error.
  for (const auto& c : commands) source += "    " + jsonStringLiteral(c) + ": function (ctx) { return null; },\n";
  source += "  },\n  transformApp: function (app, api) { app.title = app.title + " + jsonStringLiteral("|" + tag) +
            "; return app; }\n};\n";
  return source;
}

QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
  return QString::fromUtf8(file.readAll());
}

// A failed ASSERT returns from the function it stands in, which must therefore be void; the
// calling test goes on and is marked as failed.
void writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QString preferenceText() {
  Preferences preferences;
  return preferences.getString(profilePreferenceKey(QStringLiteral("plugins"))).value_or(QStringLiteral("<none>"));
}

void setPreference(const QString& text) {
  Preferences preferences;
  preferences.setString(profilePreferenceKey(QStringLiteral("plugins")), text);
  preferences.sync();
}

QStringList corruptCopies(const test::TempSupportDir& dir) {
  return QDir(dir.path()).entryList({QStringLiteral("plugins.json.corrupt-*")}, QDir::Files);
}

// Only AppException becomes a text, with "!" in front so that a failure cannot be mistaken for
// "ok"; other exceptions go on to the test.
std::string startOutcome(PluginHost& host) {
  try {
    test::awaitTask(host.initPluginRuntime());
    return "ok";
  } catch (const AppException& e) {
    return "!" + e.sentence();
  }
}

std::vector<std::string> ids(const std::vector<InstalledPluginPtr>& plugins) {
  std::vector<std::string> out;
  for (const auto& p : plugins) out.push_back(p->manifest.id);
  return out;
}

// The directory is declared before the store, so it exists first and is removed last. Tests create
// the host themselves, after the stored files are in place.
class HostFixture : public ::testing::Test {
 protected:
  test::TempSupportDir dir;
  WorkspaceStore store;
  QString storeFile() const { return dir.file(QStringLiteral("plugins.json")); }
  void storeList(const Json& list) { writeText(storeFile(), QByteArray::fromStdString(dumpCompact(list))); }
};

}  // namespace

TEST(PluginRecords, ManifestsReadStrictlyWithDefaults) {
  // Stops the clock at a known moment, because a manifest without an id takes the current
  // milliseconds as its id; this number is expected again below as text.
  setClockForTesting([] { return TimePoint(std::chrono::milliseconds(1767225600123)); });
  struct Case {
    const char* name;
    Json manifest;
    std::string expected;  // "" for a successful read
  };
  // Missing and null members take defaults, but a member of the wrong kind is an error and not a
  // default: 5 is a priority, 2.5 and "5" are not, and one number among the permissions refuses
  // the manifest.
  const Case cases[] = {
      {"empty object takes every default", Json::object(), ""},
      {"null values take defaults", Json{{"id", nullptr}, {"priority", nullptr}}, ""},
      {"integer priority", Json{{"priority", 5}}, ""},
      {"fractional priority", Json{{"priority", 2.5}}, wrongManifestFieldText("priority")},
      {"text priority", Json{{"priority", "5"}}, wrongManifestFieldText("priority")},
      {"numeric id", Json{{"id", 5}}, wrongManifestFieldText("id")},
      {"non-text permission", Json{{"permissions", Json::array({"a", 1})}}, wrongManifestFieldText("permissions")},
  };
  for (const auto& c : cases) {
    std::string outcome;
    try {
      manifestFromJson(c.manifest);
    } catch (const AppException& e) {
      outcome = e.sentence();
    }
    EXPECT_EQ(outcome, c.expected) << c.name;
  }
  const PluginManifest defaults = manifestFromJson(Json::object());
  EXPECT_EQ(defaults.id, "1767225600123");
  EXPECT_EQ(defaults.name, "Plugin");
  EXPECT_EQ(defaults.version, "1.0.0");
  EXPECT_EQ(defaults.priority, 100);
  EXPECT_TRUE(defaults.permissions.empty());
  EXPECT_EQ(manifestFromJson(Json{{"priority", 5}}).priority, 5);
  // Ends the fixed clock, so that the tests that follow do not run at a standing time.
  setClockForTesting({});

  const InstalledPlugin bare = installedPluginFromJson(Json{{"manifest", Json{{"id", "x"}}}});
  EXPECT_TRUE(bare.enabled);
  EXPECT_EQ(bare.mainJs, "");
  EXPECT_THROW(installedPluginFromJson(Json{{"manifest", 3}}), AppException);
  EXPECT_THROW(installedPluginFromJson(Json{{"manifest", Json::object()}, {"enabled", "yes"}}), AppException);
  // Compared as text, so the order of the members counts, and defaults taken while reading are
  // written out: enabled and mainJs appear though the input had neither.
  EXPECT_EQ(dumpCompact(installedPluginToJson(bare)),
            "{\"manifest\":{\"id\":\"x\",\"name\":\"Plugin\",\"version\":\"1.0.0\",\"priority\":100,\"permissions\":[]},"
            "\"mainJs\":\"\",\"enabled\":true}");
}

TEST(PluginRecords, PluginOrder) {
  auto make = [](const std::string& name, long long priority, bool enabled) {
    auto p = std::make_shared<InstalledPlugin>();
    p->manifest.id = name;
    p->manifest.name = name;
    p->manifest.priority = priority;
    p->enabled = enabled;
    return p;
  };
  // Enabled plugins come first whatever their priority, then lower numbers before higher:
  // off-first has priority 1 yet follows b with 500, and off-late with 900 ends the list.
  const auto sorted = sortPlugins({make("off-first", 1, false), make("b", 500, true), make("A", 100, true),
                                   make("a2", 100, true), make("off-late", 900, false)});
  EXPECT_EQ(ids(sorted), (std::vector<std::string>{"A", "a2", "b", "off-first", "off-late"}));
}

TEST_F(HostFixture, FirstRunStartsEmptyWithTheDefaultDefinition) {
  PluginHost host(store);
  EXPECT_EQ(startOutcome(host), "ok");
  EXPECT_TRUE(host.installedPlugins().empty());
  EXPECT_EQ(host.appDefinition(), defaultAppDefinition());
  EXPECT_FALSE(QFile::exists(storeFile()));
}

TEST_F(HostFixture, StoreFallsBackToThePreferenceMirror) {
  // This text is also the expected file content, so what is written back must be the same
  // characters and not merely an equal list.
  const QString mirror = QString::fromStdString(dumpCompact(Json::array({storedPlugin("mirrored", "")})));
  struct Case {
    const char* name;
    std::optional<QByteArray> file;
    std::vector<std::string> expectedIds;
    QString expectedFile;
    bool expectUnreadableLine;
    bool expectCopy;
  };
  // An empty list is a valid store and wins over the mirror. An object is readable JSON but no
  // list, so it is treated like broken text: the mirror replaces it, one copy is kept and a line
  // is logged. A missing file leaves nothing to copy or to log.
  const Case cases[] = {
      {"empty array: the mirror is not read", QByteArray("[]"), {}, QStringLiteral("[]"), false, false},
      {"object instead of array: mirror used and written back", QByteArray("{}"), {"mirrored"}, mirror, true, true},
      {"no file: the mirror creates it", std::nullopt, {"mirrored"}, mirror, false, false},
      {"not JSON: mirror used, unreadable text kept", QByteArray("[{\"manifest\":"), {"mirrored"}, mirror, true, true},
  };
  for (const auto& c : cases) {
    test::TempSupportDir caseDir;
    WorkspaceStore caseStore;
    setPreference(mirror);
    const QString file = caseDir.file(QStringLiteral("plugins.json"));
    if (c.file) writeText(file, *c.file);
    test::LogCapture log;
    PluginHost host(caseStore);
    EXPECT_EQ(startOutcome(host), "ok") << c.name;
    EXPECT_EQ(ids(host.installedPlugins()), c.expectedIds) << c.name;
    EXPECT_EQ(readText(file), c.expectedFile) << c.name;
    EXPECT_EQ(log.contains(QStringLiteral("Plugin store unreadable: ") + file + QStringLiteral(": ")),
              c.expectUnreadableLine)
        << c.name;
    EXPECT_EQ(corruptCopies(caseDir).size(), c.expectCopy ? 1 : 0) << c.name;
  }
}

TEST_F(HostFixture, CorruptFileWithoutMirrorIsKeptBeforeAnythingReplacesIt) {
  // Cut off before the closing brace and bracket, so the text cannot be parsed although the
  // plugin's id is readable in it.
  const QByteArray corrupt = "[{\"manifest\": {\"id\": \"users-own\"}, \"mainJs\": \"module.exports = {}\"";
  writeText(storeFile(), corrupt);
  PluginHost host(store);
  EXPECT_EQ(startOutcome(host), "ok");
  EXPECT_TRUE(host.installedPlugins().empty());
  // A later save (the built-in sync's) replaces plugins.json; the user's text survives beside it.
  test::awaitTask(host.savePlugins());
  EXPECT_EQ(readText(storeFile()), QStringLiteral("[]"));
  const QStringList copies = corruptCopies(dir);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readText(dir.file(copies.first())).toUtf8(), corrupt);
  // The copy holds the user's plugins too, so group and others must not be able to read it, the
  // same as for plugins.json.
  EXPECT_EQ(QFile::permissions(dir.file(copies.first())) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(HostFixture, OneBadStoredEntryIsSkippedAndLogged) {
  storeList(Json::array({storedPlugin("first", pluginSource({"first.run"}, "first")),
                         Json{{"manifest", 7}, {"mainJs", ""}},
                         storedPlugin("third", pluginSource({"third.run"}, "third"))}));
  test::LogCapture log;
  PluginHost host(store);
  EXPECT_EQ(startOutcome(host), "ok");
  EXPECT_EQ(ids(host.installedPlugins()), (std::vector<std::string>{"first", "third"}));
  EXPECT_TRUE(log.contains(QStringLiteral("Skipping unreadable stored plugin #2: Exception: ") +
                           QString::fromStdString(wrongPluginFieldText("manifest"))));
  EXPECT_EQ(host.commandRegistry().size(), 2u);
  // The whole file is kept as one copy even though only one entry was skipped, since a later save
  // would write the list without that entry.
  EXPECT_EQ(corruptCopies(dir).size(), 1);
}

TEST_F(HostFixture, StoredListThatIsNoArrayFailsTheStart) {
  // With no plugins.json the preference is read, and an object there fails the start; the same
  // kind of value in the file is set aside instead.
  setPreference(QStringLiteral("{\"not\": \"a list\"}"));
  PluginHost host(store);
  EXPECT_EQ(startOutcome(host), std::string("!") + kStoredListNotArray);
}

TEST_F(HostFixture, StartRegistersEveryPluginAndRebuildsWithTheEnabledOnes) {
  storeList(Json::array({storedPlugin("p1", pluginSource({"shared.cmd", "p1.only"}, "p1")),
                         storedPlugin("p2", pluginSource({"p2.only"}, "p2"), false),
                         storedPlugin("p3", pluginSource({"shared.cmd"}, "p3"))}));
  PluginHost host(store);
  QSignalSpy published(&host, &PluginHost::pluginListChanged);
  EXPECT_EQ(startOutcome(host), "ok");
  const auto& registry = host.commandRegistry();
  ASSERT_EQ(registry.size(), 3u);
  EXPECT_EQ(registry.at("p2.only").pluginId, "p2");      // disabled plugins' commands are registered
  EXPECT_EQ(registry.at("shared.cmd").pluginId, "p3");   // the later stored plugin owns a shared id
  // p2 is missing from the trail: its commands are registered while it is disabled, but its
  // transform does not run.
  EXPECT_EQ(textOf(host.appDefinition(), "title"), textOf(defaultAppDefinition(), "title") + "|p1|p3");
  EXPECT_EQ(published.count(), 1);
  EXPECT_EQ(ids(host.sortedPlugins()), (std::vector<std::string>{"p1", "p3", "p2"}));
}

TEST_F(HostFixture, CommandIdsAreTrimmedAndFilteredThroughTheRule) {
  PluginHost host(store);
  auto plugin = std::make_shared<InstalledPlugin>();
  plugin->manifest.id = "rules";
  // 120 characters are allowed and 121 are not; " padded " is trimmed first and passes, while
  // inner spaces, a slash and a name of blanks only are refused.
  plugin->mainJs = pluginSource({"dotted.id", " padded ", "inner space", std::string(120, 'c'), std::string(121, 'd'),
                                 "slash/id", "   "},
                                "x");
  test::LogCapture log;
  test::awaitTask(host.registerPluginCommands(plugin));
  std::vector<std::string> registered;
  for (const auto& [id, entry] : host.commandRegistry()) registered.push_back(id);
  EXPECT_EQ(registered, (std::vector<std::string>{std::string(120, 'c'), "dotted.id", "padded"}));
  EXPECT_TRUE(log.contains(QStringLiteral("Skipping unsafe plugin command id: inner space")));
  EXPECT_TRUE(log.contains(QStringLiteral("Skipping unsafe plugin command id: slash/id")));

  // Registration never removes: a source that dropped a command leaves it registered.
  plugin->mainJs = pluginSource({"dotted.id"}, "x");
  test::awaitTask(host.registerPluginCommands(plugin));
  EXPECT_EQ(host.commandRegistry().count("padded"), 1u);
}

TEST_F(HostFixture, BadPluginsCostOnlyThemselves) {
  std::string huge = pluginSource({"huge.run"}, "huge") + "/*" + std::string(5 * 1024 * 1024, 'x') + "*/";
  // The first source sets its commands before it throws, and still none of them is registered. The
  // huge one carries a comment of 5 MiB and must register all the same.
  storeList(Json::array({storedPlugin("throws", "exports.commands = {a: 1};\nthrow new Error('load refused');"),
                         storedPlugin("  padded.id  ", pluginSource({"padded.run"}, "padded")),
                         storedPlugin("huge", huge)}));
  test::LogCapture log;
  PluginHost host(store);
  EXPECT_EQ(startOutcome(host), "ok");
  EXPECT_TRUE(log.contains(QStringLiteral("Command registration failed: Exception: ERROR: Error: load refused")));
  EXPECT_EQ(host.commandRegistry().count("a"), 0u);
  // One form of the id everywhere: the record, the registry and lookups.
  EXPECT_EQ(host.installedPlugins()[1]->manifest.id, "padded.id");
  EXPECT_EQ(host.commandRegistry().at("padded.run").pluginId, "padded.id");
  EXPECT_EQ(host.findPlugin(" padded.id "), host.installedPlugins()[1]);
  EXPECT_EQ(host.commandRegistry().at("huge.run").pluginId, "huge");
}

TEST_F(HostFixture, SavesRunInOrderAndMirrorTheFile) {
  PluginHost host(store);
  auto add = [&](const std::string& id) {
    auto p = std::make_shared<InstalledPlugin>();
    p->manifest.id = id;
    p->manifest.name = id;
    host.installedPlugins().push_back(p);
  };
  add("one");
  auto first = host.savePlugins();
  add("two");
  // Started while the first save may still be running. The first list has one plugin and the
  // second two, so if the writes changed places the file would end without "two".
  auto second = host.savePlugins();
  test::awaitTask(std::move(first));
  test::awaitTask(std::move(second));
  const QString text = readText(storeFile());
  EXPECT_EQ(text, host.encodeInstalledPlugins());
  EXPECT_TRUE(text.contains(QStringLiteral("\"two\"")));
  EXPECT_EQ(preferenceText(), text);
  EXPECT_EQ(QFile::permissions(storeFile()) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(HostFixture, DisposalIsFinalAndSafeTwice) {
  PluginHost host(store);
  QSignalSpy published(&host, &PluginHost::pluginListChanged);
  host.disposePluginHost();
  host.disposePluginHost();
  EXPECT_TRUE(host.isDisposed());
  // After disposal these calls are ignored without an error: no signal is sent, and the rebuild
  // below still finishes its task but leaves the definition alone.
  host.publishPluginList();
  EXPECT_EQ(published.count(), 0);
  const Json before = host.appDefinition();
  test::awaitTask(host.rebuildAppDefinition());
  EXPECT_EQ(host.appDefinition(), before);
}
