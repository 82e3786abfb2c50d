// The AI console card and the Plugin Builder section of the installed-plugins panel, drawn over a real
// plugin host and driven through their widgets.
#include "ai/ai_console_card.h"
#include "ai/plugin_build_flow.h"
#include "ai/plugin_builder_card.h"
#include "ai/plugin_builder_panel.h"
#include "ai/plugin_builder_text.h"
#include "ai/repair_issue_dialog.h"
#include "renderer/accordion_state.h"
#include "support/wait_task.h"

#include "ai_studio_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

using namespace korvane;
using namespace korvane::test;

namespace {

// Prefers the "fullText" property when a label has one, because the visible text may be shortened
// to fit. Comparisons then do not depend on the font or the width of the box.
QStringList texts(const QWidget* box, const char* name) {
  QStringList out;
  for (QLabel* label : box->findChildren<QLabel*>(QString::fromLatin1(name))) {
    const QVariant full = label->property("fullText");
    out << (full.isValid() ? full.toString() : label->text());
  }
  return out;
}

// Entry 0 stands first and so counts as the newest. It alone is a warning, and the number in each
// message shows where an entry ended up after a change.
Json consoleOf(int count) {
  Json entries = Json::array();
  for (int i = 0; i < count; ++i)
    entries.push_back(Json{{"level", i == 0 ? "warning" : "info"}, {"message", "Entry " + std::to_string(i)},
                           {"details", nullptr}, {"createdAt", "2026-01-01T00:00:00.000"}});
  return entries;
}

using ConsoleCardTest = AiStudioTest;

// Thirty entries are stored but only the first six are drawn. Entries 1 and 2 are replaced with
// incomplete ones, to show the level used when none is given and that empty parts get no label.
TEST_F(ConsoleCardTest, ShowsTheSixNewestEntriesWithLevelMessageAndDetails) {
  Json entries = consoleOf(30);
  entries[1] = Json{{"message", "No level"}, {"details", Json{{"passed", false}, {"errors", Json::array({"E"})}}}};
  entries[2] = Json{{"level", "error"}, {"message", ""}, {"details", "plain text details"}};
  store.pluginData = Json{{"aiPluginConsole", entries}};
  ASSERT_NO_FATAL_FAILURE(makeView(Json{{"type", "pluginBuilder"}}));
  auto* card = widget<AiConsoleCard>("aiConsoleCard");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(texts(card, "aiConsoleTitle"), QStringList{"AI Plugin Console"});
  EXPECT_EQ(card->clearButton()->text(), "Clear");
  const QList<QFrame*> boxes = card->entryBoxes();
  ASSERT_EQ(boxes.size(), 6);
  EXPECT_EQ(texts(boxes[0], "aiConsoleLevel"), QStringList{"WARNING"});
  EXPECT_EQ(texts(boxes[0], "aiConsoleMessage"), QStringList{"Entry 0"});
  // Null details draw no label at all, not an empty one.
  EXPECT_TRUE(texts(boxes[0], "aiConsoleDetails").isEmpty());
  EXPECT_EQ(texts(boxes[1], "aiConsoleLevel"), QStringList{"INFO"});
  // Structured details are printed as JSON indented by two spaces, with the keys in the order they
  // were inserted. Details that are a plain string, as in entry 2, appear without quotes.
  EXPECT_EQ(texts(boxes[1], "aiConsoleDetails"),
            QStringList{"{\n  \"passed\": false,\n  \"errors\": [\n    \"E\"\n  ]\n}"});
  EXPECT_EQ(texts(boxes[2], "aiConsoleLevel"), QStringList{"ERROR"});
  EXPECT_TRUE(texts(boxes[2], "aiConsoleMessage").isEmpty());
  EXPECT_EQ(texts(boxes[2], "aiConsoleDetails"), QStringList{"plain text details"});
  EXPECT_EQ(texts(boxes[5], "aiConsoleMessage"), QStringList{"Entry 5"});

  card->clearButton()->click();
  // Waits for both signs, as the boxes go and the placeholder comes with a redraw that need not
  // happen within the click.
  ASSERT_TRUE(waitUntil([&] { return card->entryBoxes().isEmpty() && !texts(card, "aiConsoleEmpty").isEmpty(); }));
  // Clearing leaves an empty array under the key and does not remove it.
  EXPECT_EQ(store.pluginData["aiPluginConsole"], Json::array());
  EXPECT_EQ(texts(card, "aiConsoleEmpty"), QStringList{"No AI/plugin diagnostics yet."});
}

// The store starts with 31 elements, one of them a string. Appending drops the string, puts the
// new entry first and cuts the list to 30.
TEST_F(ConsoleCardTest, AppendKeepsThirtyMapEntriesNewestFirst) {
  Json entries = consoleOf(30);
  entries.insert(entries.begin() + 3, "not a map");
  store.pluginData = Json{{"aiPluginConsole", entries}};
  ASSERT_NO_FATAL_FAILURE(makeView(Json{{"type", "pluginBuilder"}}));
  QPointer<StudioViewState> state(&view->state());
  waitForTask(appendAiConsoleEntry(state, Json{{"k", 1}}, "info", "Newest"));
  const Json& console = store.pluginData["aiPluginConsole"];
  ASSERT_EQ(console.size(), 30u);
  EXPECT_EQ(console[0]["message"], "Newest");
  EXPECT_EQ(console[0]["details"], (Json{{"k", 1}}));
  EXPECT_EQ(console[0]["level"], "info");
  // The call names no source, and the key is then left out instead of being stored as null.
  EXPECT_FALSE(console[0].contains("source"));
  EXPECT_EQ(console[1]["message"], "Entry 0");
  // The new entry moves the others down by one, so index 29 holds entry 28 and entry 29 has fallen
  // out. Had the string been counted, entry 27 would stand here.
  EXPECT_EQ(console[29]["message"], "Entry 28");
  for (const Json& entry : console) EXPECT_TRUE(entry.is_object());
}

// The card pointer stays null until showPluginList() has run, so tests call that first, and they
// fill the store before it when the card should start with data.
class BuilderCardTest : public AiStudioTest {
 protected:
  // The plugin list pane with its installed section open, drawn in the view.
  void showPluginList() {
    ASSERT_NO_FATAL_FAILURE(makeView(Json{{"type", "pluginList"}, {"id", "plugins"}}));
    // The card sits inside two nested sections, and both must be open before the rebuild for the
    // lookup below to find it.
    setAccordionExpanded(view->state(), "pluginsAccordion", true);
    setAccordionExpanded(view->state(), "installedPluginsAccordion", true);
    view->rebuildNow();
    card = widget<PluginBuilderCard>("pluginBuilderCard");
    ASSERT_NE(card, nullptr);
  }
  PluginBuilderCard* card = nullptr;
};

TEST_F(BuilderCardTest, TheInstalledPluginsPanelShowsTheBuilderSectionThatOpensThePanel) {
  ASSERT_NO_FATAL_FAILURE(showPluginList());
  EXPECT_EQ(card->toggleButton()->text(), "Build Plugin with AI");
  // The panel does not exist until the section is first opened. Closing it later only hides it,
  // which is why the second wait can use the pointer without a null check.
  EXPECT_EQ(card->panel(), nullptr);
  EXPECT_EQ(card->summary(), nullptr);
  EXPECT_FALSE(card->clearGeneratedButton()->isVisible());

  card->toggleButton()->click();
  ASSERT_TRUE(waitUntil([&] { return card->panel() && card->panel()->isVisible(); }));
  EXPECT_EQ(card->panel()->title()->text(), "Plugin Builder");
  // The placement starts as the type of the pane that was drawn, "pluginList", and not as its id,
  // "plugins".
  EXPECT_EQ(card->panel()->placementField()->text(), "pluginList");
  EXPECT_EQ(card->panel()->nameField()->text(), "Generated Plugin");

  card->toggleButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !card->panel()->isVisible(); }));

  // While the store is loading, the section cannot be opened or closed.
  store.loading = true;
  store.notify();
  view->rebuildNow();
  EXPECT_FALSE(card->toggleButton()->isEnabled());
}

// The line builder is checked first on plain records, then the card is drawn from the first record
// to show that it uses the same lines.
TEST_F(BuilderCardTest, TheLastGeneratedPluginSummaryShowsTheRecord) {
  struct Case {
    Json record;
    QStringList lines;
  };
  const Case cases[] = {
      {Json{{"name", "Auth Card"}, {"placement", "rightPanel"}, {"installedByScan", false}, {"pluginCountBefore", 2},
            {"pluginCountAfter", 3}, {"path", "/x/auth_card_1.js"}, {"prompt", "Show auth buttons"}},
       {"Generated plugin loaded", "Auth Card", "Placement: rightPanel", "Installed by scan: no",
        QString::fromUtf8("Plugin count: 2 \u2192 3"), "/x/auth_card_1.js", "Show auth buttons"}},
      {Json{{"installedByScan", true}},
       {"Generated plugin loaded", "Generated Plugin", "Placement: unknown", "Installed by scan: yes",
        QString::fromUtf8("Plugin count: ? \u2192 ?")}},
  };
  for (const Case& c : cases) EXPECT_EQ(generatedPluginSummaryLines(c.record), c.lines);
  EXPECT_TRUE(generatedPluginSummaryLines(Json("not a map")).isEmpty());

  // Both keys are filled, as a finished build leaves them, so that clearing can be seen to reset
  // the history and the last record together.
  store.pluginData = Json{{"lastAiGeneratedPlugin", cases[0].record}, {"aiGeneratedPlugins", Json::array({cases[0].record})}};
  ASSERT_NO_FATAL_FAILURE(showPluginList());
  // Opens the section through the view's state, without a click, and the rebuild then draws the
  // summary.
  view->state().aiBuilderOpen = true;
  view->rebuildNow();
  ASSERT_NE(card->summary(), nullptr);
  EXPECT_TRUE(card->clearGeneratedButton()->isVisible());
  EXPECT_EQ(texts(card->summary(), "generatedPluginLine"), cases[0].lines);
  EXPECT_EQ(card->repairButton()->text(), "Repair runtime error with AI");
  EXPECT_EQ(card->fixIssueButton()->text(), "Fix issue with AI");

  // Clearing the history takes the summary and the button away.
  card->clearGeneratedButton()->click();
  // The card is read again on each poll, as the summary goes away with a later redraw.
  ASSERT_TRUE(waitUntil([&] { return card->summary() == nullptr && !card->clearGeneratedButton()->isVisible(); }));
  EXPECT_EQ(store.pluginData["aiGeneratedPlugins"], Json::array());
  EXPECT_TRUE(store.pluginData["lastAiGeneratedPlugin"].is_null());
}

// Lays the shortened text out again with its own QTextLayout, at the same width and font, and
// counts the lines, so the limit is tested on real wrapping and not on a character count.
TEST(BuilderLineLimit, ALongTextIsCutWithAnEllipsisOnItsLastLine) {
  QFont font;
  const QFontMetrics metrics(font);
  const QString words = QString("generated plugin path segment ").repeated(40).trimmed();
  // The width is measured from the font in use, which keeps the test independent of the machine's
  // fonts. The long text has about 1200 characters against a line of roughly 30, so it overflows
  // both limits.
  const int width = metrics.horizontalAdvance(QString(30, 'x'));
  struct Case {
    QString text;
    int lines;
  };
  const Case cases[] = {{words, 2}, {words, 3}, {"short", 2}};
  for (const Case& c : cases) {
    const QString shown = elideToLines(c.text, font, width, c.lines);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    // Each line needs its width before the next one is created, because the width decides where
    // the next line starts. An invalid line means that the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++count;
    }
    layout.endLayout();
    EXPECT_LE(count, c.lines) << c.text.toStdString();
    // Only the short text may come back unchanged; the long one must differ and end in an
    // ellipsis.
    EXPECT_EQ(shown == c.text, c.text == "short");
    if (c.text != "short") EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  }
  // With a width of 0 there is nothing to measure against, so the text is returned whole.
  EXPECT_EQ(elideToLines(words, font, 0, 2), words);
}

TEST_F(BuilderCardTest, FixIssueAsksWhatWentWrongAndABlankAnswerDoesNothing) {
  // The path names no existing file, so a repair that does start ends in a notice and needs no
  // model answer.
  store.pluginData = Json{{"lastAiGeneratedPlugin", Json{{"name", "P"}, {"path", "/nowhere/p.js"}}}};
  ASSERT_NO_FATAL_FAILURE(showPluginList());
  view->state().aiBuilderOpen = true;
  view->rebuildNow();
  ASSERT_NE(card->fixIssueButton(), nullptr);

  card->fixIssueButton()->click();
  auto* dialog = waitForDialog<RepairIssueDialog>(view);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Describe the plugin issue");
  EXPECT_EQ(dialog->issueField()->placeholderText(), kRepairIssueHint);
  EXPECT_EQ(dialog->fixButton()->text(), "Fix with AI");
  EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
  // Spaces alone count as a blank answer, so pressing the button starts no repair.
  QTest::keyClicks(dialog->issueField(), "   ");
  dialog->fixButton()->click();
  // That nothing happens cannot be waited for as a condition, so the event loop runs for a fixed
  // time before the check.
  QTest::qWait(100);
  EXPECT_TRUE(notices.isEmpty());

  // A real answer goes on to the repair (which here finds no file).
  card->fixIssueButton()->click();
  // The dialog is looked up again, because the second click opens a new one and the old pointer
  // must not be used.
  dialog = waitForDialog<RepairIssueDialog>(view);
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->issueField(), "It clears the URL");
  dialog->fixButton()->click();
  // This notice comes from the repair itself, which proves that the typed issue got past the blank
  // check.
  ASSERT_TRUE(noticed("Generated plugin file was not found."));
}

}  // namespace
