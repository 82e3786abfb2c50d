// End to end, from the program's start-up wiring: over a plugin data of 2,000 entries, the user's
// Send runs a beforeRequest hook that reads one entry and fills the request's placeholders from the
// entries; an entry changed between two sends is seen by the second send, by the hook and the
// placeholders alike.
#include "plugins/host_send_pipeline.h"
#include "plugins/plugin_host.h"
#include "requests/send_pipeline.h"
#include "support/agreed_install.h"
#include "renderer/studio_view.h"
#include "support/composer_studio.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

constexpr int kSendDeadlineMs = 20000;

constexpr const char* kReaderSource = R"(module.exports = {
  manifest: { id: "bulk-reader-e2e", name: "Bulk Reader", version: "1.0.0" },
  hooks: { beforeRequest: function (ctx) {
    ctx.pm.request.headers.upsert({ key: "X-Read", value: ctx.state.pluginData.bulk1234.value });
  } }
};)";

TEST(LargePluginDataSendEndToEnd, EachSendSeesTheCurrentEntries) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  ASSERT_EQ(test::installAgreed(*studio.host, QString::fromLatin1(kReaderSource)), "bulk-reader-e2e");
  Json data = studio.store.pluginData.is_object() ? studio.store.pluginData : Json::object();
  auto& items = static_cast<Json::object_t::Container&>(data.get_ref<Json::object_t&>());
  for (int i = 0; i < 2000; ++i) items.emplace_back("bulk" + std::to_string(i), Json{{"value", "v" + std::to_string(i)}});
  studio.store.pluginData = std::move(data);
  studio.server.echo("/echo");
  ASSERT_TRUE(studio.store.activeRequest);
  studio.store.activeRequest->url = studio.server.url("/echo").toStdString() + "?v={{bulk7.value}}";
  studio.store.notify();

  SendPipeline& pipeline = sendPipelineFor(*studio.host);
  const auto sendAndWait = [&](int count) {
    // The button is pressed once the view shows it ready again after the previous send.
    QPushButton* send = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QWidget* control = studio.view->controlForTarget("sendButton");
          send = control ? (qobject_cast<QPushButton*>(control) ? qobject_cast<QPushButton*>(control)
                                                                : control->findChild<QPushButton*>())
                         : nullptr;
          return send && send->isEnabled() && send->isVisible();
        },
        kSendDeadlineMs));
    send->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return studio.server.requestCount("/echo") == count && !pipeline.sendScheduled() && !pipeline.sendInFlight();
        },
        kSendDeadlineMs))
        << "send " << count;
  };

  ASSERT_NO_FATAL_FAILURE(sendAndWait(1));
  EXPECT_EQ(studio.server.lastRequest().target, "/echo?v=v7");
  EXPECT_EQ(studio.server.lastRequest().header("X-Read"), "v1234");

  studio.store.pluginData["bulk7"]["value"] = "changed7";
  studio.store.pluginData["bulk1234"]["value"] = "changed";
  ASSERT_NO_FATAL_FAILURE(sendAndWait(2));
  EXPECT_EQ(studio.server.lastRequest().target, "/echo?v=changed7");
  EXPECT_EQ(studio.server.lastRequest().header("X-Read"), "changed");
}

}  // namespace
}  // namespace korvane
