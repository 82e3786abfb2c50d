// The OpenAI key in the Secret Service through QtKeychain (against the keyring daemon the test run
// starts on a private D-Bus session; skipped where there is none), its failure texts with a store that
// always fails, and the places the key must never reach: the saved state and its exports, the
// preference mirror, plugins and their saved store, error texts and the debug log.
#include "ai/audio_transcription.h"
#include "ai/openai_key.h"
#include "ai/openai_responses_client.h"

#include "bridges/platform_facilities_qt.h"
#include "commands/fake_studio.h"
#include "commands/host_command_context.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/redaction.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"
#include "support/fake_openai_server.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "workspace/app_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QFile>
#include <QUuid>

#include <cstdio>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr const char* kKeyEntry = "openAiApiKey";
constexpr const char* kSecret = "sk-test-never-leaks-7f3c9a";

bool hasKeyring() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

// The key operations on a keyring service of the test's own, so no entry of the user's is touched.
class KeyringScope {
 public:
  KeyringScope()
      : store_(std::make_shared<KeychainSecureStore>("KorvaneTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces))) {
    setOpenAiKeyStore(store_);
  }
  ~KeyringScope() {
    waitForTask(store_->remove(QString::fromLatin1(kOpenAiKeyName)));
    setOpenAiKeyStore(nullptr);
  }
  KeychainSecureStore& store() { return *store_; }

 private:
  std::shared_ptr<KeychainSecureStore> store_;
};

class FailingSecureStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override {
    throw AppException("The keyring is locked.");
    co_return std::nullopt;
  }
  QCoro::Task<> write(QString, QString) override {
    throw AppException("The keyring refused the write.");
    co_return;
  }
  QCoro::Task<> remove(QString) override {
    throw AppException("The keyring refused the delete.");
    co_return;
  }
};

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(OpenAiKey, StoredReadResolvedAndDeletedThroughTheKeyring) {
  if (!hasKeyring()) GTEST_SKIP() << "no D-Bus session with a keyring";
  TempSupportDir support;
  KeyringScope keyring;
  WorkspaceStore store;
  store.pluginData[kKeyEntry] = " sk-copy ";

  EXPECT_EQ(waitForTask(readStoredOpenAiKey()), std::nullopt);
  EXPECT_EQ(waitForTask(resolveOpenAiKey(&store)), "sk-copy");

  EXPECT_TRUE(waitForTask(storeOpenAiKey("  sk-stored \n")));
  EXPECT_EQ(lastSecureStorageError(), std::nullopt);
  // What the keyring holds is the trimmed key under its fixed name.
  EXPECT_EQ(waitForTask(keyring.store().read(QString::fromLatin1("korvane.openai.apiKey"))),
            std::optional<QString>(QStringLiteral("sk-stored")));
  EXPECT_EQ(waitForTask(readStoredOpenAiKey()), std::optional<std::string>("sk-stored"));
  EXPECT_EQ(waitForTask(resolveOpenAiKey(&store)), "sk-stored") << "the stored key wins over the copy";

  // A blank key is never written.
  EXPECT_FALSE(waitForTask(storeOpenAiKey("   ")));
  EXPECT_EQ(waitForTask(readStoredOpenAiKey()), std::optional<std::string>("sk-stored"));

  EXPECT_TRUE(waitForTask(deleteStoredOpenAiKey()));
  EXPECT_EQ(waitForTask(readStoredOpenAiKey()), std::nullopt);
  EXPECT_TRUE(waitForTask(deleteStoredOpenAiKey())) << "deleting what is not there is no failure";
  store.pluginData.erase(kKeyEntry);
  EXPECT_EQ(waitForTask(resolveOpenAiKey(&store)), "");
}

TEST(OpenAiKey, AFailingStoreLeavesItsTextAndNeverThrows) {
  TempSupportDir support;
  setOpenAiKeyStore(std::make_shared<FailingSecureStore>());
  WorkspaceStore store;
  store.pluginData[kKeyEntry] = "  sk-session  ";

  EXPECT_FALSE(waitForTask(storeOpenAiKey("sk-new")));
  EXPECT_EQ(lastSecureStorageError(), std::optional<std::string>("The keyring refused the write."));
  EXPECT_FALSE(waitForTask(storeOpenAiKey("  ")));
  EXPECT_EQ(lastSecureStorageError(), std::optional<std::string>("The keyring refused the write."))
      << "a blank key leaves the last error as it was";
  EXPECT_FALSE(waitForTask(deleteStoredOpenAiKey()));
  EXPECT_EQ(lastSecureStorageError(), std::optional<std::string>("The keyring refused the delete."));
  EXPECT_EQ(waitForTask(readStoredOpenAiKey()), std::nullopt);
  EXPECT_EQ(lastSecureStorageError(), std::optional<std::string>("The keyring is locked."));
  EXPECT_EQ(waitForTask(resolveOpenAiKey(&store)), "sk-session");
  setOpenAiKeyStore(nullptr);
}

// The key lives in the keyring and, for this run, in the plugin data map; a save pass, the
// preference mirror, a plugin's command and the saved plugin store never see it.
TEST(OpenAiKey, NeverReachesSavedStatePluginsOrTheirStore) {
  if (!hasKeyring()) GTEST_SKIP() << "no D-Bus session with a keyring";
  TempSupportDir support;
  KeyringScope keyring;
  const std::string source = R"(module.exports = {
  manifest: { id: "key-probe", name: "key-probe", version: "1.0.0", priority: 100, permissions: [] },
  commands: {
    "probe.dump": function (ctx) {
      return { __action: "setPluginData", key: "seenByPlugin", value: JSON.stringify(ctx) };
    }
  }
};
)";
  const Json plugins = Json::array({Json{{"manifest", {{"id", "key-probe"}, {"name", "key-probe"}, {"version", "1.0.0"},
                                                       {"priority", 100}, {"permissions", Json::array()}}},
                                         {"mainJs", source},
                                         {"enabled", true}}});
  QFile file(support.file(QStringLiteral("plugins.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(dumpCompact(plugins)));
  file.close();

  WorkspaceStore store;
  ASSERT_TRUE(waitForTask(storeOpenAiKey(kSecret)));
  store.setPluginDataEntry(kKeyEntry, kSecret, false);
  store.setPluginDataEntry("notes", Json{{"text", "kept"}}, false);
  waitForTask(saveNow(store));

  const QByteArray saved = fileBytes(appStateFile());
  EXPECT_TRUE(saved.contains("kept")) << "the save pass ran";
  EXPECT_FALSE(saved.contains(kSecret)) << "app_state.json";
  EXPECT_EQ(dumpCompact(exportAppState(store)).find(kSecret), std::string::npos) << "the state export";
  EXPECT_EQ(dumpCompact(exportPluginData(store)).find(kSecret), std::string::npos) << "the plugin data export";
  Preferences preferences;
  ASSERT_FALSE(preferences.keys().isEmpty()) << "the mirror was written";
  for (const QString& key : preferences.keys())
    EXPECT_FALSE(preferences.value(key).toString().contains(QString::fromLatin1(kSecret))) << key.toStdString();

  PluginHost host(store);
  waitForTask(host.initPluginRuntime());
  waitForTask(commandRouterFor(host).executeCommand("probe.dump"));
  const std::string seen = textOf(store.pluginData, "seenByPlugin");
  EXPECT_NE(seen.find("kept"), std::string::npos) << "the command saw the plugin data";
  EXPECT_EQ(seen.find(kSecret), std::string::npos) << "the command payload";
  waitForTask(host.savePlugins());
  EXPECT_FALSE(fileBytes(support.file(QStringLiteral("plugins.json"))).contains(kSecret)) << "plugins.json";
  EXPECT_EQ(textOf(store.pluginData, kKeyEntry), kSecret) << "the copy for this run stays";
}

// A peer that echoes the key in a failed answer: neither the error text, the transcription slot (which
// plugins read and the workspace saves) nor the debug log carries it.
TEST(OpenAiKey, NeverReachesErrorTextsOrTheDebugLogOfAFailedRequest) {
  FakeStudio studio;
  FakeOpenAiServer server;
  LogCapture log;
  setOpenAiKeyStore(std::make_shared<FailingSecureStore>());
  studio.store.pluginData[kKeyEntry] = kSecret;
  const std::string echo =
      std::string(R"({"error":{"message":"Incorrect API key provided: )") + kSecret + R"(","code":"invalid_api_key"}})";

  server.enqueue({401, {{"X-Echo", QByteArray("Bearer ") + kSecret}}, QByteArray::fromStdString(echo)});
  const OpenAiReply reply = waitForTask(postOpenAiResponses(kSecret, openAiRequestMap("s", Json::object())));
  std::string failure;
  try {
    pluginSourceFromReply(reply, kPluginBuildAnswer, "rightPanel", "X");
  } catch (const AppException& error) {
    failure = error.sentence();
  }
  logDebug(QString::fromStdString("AI plugin build failed: " + failure));
  EXPECT_NE(failure.find("Incorrect API key provided: [REDACTED]"), std::string::npos) << failure;
  EXPECT_EQ(failure.find(kSecret), std::string::npos) << failure;
  EXPECT_EQ(reply.headers.at("x-echo").find(kSecret), std::string::npos);

  server.enqueue({401, {}, QByteArray::fromStdString(echo)});
  waitForTask(transcribeAudio(studio.view, nullptr, Json{{"audioBase64", "AAEC"}}));
  const std::string slot = dumpCompact(studio.store.readPluginDataMap(kTranscriptionPluginId));
  EXPECT_NE(slot.find("invalid_api_key"), std::string::npos) << slot;
  EXPECT_EQ(slot.find(kSecret), std::string::npos) << slot;

  ASSERT_FALSE(log.lines.isEmpty());
  for (const QString& line : log.lines) EXPECT_FALSE(line.contains(QString::fromLatin1(kSecret))) << line.toStdString();
  setOpenAiKeyStore(nullptr);
}

// Every character as a JSON \uXXXX escape.
std::string escapedEveryCharacter(const std::string& text) {
  std::string out;
  char unit[8];
  for (const unsigned char c : text) {
    std::snprintf(unit, sizeof unit, "\\u%04x", c);
    out += unit;
  }
  return out;
}

// A peer that echoes the key in another JSON spelling: what readers decode is masked as the plain echo
// is, in the error text and in the transcription slot (which the workspace saves and plugins read).
TEST(OpenAiKey, AnEchoInJsonEscapesIsMaskedAfterDecoding) {
  FakeStudio studio;
  FakeOpenAiServer server;
  setOpenAiKeyStore(std::make_shared<FailingSecureStore>());
  studio.store.pluginData[kKeyEntry] = kSecret;
  const std::string secret = kSecret;
  struct Case {
    const char* what;
    std::string body;
    QByteArray contentType;
  };
  const Case cases[] = {
      {"first letter escaped", R"({"error":{"message":"Incorrect API key provided: \u0073)" + secret.substr(1) + R"("}})",
       "application/json"},
      {"every letter escaped", R"({"error":{"message":")" + escapedEveryCharacter(secret) + R"("}})", "application/json"},
      {"in a member name", R"({"error":{"message":"no"},")" + escapedEveryCharacter(secret) + R"(":1})", "application/json"},
      {"a body that is not JSON", "key=" + escapedEveryCharacter(secret) + " {", "text/plain"},
  };
  for (const Case& c : cases) {
    server.enqueue({401, {{"Content-Type", c.contentType}}, QByteArray::fromStdString(c.body)});
    const OpenAiReply reply = waitForTask(postOpenAiResponses(kSecret, openAiRequestMap("s", Json::object())));
    const std::optional<Json> decoded = parseJson(reply.body);
    const std::string read = decoded ? dumpCompact(*decoded) : reply.body;
    EXPECT_EQ(read.find(kSecret), std::string::npos) << c.what << ": " << read;
    EXPECT_NE(read.find(kRedactedHeaderValue), std::string::npos) << c.what << ": " << read;
    const std::string failure = describeOpenAiError(reply, kOpenAiPluginBuild);
    EXPECT_EQ(failure.find(kSecret), std::string::npos) << c.what << ": " << failure;

    server.enqueue({401, {{"Content-Type", c.contentType}}, QByteArray::fromStdString(c.body)});
    waitForTask(transcribeAudio(studio.view, nullptr, Json{{"audioBase64", "AAEC"}}));
    const std::string slot = dumpCompact(studio.store.readPluginDataMap(kTranscriptionPluginId));
    EXPECT_EQ(slot.find(kSecret), std::string::npos) << c.what << ": " << slot;
  }
  // A reply that never held the key stays as it came.
  const std::string plain = R"({"error":{"message":"\u0041 quota problem"}})";
  server.enqueue({400, {}, QByteArray::fromStdString(plain)});
  EXPECT_EQ(waitForTask(postOpenAiResponses(kSecret, openAiRequestMap("s", Json::object()))).body, plain);
  setOpenAiKeyStore(nullptr);
}

}  // namespace
