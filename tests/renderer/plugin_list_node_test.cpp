// The plugin list pane: its order, search and section texts, and the pane drawn over a real host,
// where sections open, cards show each plugin, the search filters and the switch toggles.
#include "plugins/plugin_host.h"
#include "renderer/accordion_node.h"
#include "renderer/plugin_list_node.h"
#include "renderer/studio_view.h"
#include "workspace/workspace_store.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// Builds a plugin record by hand, with no files behind it. The version is left unset, and the pane
// test still expects v1.0.0 on the card. The source matters only where the search looks into it.
InstalledPluginPtr plugin(const std::string& id, const std::string& name, long long priority, bool enabled,
                          const std::string& source = "module.exports = {};") {
  auto p = std::make_shared<InstalledPlugin>();
  p->manifest.id = id;
  p->manifest.name = name;
  p->manifest.priority = priority;
  p->enabled = enabled;
  p->mainJs = source;
  return p;
}

std::vector<std::string> ids(const std::vector<InstalledPluginPtr>& plugins) {
  std::vector<std::string> out;
  for (const auto& p : plugins) out.push_back(p->manifest.id);
  return out;
}

// Each rule decides only when the ones before it tie, so the cases are chosen to set a later rule
// against an earlier one.
TEST(PluginListOrder, EnabledThenSelectedThenHigherPriorityThenNameThenId) {
  const auto a = plugin("A", "A", 100, true), b = plugin("B", "B", 900, true), c = plugin("C", "C", 950, false);
  struct Case {
    std::vector<InstalledPluginPtr> plugins;
    std::string selected;
    std::vector<std::string> order;
  };
  // C has the highest priority, 950, yet comes last because it is disabled. Selecting A lifts it
  // over B in spite of 100 against 900. In the last case the names differ only in case and must
  // tie, so the id decides and z1 comes first; a case-sensitive comparison would put "Same", and
  // so z2, first.
  const Case cases[] = {
      {{a, b, c}, "", {"B", "A", "C"}},
      {{a, b, c}, "A", {"A", "B", "C"}},
      {{a, b, c}, "C", {"B", "A", "C"}},  // selection orders only within its group
      {{plugin("x", "beta", 1, true), plugin("y", "Alpha", 1, true)}, "", {"y", "x"}},
      {{plugin("z2", "Same", 1, true), plugin("z1", "same", 1, true)}, "", {"z1", "z2"}},
  };
  for (const Case& t : cases) EXPECT_EQ(ids(pluginListOrder(t.plugins, t.selected)), t.order) << t.selected;
}

TEST(PluginListSearch, MatchesOnePieceOfTheHaystackIncludingStateWordsAndSource) {
  const auto on = plugin("net.tools", "Net Tools", 100, true, "module.exports = { secretWord: 1 };");
  const auto off = plugin("off.plugin", "Off", 100, false);
  struct Case {
    std::string query;
    bool on;
    bool off;
  };
  // The query is trimmed and compared without case: "  inactive " finds only the disabled plugin,
  // and SECRETWORD finds secretWord in the source. For "tools beta" it is not enough that the word
  // tools occurs in the first plugin.
  const Case cases[] = {{"", true, true},          {"  inactive ", false, true}, {"active on", true, false},
                        {"SECRETWORD", true, false}, {"net tools", true, false},  {"tools beta", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(matchesPluginSearch(*on, c.query), c.on) << c.query;
    EXPECT_EQ(matchesPluginSearch(*off, c.query), c.off) << c.query;
  }
  // The counts are the matching plugins over all of them, and appear only when something is left
  // of the query after trimming. " x " gives (2/5), while two blanks count as no search.
  EXPECT_EQ(installedSectionTitle(2, 5, " x "), "Installed Plugins (2/5)");
  EXPECT_EQ(installedSectionTitle(5, 5, "  "), "Installed Plugins");
}

TEST(PluginListScanned, SectionTextsAndInstallButtons) {
  struct SectionCase {
    Json entry;
    std::string query;
    QString title;
    QString message;
  };
  // The text between the two maps is deliberate: it counts in the titles, which say 3, but gives
  // no row, so only two rows come back.
  const Json files = Json::array({Json{{"name", "a.js"}, {"path", "/p/a.js"}}, "not a map",
                                  Json{{"name", "b.js"}, {"path", "/p/b.js"}}});
  // A missing scan and a scan that found nothing are different states: the first has no count in
  // its title and asks for a scan, the second shows (0) and names the directory if the entry has
  // one. With a query, an empty message means at least one file matched, and "b.js" gives 1/3.
  const SectionCase sections[] = {
      {Json(), "", "Scanned Plugins", kNoScannedFilesYet},
      {Json{{"directory", "/empty"}, {"files", Json::array()}}, "", "Scanned Plugins (0)", "No .js plugin files found in /empty"},
      {Json{{"files", Json::array()}}, "", "Scanned Plugins (0)", "No .js plugin files found in selected directory"},
      {Json{{"files", files}}, "", "Scanned Plugins (3)", ""},
      {Json{{"files", files}}, "b.js", "Scanned Plugins (1/3)", ""},
      {Json{{"files", files}}, "zzz", "Scanned Plugins (0/3)", kNoScannedPluginsMatch},
  };
  for (const SectionCase& c : sections) {
    const ScannedSection s = scannedSection(c.entry, c.query);
    EXPECT_EQ(s.title, c.title) << c.entry.dump();
    EXPECT_EQ(s.message, c.message) << c.entry.dump();
  }
  EXPECT_EQ(scannedSection(Json{{"files", files}}, "").rows.size(), 2u) << "a member that is no map draws nothing";

  struct ButtonCase {
    Json file;
    QString label;
    bool enabled;
  };
  // The label and the enabled state are separate results. With an empty path the button still
  // reads Install but is disabled, because there is nothing to install from, and an installed file
  // is disabled although it is readable.
  const ButtonCase buttons[] = {
      {Json{{"path", "/p/a.js"}, {"readable", true}}, "Install", true},
      {Json{{"path", "/p/a.js"}, {"readable", false}}, "Unreadable", false},
      // A source the row carries is never installed: it opens no way around an unreadable file.
      {Json{{"path", "/p/a.js"}, {"readable", false}, {"mainJs", "x"}}, "Unreadable", false},
      {Json{{"path", "/p/a.js"}, {"readable", true}, {"installed", true}}, "Installed", false},
      {Json{{"path", ""}, {"readable", true}}, "Install", false},
      {Json{{"path", "/p/a.js"}, {"readable", "true"}}, "Unreadable", false},  // only exactly true counts
  };
  for (const ButtonCase& c : buttons) {
    const ScannedInstallButton b = scannedInstallButton(c.file);
    EXPECT_EQ(b.label, c.label) << c.file.dump();
    EXPECT_EQ(b.enabled, c.enabled) << c.file.dump();
  }
}

// ---- the pane on screen ----

class PluginListPaneTest : public ::testing::Test {
 protected:
  PluginListPaneTest() {
    window.resize(420, 900);
    // The window is the view's parent and deletes it, so the plain pointer in the fixture needs no
    // cleanup.
    view = new StudioView(&store, &host, StudioViewRole::main, &window);
    view->setGeometry(0, 0, 420, 900);
    window.show();
  }

  void render() {
    Json child{{"type", "text"}, {"id", "paneChild"}, {"value", "Child of the pane"}};
    view->setRoot(Json{{"type", "pluginList"}, {"id", "pluginList"}, {"children", Json::array({child})}});
    settle();
  }
  // A rebuild may replace controls, so pointers taken before this call should be looked up again
  // unless the test is checking that a control was kept.
  void settle() {
    view->rebuildNow();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // A fatal assertion returns only from this helper and not from the test that called it, which is
  // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void openSection(const char* id) {
    auto* accordion = qobject_cast<AccordionControl*>(view->controlForTarget(id));
    ASSERT_NE(accordion, nullptr) << id;
    if (!accordion->headerOpen()) accordion->toggle();
    QElapsedTimer clock;
    clock.start();
    // The header opens at once but the body may follow later, so this polls for up to five
    // seconds. The accordion is looked up again after each settle because a rebuild may have put
    // another control in its place.
    while (!accordion->bodyVisible() && clock.elapsed() < 5000) {
      QTest::qWait(20);
      settle();
      accordion = qobject_cast<AccordionControl*>(view->controlForTarget(id));
    }
    ASSERT_TRUE(accordion->bodyVisible()) << id;
  }
  QString titleOf(const char* id) {
    auto* accordion = qobject_cast<AccordionControl*>(view->controlForTarget(id));
    return accordion ? accordion->titleText() : QString("<none>");
  }
  // Reads the order from the layout, which is what the user sees, and skips hidden cards. The
  // prefix "installedPlugin." has 16 characters, so mid(16) turns "installedPlugin.off" into
  // "off". With no card container the list is empty.
  std::vector<std::string> cardOrder() {
    std::vector<std::string> out;
    auto* cards = view->findChild<QWidget*>("installedPluginCards");
    if (!cards) return out;
    for (int i = 0; i < cards->layout()->count(); ++i) {
      QWidget* w = cards->layout()->itemAt(i)->widget();
      if (w && !w->isHidden()) out.push_back(w->objectName().mid(16).toStdString());
    }
    return out;
  }

  // The order of these members matters: the support directory exists before the store and the host
  // are built, and the window, with the view inside it, is destroyed before the host and store the
  // view points to.
  test::TempSupportDir support;
  WorkspaceStore store;
  PluginHost host{store};
  QWidget window;
  StudioView* view = nullptr;
};

TEST_F(PluginListPaneTest, SectionsOpenCardsFollowTheSearchAndTheSwitchToggles) {
  host.installedPlugins() = {plugin("low", "Low", 100, true), plugin("high", "High", 900, true),
                             plugin("off", "Off", 950, false)};
  render();
  EXPECT_EQ(titleOf("pluginsAccordion"), "Plugins");
  // The scanned and installed sections lie inside this one, so it has to be open before they are
  // looked up.
  ASSERT_NO_FATAL_FAILURE(openSection("pluginsAccordion"));
  EXPECT_NE(view->controlForTarget("paneChild"), nullptr) << "the node's own children come first";
  EXPECT_EQ(titleOf("scannedPluginsAccordion"), "Scanned Plugins");
  ASSERT_NO_FATAL_FAILURE(openSection("installedPluginsAccordion"));
  EXPECT_EQ(titleOf("installedPluginsAccordion"), "Installed Plugins");
  EXPECT_EQ(cardOrder(), (std::vector<std::string>{"high", "low", "off"}));
  auto* card = view->controlForTarget("installedPlugin.off");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->property("pluginName").toString(), "Off");
  EXPECT_EQ(card->property("pluginIdVersion").toString(), QString::fromUtf8("off \u00b7 v1.0.0"));
  EXPECT_EQ(card->property("pluginStatus").toString(), "Disabled");
  // The card's buttons draw icons of the program's own set, whatever icon theme the desktop has.
  for (const char* button : {"viewPlugin", "editPlugin", "deletePlugin"}) {
    auto* tool = card->findChild<QToolButton*>(button);
    ASSERT_NE(tool, nullptr) << button;
    const QImage icon = tool->icon().pixmap(QSize(17, 17)).toImage();
    bool drawn = false;
    // One pixel that is not fully transparent is enough; a missing icon would leave the image
    // empty or clear.
    for (int y = 0; y < icon.height() && !drawn; ++y)
      for (int x = 0; x < icon.width() && !drawn; ++x) drawn = qAlpha(icon.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn) << button;
  }

  // Typing in the search field filters the cards and titles the section with the counts.
  auto* search = qobject_cast<QLineEdit*>(view->controlForTarget("pluginSearchInput"));
  ASSERT_NE(search, nullptr);
  search->setFocus();
  QTest::keyClicks(search, "hig");
  settle();
  EXPECT_EQ(titleOf("installedPluginsAccordion"), "Installed Plugins (1/3)");
  EXPECT_EQ(cardOrder(), std::vector<std::string>{"high"});
  EXPECT_EQ(view->controlForTarget("pluginSearchInput"), search) << "the field keeps its control while typing";
  // The keys are added to what is already there, so the query is now "higzzz" and matches none of
  // the three plugins.
  QTest::keyClicks(search, "zzz");
  settle();
  auto* message = view->findChild<QLabel*>("installedMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), kNoInstalledPluginsMatch);
  // Both the field and the text kept in the view state are emptied, so the next rebuild shows all
  // cards again. The card of high, whose switch is used next, was filtered out until here.
  search->clear();
  view->state().pluginSearchText.clear();
  settle();

  // The switch disables the plugin through the host, showing progress meanwhile.
  auto* toggle = qobject_cast<QCheckBox*>(view->controlForTarget("installedPluginToggle.high"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(toggle->toolTip(), "Disable High");
  toggle->click();
  // The id is in the set as soon as the click returns, and it leaves when the host has finished,
  // which the loop below waits for.
  EXPECT_EQ(view->state().togglingPluginIds.count("high"), 1u);
  QElapsedTimer clock;
  clock.start();
  while (!view->state().togglingPluginIds.empty() && clock.elapsed() < 10000) QTest::qWait(20);
  ASSERT_TRUE(view->state().togglingPluginIds.empty());
  settle();
  EXPECT_FALSE(host.findPlugin("high")->enabled);
  // Only low is still enabled, so it leads. Among the disabled ones off comes before high, 950
  // against 900.
  EXPECT_EQ(cardOrder(), (std::vector<std::string>{"low", "off", "high"}));
}

TEST_F(PluginListPaneTest, EmptyHostSaysSoAndSelectionAfterInstallOpensTheSections) {
  render();
  // A pluginId of blanks counts as not given, so the selection falls back to the installed id
  // new.one. The call at the end of this test shows that a real pluginId wins over that list.
  selectPluginAfterInstall(view->state(), Json{{"pluginId", "  "}}, {"new.one"});
  EXPECT_EQ(view->state().selectedPluginId, "new.one");
  settle();
  // The sections open over several event rounds, so the message is awaited for 50 rounds of 20 ms,
  // about a second.
  for (int i = 0; i < 50 && !view->findChild<QLabel*>("installedMessage"); ++i) {
    QTest::qWait(20);
    settle();
  }
  auto* message = view->findChild<QLabel*>("installedMessage");
  ASSERT_NE(message, nullptr) << "both sections open after an install";
  EXPECT_EQ(message->text(), kNoPluginsInstalled);
  selectPluginAfterInstall(view->state(), Json{{"pluginId", "given"}}, {"new.one"});
  EXPECT_EQ(view->state().selectedPluginId, "given");
}

TEST_F(PluginListPaneTest, RuntimeOverrideOpensTheInstalledSectionAndTheUserCanCloseIt) {
  host.installedPlugins() = {plugin("one", "One", 1, true)};
  // The outer section is opened through the view state before the first render, so the inner one
  // is there at once and the test need not wait for it.
  view->state().accordionExpanded["pluginsAccordion"] = true;
  render();
  // The accordion is looked up at every use because each settle rebuilds the view.
  auto installed = [&] { return qobject_cast<AccordionControl*>(view->controlForTarget("installedPluginsAccordion")); };
  ASSERT_NE(installed(), nullptr);
  EXPECT_FALSE(installed()->headerOpen()) << "the pane starts collapsed";
  view->state().setRuntimeOverride("installedPluginsAccordion", Json{{"expanded", true}});
  settle();
  EXPECT_TRUE(installed()->headerOpen());
  // The override still says expanded here. The user's toggle has to win over it, and the rebuild
  // that follows must not open the section again.
  installed()->toggle();
  settle();
  EXPECT_FALSE(installed()->headerOpen());
}

// A remembered scan starts one automatic rescan after the frame; a queued one starts none.
TEST_F(PluginListPaneTest, RememberedScanStartsAnAutomaticRescanAfterTheFrame) {
  // Only rescans are recorded. The part after the bar is the entry's autoScannedAt, which shows
  // what state the scan was in when the rescan was started.
  struct Recorder : PluginListActions {
    std::vector<std::string> rescans;
    void createPluginFromEditor(StudioViewState&) override {}
    void showPluginManifest(StudioViewState&, InstalledPluginPtr) override {}
    void editPluginSource(StudioViewState&, InstalledPluginPtr) override {}
    void confirmDeletePlugin(StudioViewState&, InstalledPluginPtr) override {}
    void installScannedPlugin(StudioViewState&, Json) override {}
    void autoScanPluginDirectory(StudioViewState&, Json entry, std::string directory) override {
      rescans.push_back(directory + "|" + textOf(entry, "autoScannedAt"));
    }
  };
  auto recorder = std::make_shared<Recorder>();
  // The call installs the recorder and hands back the actions set before, which are not tied to
  // this view. They are put back at the end so that later tests do not run against the recorder.
  const std::shared_ptr<PluginListActions> before = setPluginListActions(recorder);
  store.pluginData["pluginDirectoryScan"] = Json{{"directory", "/picked"}, {"files", Json::array()}};
  render();
  // The rescan is started from the event loop and not during the build, so the loop has to run
  // before the recorder is read.
  QTest::qWait(20);
  EXPECT_EQ(recorder->rescans, std::vector<std::string>{"/picked|"});
  // With the mark set, another rebuild must leave the count at one. Without such a check each
  // frame would start a scan of its own.
  store.pluginData["pluginDirectoryScan"]["autoScannedAt"] = "queued";
  settle();
  QTest::qWait(20);
  EXPECT_EQ(recorder->rescans.size(), 1u);
  setPluginListActions(before);
}

}  // namespace
