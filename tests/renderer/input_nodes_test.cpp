// Inputs, text areas and check boxes on a real studio view: the bound refresh never overwrites a
// focused field, the auto-commit waits for the typing pause, the action key commits once, a press
// outside the field commits nothing, and the label, hint and line rules.
#include "studio_fixture.h"

#include "commands/command_queue.h"
#include "renderer/input_config.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

// The commands queued so far, from the queue's log lines.
QStringList queued(const test::LogCapture& log) {
  QStringList out;
  // Keeps the text between "command=" and the next space, so a line with "command=c.change"
  // followed by more fields yields "c.change". Order and repeats are kept, which lets the tests
  // count runs.
  for (const auto& line : log.lines)
    if (line.startsWith("PLUGIN QUEUE ENQUEUE command="))
      out << line.mid(int(strlen("PLUGIN QUEUE ENQUEUE command="))).section(' ', 0, 0);
  return out;
}

// Wraps the node under test in a column beside a second input, "other". The node may itself be a
// container, as in the read-only test.
Json form(Json input) {
  return {{"type", "column"},
          {"id", "root"},
          {"children", Json::array({std::move(input), {{"type", "input"}, {"id", "other"}}})}};
}

// Shortens the default commit pause to 40 ms for each test, so the waits below are measured
// against 40 ms unless a test sets another pause.
class InputNodesTest : public ::testing::Test {
 protected:
  void SetUp() override { setDefaultCommitDelayForTesting(40); }
  // The override outlives the fixture object, so it is removed here to keep it from reaching tests
  // that run later in the same process.
  void TearDown() override { setDefaultCommitDelayForTesting(std::nullopt); }
  // A widget gets keyboard focus only in the active window, so the window is activated first. The
  // events are then processed so that the focus change has taken effect before any typing.
  void focus(QWidget* w) {
    QApplication::setActiveWindow(f.window.get());
    w->setFocus();
    QApplication::processEvents();
  }
  // Declared before the studio fixture, so it is built first and destroyed last.
  test::TempSupportDir support;
  StudioFixture f{QSize(500, 300)};
};

TEST_F(InputNodesTest, FocusedFieldKeepsTypingUnfocusedFieldFollowsTheStore) {
  f.store.pluginData = {{"form", {{"name", "Ann"}}}};
  f.render(form({{"type", "input"}, {"id", "name"}, {"bind", "pluginData.form.name"}, {"value", "fallback"}}));
  auto* edit = qobject_cast<QLineEdit*>(f.control("name"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "Ann");

  focus(edit);
  QTest::keyClicks(edit, "e");
  EXPECT_EQ(f.store.pluginData["form"]["name"], "Anne");  // written while typed
  // Changes the store behind the field's back. The notify and settle that follow give the view its
  // chance to rebuild with the new value.
  f.store.pluginData["form"]["name"] = "Changed elsewhere";
  f.store.notify();
  f.settle();
  EXPECT_EQ(edit->text(), "Anne");  // focused: never overwritten by a build

  edit->clearFocus();
  // Losing focus is followed by another notify, and the build it causes is the one expected to
  // bring in the store's text.
  f.store.notify();
  f.settle();
  EXPECT_EQ(edit->text(), "Changed elsewhere");
  // The rebuild must reuse the same widget, not replace it with one that happens to show the right
  // text.
  EXPECT_EQ(qobject_cast<QLineEdit*>(f.control("name")), edit);

  // A bound path that resolves to the empty text shows the node's own value.
  f.store.pluginData["form"]["name"] = "";
  f.store.notify();
  f.settle();
  EXPECT_EQ(edit->text(), "fallback");
}

// Covers two kinds of field that drop typed text at the next build: one marked readonly, and one
// with the id lastResponseText. Unlike the bound field above, focus does not protect what was
// typed.
TEST_F(InputNodesTest, ReadOnlyAndResponseInputsPutTheirOwnValueBack) {
  f.render(form({{"type", "column"},
                 {"id", "inner"},
                 {"children", Json::array({{{"type", "input"}, {"id", "ro"}, {"readonly", true}, {"value", "fixed"}},
                                           {{"type", "input"}, {"id", "lastResponseText"}, {"value", "r"}}})}}));
  for (const char* id : {"ro", "lastResponseText"}) {
    auto* edit = qobject_cast<QLineEdit*>(f.control(id));
    ASSERT_NE(edit, nullptr) << id;
    focus(edit);
    QTest::keyClicks(edit, "zz");
    EXPECT_TRUE(edit->text().endsWith("zz")) << id;  // typing stays possible
    f.store.notify();
    f.settle();
    EXPECT_FALSE(edit->text().endsWith("zz")) << id;  // even while focused
  }
}

// Typing "ab", waiting 15 ms, typing "c" and waiting 15 ms again stays under the 40 ms pause after
// the last key. The command is given with spaces around it and must be queued trimmed.
TEST_F(InputNodesTest, AutoCommitWaitsForThePauseAndQueuesTheChangeCommandOnce) {
  test::LogCapture log;
  f.render(form({{"type", "input"},
                 {"id", "q"},
                 {"bind", "pluginData.search.q"},
                 {"autoCommitOnChange", true},
                 {"changeCommand", " search.run "}}));
  auto* edit = qobject_cast<QLineEdit*>(f.control("q"));
  focus(edit);
  QTest::keyClicks(edit, "ab");
  QTest::qWait(15);
  QTest::keyClicks(edit, "c");
  EXPECT_TRUE(queued(log).isEmpty());
  QTest::qWait(15);
  EXPECT_TRUE(queued(log).isEmpty());  // each keystroke restarted the pause
  // The limit is generous for slow machines; the wait ends as soon as a command appears.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !queued(log).isEmpty(); }, 20000));
  // Waits twice the pause, so that a second commit would have time to show up in the log.
  QTest::qWait(80);
  EXPECT_EQ(queued(log), QStringList{"search.run"});
  EXPECT_EQ(f.store.pluginData["search"]["q"], "abc");

  // A pause of 0 commits on every keystroke; the node's own delay wins over the default.
  test::LogCapture eager;
  f.render(form({{"type", "input"}, {"id", "q2"}, {"autosave", true}, {"commitDelayMs", 0}, {"changeCommand", "x.now"}}));
  edit = qobject_cast<QLineEdit*>(f.control("q2"));
  focus(edit);
  QTest::keyClicks(edit, "12");
  // Checked without any wait: two keys, two commands, already queued when keyClicks returns.
  EXPECT_EQ(queued(eager), (QStringList{"x.now", "x.now"}));

  // Without auto-commit the value is written and no command runs.
  test::LogCapture quiet;
  // Bound to the same path as the first field, so it starts with "abc" and the typed "z" makes
  // "abcz".
  f.render(form({{"type", "input"}, {"id", "q3"}, {"bind", "pluginData.search.q"}, {"changeCommand", "x.never"}}));
  edit = qobject_cast<QLineEdit*>(f.control("q3"));
  focus(edit);
  QTest::keyClicks(edit, "z");
  QTest::qWait(100);
  EXPECT_TRUE(queued(quiet).isEmpty());
  EXPECT_EQ(f.store.pluginData["search"]["q"], "abcz");
}

TEST_F(InputNodesTest, TheDefaultPauseIs450Milliseconds) {
  // Undoes the 40 ms set by SetUp so that the real default applies.
  setDefaultCommitDelayForTesting(std::nullopt);
  f.render(form({{"type", "input"}, {"id", "q"}, {"autoSave", true}}));
  auto* edit = qobject_cast<QLineEdit*>(f.control("q"));
  focus(edit);
  QTest::keyClicks(edit, "a");
  // The timers are kept in the view's state by node id. Reading the interval of the pending one
  // checks the pause without waiting for it.
  const auto& timers = f.view->state().inputCommitTimers;
  ASSERT_TRUE(timers.count("q") && timers.at("q"));
  EXPECT_EQ(timers.at("q")->interval(), kDefaultCommitDelayMs);
  EXPECT_EQ(kDefaultCommitDelayMs, 450);
}

// Return runs the change command first and the submit command second, each at most once, and then
// gives up focus.
TEST_F(InputNodesTest, ReturnCommitsOnceThenSubmits) {
  struct Case {
    const char* name;
    Json extra;
    QStringList expected;
  };
  const Case cases[] = {
      {"change command only: one commit", {{"changeCommand", "c.change"}}, {"c.change"}},
      {"change then submit", {{"changeCommand", "c.change"}, {"submitCommand", "c.submit"}}, {"c.change", "c.submit"}},
      {"submit only", {{"submitCommand", "c.submit"}}, {"c.submit"}},
      {"auto-commit pending: cancelled, committed once",
       {{"changeCommand", "c.change"}, {"autoCommitOnChange", true}},
       {"c.change"}},
  };
  for (const auto& c : cases) {
    Json node{{"type", "input"}, {"id", "field"}, {"bind", "pluginData.f.v"}};
    // Lays the case's own keys over the shared node, so each case lists only what differs.
    node.update(c.extra);
    f.render(form(node));
    auto* edit = qobject_cast<QLineEdit*>(f.control("field"));
    ASSERT_NE(edit, nullptr);
    focus(edit);
    QTest::keyClicks(edit, "v");
    // Capture starts after the typing, so only what Return and the wait after it cause is
    // compared.
    test::LogCapture log;
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->hasFocus()) << c.name;  // editing complete releases focus
    QTest::qWait(100);                          // no pending auto-commit adds a second run
    EXPECT_EQ(queued(log), c.expected) << c.name;
    // Empties the bound value, so the next case does not start with the "v" typed in this one.
    f.store.pluginData = Json::object();
  }
}

TEST_F(InputNodesTest, APressOutsideReleasesFocusAndCommitsNothing) {
  test::LogCapture log;
  f.render({{"type", "column"},
            {"id", "root"},
            {"children", Json::array({{{"type", "input"}, {"id", "field"}, {"changeCommand", "c.change"}},
                                      {{"type", "text"}, {"id", "elsewhere"}, {"value", "Somewhere else"}}})}});
  auto* edit = qobject_cast<QLineEdit*>(f.control("field"));
  focus(edit);
  QTest::keyClicks(edit, "abc");
  QTest::mouseClick(f.control("elsewhere"), Qt::LeftButton);
  EXPECT_FALSE(edit->hasFocus());
  // Longer than the 40 ms pause, so a delayed commit would have been seen.
  QTest::qWait(50);
  EXPECT_TRUE(queued(log).isEmpty());
}

// A floating label needs a single line and a height of at least 44; otherwise its text becomes the
// hint, with line breaks shown as " / ". With no label given, the bind path serves as one.
TEST_F(InputNodesTest, LabelsHintsAndLines) {
  struct Case {
    const char* name;
    Json node;
    QString label;  // floating label, empty when none
    QString hint;
  };
  const Case cases[] = {
      {"bind path as label", {{"bind", "pluginData.a.b"}}, "pluginData.a.b", ""},
      {"two lines move into the hint", {{"label", "A\nB"}}, "", "A / B"},
      {"height 43 moves the label into the hint", {{"label", "L"}, {"height", 43}}, "", "L"},
      {"height 44 keeps a floating label", {{"label", "L"}, {"height", 44}}, "L", ""},
      {"hintText before placeholder", {{"label", "L"}, {"hintText", "H"}, {"placeholder", "P"}}, "L", "H"},
      {"placeholder", {{"label", "L"}, {"placeholder", "P"}}, "L", "P"},
  };
  for (const auto& c : cases) {
    Json node{{"type", "input"}, {"id", "field"}};
    node.update(c.node);
    f.render(form(node));
    auto* edit = qobject_cast<QLineEdit*>(f.control("field"));
    ASSERT_NE(edit, nullptr) << c.name;
    auto* label = edit->findChild<QLabel*>("inputLabel");
    // A label that exists but is hidden counts as none. Visibility is asked relative to the field,
    // so it does not depend on the window being shown.
    EXPECT_EQ(label && label->isVisibleTo(edit) ? label->text() : QString(), c.label) << c.name;
    EXPECT_EQ(edit->placeholderText(), c.hint) << c.name;
  }

  // An editable text area has 8 lines unless it says otherwise; maxLines 3 is a multi-line input.
  f.render(form({{"type", "textarea"}, {"id", "notes"}, {"value", "n"}}));
  auto* notes = qobject_cast<QPlainTextEdit*>(f.control("notes"));
  ASSERT_NE(notes, nullptr);
  EXPECT_FALSE(notes->isReadOnly());
  // Kept as a plain number because the next render may replace the widget. Only the order of the
  // two heights is compared, since exact pixels depend on the font.
  const int eight = notes->height();
  f.render(form({{"type", "textarea"}, {"id", "notes"}, {"value", "n"}, {"maxLines", 3}}));
  notes = qobject_cast<QPlainTextEdit*>(f.control("notes"));
  ASSERT_NE(notes, nullptr);
  EXPECT_LT(notes->height(), eight);
}

TEST_F(InputNodesTest, MultiLineReturnCompletesEditingInsteadOfANewLine) {
  test::LogCapture log;
  f.render(form({{"type", "input"}, {"id", "m"}, {"maxLines", 3}, {"bind", "pluginData.m.v"}, {"changeCommand", "m.c"}}));
  // maxLines 3 gives a plain text edit, whose usual answer to Return is a new line; here the key
  // must commit instead and leave the text as "one".
  auto* edit = qobject_cast<QPlainTextEdit*>(f.control("m"));
  ASSERT_NE(edit, nullptr);
  focus(edit);
  QTest::keyClicks(edit, "one");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(edit->toPlainText(), "one");
  EXPECT_EQ(f.store.pluginData["m"]["v"], "one");
  EXPECT_EQ(queued(log), QStringList{"m.c"});
}

TEST_F(InputNodesTest, CheckboxReadsAndWritesItsBind) {
  struct Case {
    Json value;
    bool ticked;
  };
  // Text values tick the box only for certain words, whatever their case: "Yes", "TRUE" and "1"
  // do, "on" and the empty text do not.
  const Case cases[] = {{"Yes", true}, {"TRUE", true}, {"1", true}, {"on", false}, {"", false}};
  for (const auto& c : cases) {
    f.store.pluginData = {{"opts", {{"flag", c.value}}}};
    f.render(form({{"type", "checkbox"}, {"id", "flag"}, {"bind", "pluginData.opts.flag"}, {"description", "More"}}));
    // The control registered under the node's id is a container, so the check box is looked up
    // inside it.
    auto* box = f.control("flag")->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), c.ticked) << c.value.dump();
    // With no label set, the box shows its bind path; the description does not take that place.
    EXPECT_EQ(box->text(), "pluginData.opts.flag");
  }
  // The last case left the flag as empty text, so the box starts unticked and the first click must
  // store true.
  auto* box = f.control("flag")->findChild<QCheckBox*>();
  box->click();
  EXPECT_EQ(f.store.pluginData["opts"]["flag"], true);  // "true" is stored as the boolean
  f.settle();
  EXPECT_TRUE(f.control("flag")->findChild<QCheckBox*>()->isChecked());
  box->click();
  EXPECT_EQ(f.store.pluginData["opts"]["flag"], false);
}

}  // namespace
}  // namespace korvane
