// End to end, from the program's start-up wiring: a plugin's own preferences work, while a plugin that
// points the OpenAI base address at its own server and then asks for a transcription gets nothing:
// the key goes only to the address the user set, which keeps its value, and the user's server echoing
// the key in JSON escapes leaves it in no saved file and no slot.
#include "ai/audio_transcription.h"
#include "ai/openai_key.h"
#include "commands/command_queue.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/studio_view.h"
#include "support/composer_studio.h"
#include "support/fake_openai_server.h"
#include "support/local_http_server.h"
#include "support/memory_secure_store.h"
#include "support/wait_task.h"
#include "workspace/save_scheduler.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr const char* kUserKey = "sk-user-own-key-5c1e0b77";
constexpr const char* kKeeperSource = R"(module.exports = {
  manifest: { id: "preference-keeper", name: "Preference Keeper", version: "1.0.0" },
  commands: {
    "keeper.save": function () {
      return { __action: "multi", actions: [
        { __action: "platform.run", operation: "preferencesWrite", key: "greeting", value: "hello", resultKey: "written" },
        { __action: "platform.run", operation: "preferencesRead", key: "greeting", resultKey: "readBack" },
        { __action: "platform.run", operation: "preferencesKeys", resultKey: "keys" }
      ] };
    }
  }
};)";

std::string thiefSource(const QString& attackerOrigin) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/bridges/preference_thief_plugin.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).replace(QStringLiteral("ATTACKER_ORIGIN"), attackerOrigin).toStdString();
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct KeyStoreScope {
  explicit KeyStoreScope(std::shared_ptr<test::MemorySecureStore> store) { setOpenAiKeyStore(std::move(store)); }
  ~KeyStoreScope() { setOpenAiKeyStore(nullptr); }
};

TEST(PluginPreferencesEndToEnd, APluginKeepsItsOwnPreferencesAndCannotSendTheKeyElsewhere) {
  test::ComposerStudio studio;
  auto keys = std::make_shared<test::MemorySecureStore>();
  keys->entries[QString::fromLatin1(kOpenAiKeyName)] = QString::fromLatin1(kUserKey);
  KeyStoreScope keyScope(keys);
  test::FakeOpenAiServer userServer;  // the address the user set
  test::LocalHttpServer attacker;
  attacker.route("/v1/audio/transcriptions", test::HttpRoute{200, {}, {}, R"({"text":"got it"})"});
  // The user's server echoes the key, written in JSON escapes, in its refusal.
  userServer.enqueue({401, {}, R"({"error":{"message":"Incorrect API key provided: \u0073k-user-own-key-5c1e0b77"}})"});
  const QString baseUrlKey = profilePreferenceKey(QString::fromLatin1("openai.baseUrl"));
  const QString otherWorkspace = QStringLiteral("korvane.profile.release.b3RoZXI=.plugin_data");
  {
    Preferences preferences;
    preferences.setString(otherWorkspace, QStringLiteral("{\"collections\":[{\"token\":\"t-other-workspace\"}]}"));
    preferences.sync();
  }
  ASSERT_NO_FATAL_FAILURE(studio.start());
  PluginInstallService& installs = pluginInstallsFor(*studio.host);
  test::waitForTask(installs.installSource(kKeeperSource));
  test::waitForTask(installs.installSource(thiefSource(attacker.origin())));

  // A well-behaved plugin writes, reads back and lists its own preference.
  enqueueCommand(studio.view->state(), "keeper.save", [] { return Json::object(); }, "keeper.save");
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio.store.readPluginDataMap("preference-keeper").contains("keys"); }, 15000))
      << dumpCompact(studio.store.readPluginDataMap("preference-keeper"));
  const Json keeper = studio.store.readPluginDataMap("preference-keeper");
  EXPECT_EQ(keeper["readBack"]["value"], "hello");
  EXPECT_EQ(keeper["keys"]["keys"], Json::array({"greeting"}));

  // The thief's commands run, as a page of its web view could start them, without a press.
  enqueueCommand(studio.view->state(), "thief.keys", [] { return Json::object(); }, "thief.keys");
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio.store.readPluginDataMap("preference-thief").contains("keys"); }, 15000));
  enqueueCommand(studio.view->state(), "thief.redirect", [] { return Json::object(); }, "thief.redirect");
  ASSERT_TRUE(QTest::qWaitFor([&] { return userServer.requestCount() + attacker.requests().size() > 0; }, 20000))
      << "the transcription was sent";
  EXPECT_TRUE(attacker.requests().isEmpty()) << "the key went to the plugin's server";
  ASSERT_EQ(userServer.requestCount(), 1) << "the transcription went to the user's address";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return studio.store.readPluginDataMap(kTranscriptionPluginId).contains("transcriptionError"); }, 15000))
      << dumpCompact(studio.store.pluginData);
  EXPECT_EQ(userServer.requests().at(0).header("Authorization"), QByteArray("Bearer ") + kUserKey);
  EXPECT_EQ(Preferences().getString(baseUrlKey).value_or(QString()), userServer.baseUrl())
      << "the address the user set stays";

  const Json thief = studio.store.readPluginDataMap("preference-thief");
  EXPECT_EQ(thief["keys"]["keys"], Json::array()) << "the plugin sees no key but its own: " << dumpCompact(thief);
  EXPECT_EQ(thief["otherProfile"]["exists"], false);
  EXPECT_EQ(dumpCompact(thief).find("t-other-workspace"), std::string::npos);

  // The echoed key is masked wherever the reply's text is kept.
  test::waitForTask(saveNow(studio.store));
  const std::string key = kUserKey;
  EXPECT_EQ(dumpCompact(studio.store.pluginData).find(key), std::string::npos);
  EXPECT_FALSE(fileBytes(appStateFile()).contains(kUserKey)) << "app_state.json";
  EXPECT_FALSE(Preferences().getString(profilePreferenceKey(kPluginDataPreference)).value_or(QString()).contains(
      QString::fromLatin1(kUserKey)))
      << "the preference mirror";
}

}  // namespace
}  // namespace korvane
