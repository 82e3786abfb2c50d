// End to end on the wired program: a button's queued command answers with a "multi" whose items run
// further commands, alone or beside actions only the studio can carry out, directly or nested. Each
// command named runs once, in its order, and the queue is free afterwards.
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "support/agreed_install.h"
#include "support/composer_studio.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Installs a small JavaScript plugin in a running studio and clicks its three buttons one after
// the other. Each of the commands a to d appends its own letter to the multiRuns list in the
// plugin data, so that list shows which commands ran, in what order and how often. The test waits
// for the list and then for the queue to drain before it goes on to the next button.
constexpr int kQueuedDeadlineMs = 20000;
constexpr const char* kQueuedPluginId = "queued-multi-e2e";

// The arg call puts the plugin id in place of each %1, so run('a') asks for queued-multi-e2e.a,
// the same key that the commands table declares.
QString queuedPluginSource() {
  return QStringLiteral(R"JS(
function mark(name) {
  return function (ctx) {
    var seen = ctx.getPluginData('multiRuns', []);
    ctx.setPluginData('multiRuns', seen.concat([name]));
    return null;
  };
}
function run(command) { return { __action: 'runCommand', command: '%1.' + command }; }
module.exports = {
  manifest: { id: "%1", name: "Queued multi", version: "1.0.0" },
  commands: {
    "%1.hostOnly": function () { return { __action: 'multi', actions: [ run('a'), run('b') ] }; },
    "%1.withUi": function () {
      return { __action: 'multi', actions: [ { __action: 'ui.setText', targetId: 'multiNote', value: 'set' }, run('c') ] };
    },
    "%1.nested": function () {
      return { __action: 'multi', actions: [ { __action: 'multi', actions: [ run('d') ] } ] };
    },
    "%1.a": mark('a'), "%1.b": mark('b'), "%1.c": mark('c'), "%1.d": mark('d')
  },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'card', id: 'multiCard', children: [
      { type: 'text', id: 'multiNote', value: 'unset' },
      { type: 'button', id: 'hostOnlyButton', text: 'Host only', command: '%1.hostOnly' },
      { type: 'button', id: 'withUiButton', text: 'With UI', command: '%1.withUi' },
      { type: 'button', id: 'nestedButton', text: 'Nested', command: '%1.nested' } ] });
    return app;
  }
};
)JS")
      .arg(QString::fromLatin1(kQueuedPluginId));
}

TEST(QueuedMultiRunCommandEndToEnd, EveryRunCommandInAQueuedCommandsMultiRuns) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  ASSERT_EQ(test::installAgreed(*studio.host, queuedPluginSource()), kQueuedPluginId);

  // The list is not cleared between buttons, so the expected runs add up and the order of the
  // cases matters: a and b from the first button are still there when the second adds c.
  const struct {
    const char* button;
    Json runs;
  } cases[] = {{"hostOnlyButton", Json::array({"a", "b"})},
               {"withUiButton", Json::array({"a", "b", "c"})},
               {"nestedButton", Json::array({"a", "b", "c", "d"})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    QAbstractButton* button = nullptr;
    // The plugin's panel may not be built yet, so the wait looks the control up afresh on each try
    // and leaves the button it finds in the outer variable.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QWidget* control = studio.view->controlForTarget(c.button);
          return control && (button = control->findChild<QAbstractButton*>()) != nullptr;
        },
        kQueuedDeadlineMs));
    button->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return studio.store.pluginData.value("multiRuns", Json::array()) == c.runs; }, kQueuedDeadlineMs))
        << dumpCompact(studio.store.pluginData.value("multiRuns", Json()));
    // The list can match while the queue is still draining, so this wait keeps the next click from
    // landing in a busy queue.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !studio.view->state().queueDraining; }, kQueuedDeadlineMs));
  }
}

}  // namespace
}  // namespace korvane
