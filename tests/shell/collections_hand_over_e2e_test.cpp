// End to end on the program as its entry starts it, with a saved workspace: a user plugin whose
// transform reads a request of the workspace from the state it is given shows that request's values
// in the started program's first frame; one whose transform never looks at the workspace's collections has none of their
// text written for it, nor has any built-in transform.
#include "core/json.h"
#include "plugins/js_engine.h"
#include "plugins/js_worker.h"
#include "support/wired_program.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

constexpr const char* kReadingPlugin = R"JS(
module.exports = {
  manifest: { id: 'collections-reader-e2e', name: 'Collections reader', version: '1.0.0' },
  transformApp: function (app, api) {
    var request = app.state.collections[1].requests[2];
    api.ui.append(app, 'mainPanel', { type: 'text', id: 'collectionsProbe',
                                      value: request.method + ' ' + request.url + ' ' + request.name });
    return app;
  }
};
)JS";

constexpr const char* kIgnoringPlugin = R"JS(
module.exports = {
  manifest: { id: 'collections-ignorer-e2e', name: 'Collections ignorer', version: '1.0.0' },
  transformApp: function (app, api) {
    api.ui.append(app, 'mainPanel', { type: 'text', id: 'collectionsProbe',
                                      value: 'active ' + app.state.activeCollectionId });
    return app;
  }
};
)JS";

Json savedWorkspace() {
  Json collections = Json::array();
  for (int c = 0; c < 3; ++c) {
    Json requests = Json::array();
    for (int r = 0; r < 40; ++r) {
      const std::string n = std::to_string(c) + "-" + std::to_string(r);
      requests.push_back(Json{{"id", "req-" + n},
                              {"name", "Caf\xC3\xA9 \"" + n + "\""},
                              {"method", r % 2 ? "POST" : "GET"},
                              {"url", "https://api.example.test/items/" + n},
                              {"headers", Json::object()},
                              {"body", std::string(500, 'b')}});
    }
    collections.push_back(Json{{"id", "c" + std::to_string(c)},
                               {"name", "Collection " + std::to_string(c)},
                               {"requests", std::move(requests)},
                               {"folders", Json::array()}});
  }
  return Json{{"format", "korvane.appState"},
              {"version", 1},
              {"collections", std::move(collections)},
              {"activeCollectionId", "c1"},
              {"pluginData", Json::object()}};
}

// The count of collections text written so far, once no script of an earlier program is left on the
// worker to add to it.
std::size_t settledTextOnReadBytes() {
  EXPECT_TRUE(QTest::qWaitFor([] { return CommandWorker::shared().openRequests() == 0; }, 10000));
  return textOnReadBytes();
}

QString probeText(const test::WiredProgram& program) {
  const auto* label = qobject_cast<const QLabel*>(program.control("collectionsProbe"));
  return label ? label->text() : QString();
}

TEST(CollectionsHandOverEndToEnd, ATransformReadingARequestSeesItsSavedValues) {
  test::WiredProgram program;
  const Json workspace = savedWorkspace();
  ASSERT_NO_FATAL_FAILURE(test::writeStateFile(QByteArray::fromStdString(dumpCompact(workspace))));
  ASSERT_NO_FATAL_FAILURE(program.installPlugin("collections-reader-e2e", "Collections reader", kReadingPlugin));
  const std::size_t before = settledTextOnReadBytes();
  ASSERT_NO_FATAL_FAILURE(program.start());
  // The start-up awaits the plugins' first rebuild: the started program's first frame shows it.
  EXPECT_EQ(probeText(program), QString::fromUtf8("GET https://api.example.test/items/1-2 Caf\xC3\xA9 \"1-2\""));
  // The collections' text was written for the transform that read it.
  EXPECT_GE(textOnReadBytes() - before, dumpCompact(workspace["collections"]).size());
}

TEST(CollectionsHandOverEndToEnd, NoCollectionsTextIsWrittenForTransformsThatDoNotReadThem) {
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(test::writeStateFile(QByteArray::fromStdString(dumpCompact(savedWorkspace()))));
  ASSERT_NO_FATAL_FAILURE(program.installPlugin("collections-ignorer-e2e", "Collections ignorer", kIgnoringPlugin));
  const std::size_t before = settledTextOnReadBytes();
  ASSERT_NO_FATAL_FAILURE(program.start());
  EXPECT_EQ(probeText(program), QStringLiteral("active c1"));
  EXPECT_EQ(textOnReadBytes(), before);
}

}  // namespace
}  // namespace korvane
