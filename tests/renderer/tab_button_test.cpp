// Tab buttons: caption, width and kind from the node, and presses of the caption and close button
// reported to the view's handler unless the store is sending.
#include "gesture_events.h"
#include "studio_fixture.h"

#include "renderer/tab_button_node.h"
#include "renderer/studio_view_state.h"

#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::GestureEvents;
using test::StudioFixture;

// Checks tab buttons on two levels. The first test feeds bare nodes to tabButtonLook and compares
// the computed look, with no widget involved. The fixture then renders a strip of two tabs through
// a StudioFixture, presses their parts and reads what a GestureEvents recorder collected. The
// recorder has to be attached to the view state before the presses, and the store's loading flag
// decides whether a press gets through.
TEST(TabButtonLookTest, CaptionWidthAndKind) {
  struct Case {
    const char* name;
    Json node;
    QString caption;
    bool compact, hasClose;
    int width;
  };
  // A close button adds 30 to the plain width: 128 + 30 = 158. The compact form needs both the "+"
  // text and the new-tab command, so either one alone gives an ordinary tab 128 wide. Blank text
  // counts as no text, yet a caption that has other characters keeps its outer blanks.
  const Case cases[] = {
      {"blank text", Json{{"text", "   "}}, "Untitled request", false, false, 128},
      {"no text", Json::object(), "Untitled request", false, false, 128},
      {"text kept with its blanks", Json{{"text", " Users "}}, " Users ", false, false, 128},
      {"with a close command", Json{{"text", "Users"}, {"closeCommand", "tabs.close"}}, "Users", false, true, 158},
      {"empty close command", Json{{"text", "Users"}, {"closeCommand", ""}}, "Users", false, false, 128},
      {"new-tab plus", Json{{"text", "+"}, {"command", "requestTabsFixed.newTab"}}, "+", true, false, 30},
      {"new-tab command with a caption", Json{{"text", "New"}, {"command", "requestTabsFixed.newTab"}}, "New", false,
       false, 128},
      {"plus with another command", Json{{"text", "+"}, {"command", "tabs.add"}}, "+", false, false, 128},
  };
  for (const Case& c : cases) {
    const TabButtonLook look = tabButtonLook(c.node);
    EXPECT_EQ(look.caption, c.caption) << c.name;
    EXPECT_EQ(look.compactNewTab, c.compact) << c.name;
    EXPECT_EQ(look.hasClose, c.hasClose) << c.name;
    EXPECT_EQ(look.width, c.width) << c.name;
  }
}

// Sends press and release straight to the widget. sendEvent returns only after delivery and does
// not take ownership, so the events can live on the stack.
void click(QWidget* w) {
  const QPoint at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  // The release names the left button as its cause but lists no button as still held.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

class TabButtonTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the recorder is in place before the first render.
  void SetUp() override { f.view->state().setNodeEvents(events); }
  void render() {
    f.render(Json{{"type", "row"},
                  {"id", "strip"},
                  {"children",
                   Json::array({Json{{"type", "tabButton"}, {"id", "plus"}, {"text", "+"},
                                     {"command", "requestTabsFixed.newTab"}},
                                Json{{"type", "tabButton"},
                                     {"id", "users"},
                                     {"text", "Users"},
                                     {"active", true},
                                     {"command", "requestTabsFixed.switchTab"},
                                     {"payload", {{"tabId", "t1"}}},
                                     {"closeCommand", "requestTabsFixed.closeTab"},
                                     {"closePayload", {{"tabId", "t1"}}}}})}});
  }
  // Gives null when the id has no control or the control is of another kind, so the tests assert
  // on it before using the result.
  TabButtonControl* tab(const std::string& id) { return qobject_cast<TabButtonControl*>(f.control(id)); }

  StudioFixture f{QSize(800, 200)};
  std::shared_ptr<GestureEvents> events = std::make_shared<GestureEvents>();
};

TEST_F(TabButtonTest, PressesOfTheCaptionCloseAndPlusButtonsAreReported) {
  render();
  ASSERT_TRUE(tab("plus") && tab("users"));
  EXPECT_EQ(tab("plus")->width(), 30);
  ASSERT_NE(tab("plus")->findChild<QToolButton*>(kNewTabButtonKey), nullptr);
  EXPECT_TRUE(tab("plus")->newTabButton()->isVisible());
  EXPECT_EQ(tab("users")->width(), 158);
  EXPECT_EQ(tab("users")->captionText(), "Users");
  EXPECT_TRUE(tab("users")->closeButton()->isVisible());

  // The order of these three presses fixes the indexes read from `seen` below: plus, caption,
  // close.
  tab("plus")->newTabButton()->click();
  click(tab("users")->captionArea());
  tab("users")->closeButton()->click();
  ASSERT_EQ(events->seen.size(), 3u);
  EXPECT_EQ(events->seen[0].kind, "tab");
  EXPECT_EQ(textOf(events->seen[0].value, "id"), "plus");
  EXPECT_EQ(events->seen[1].kind, "tab");
  EXPECT_EQ(textOf(events->seen[1].value, "command"), "requestTabsFixed.switchTab");
  // The close button reports its own kind, and no extra "tab" event comes with it, as the total of
  // three shows.
  EXPECT_EQ(events->seen[2].kind, "close");
  EXPECT_EQ(events->seen[2].value["closePayload"], (Json{{"tabId", "t1"}}));
}

TEST_F(TabButtonTest, NothingHappensWhileTheStoreIsSending) {
  // Set before the first build, so the controls are created while the store is already sending.
  f.store.loading = true;
  render();
  ASSERT_TRUE(tab("plus") && tab("users"));
  tab("plus")->newTabButton()->click();
  click(tab("users")->captionArea());
  tab("users")->closeButton()->click();
  EXPECT_TRUE(events->seen.empty());

  // Exactly one event afterwards shows that the three earlier presses were dropped, not held back
  // for later.
  f.store.loading = false;
  f.settle();
  click(tab("users")->captionArea());
  EXPECT_EQ(events->seen.size(), 1u);
}

}  // namespace
}  // namespace korvane
