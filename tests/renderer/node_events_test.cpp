// The controls of a view report to the view's NodeEvents, without any command layer behind them: the
// report carries the final node map (runtime overrides applied), a dropdown's bind and chosen value,
// and an input's change and submit commands in that order.
#include "studio_fixture.h"

#include "renderer/node_events.h"
#include "renderer/studio_view_state.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

// Each override appends one line to the same vector, so a test checks the order across the
// different kinds of report as well as their contents. The text starts with the kind and then
// gives what was read from the node the view passed in, which shows which version of the node
// reached the handler.
class RecordingNodeEvents : public NodeEvents {
 public:
  void buttonPressed(StudioViewState&, const Json& node) override { seen.push_back("button " + textOf(node, "label")); }
  void iconButtonPressed(StudioViewState&, const Json& node) override {
    seen.push_back("icon " + textOf(node, "tooltip"));
  }
  void dropdownChanged(StudioViewState&, const Json& node, const std::string& bind, const std::string& value) override {
    seen.push_back("dropdown " + textOf(node, "id") + " " + bind + "=" + value);
  }
  void inputCommandSubmitted(StudioViewState&, const std::string& command, const Json& node) override {
    seen.push_back("input " + textOf(node, "id") + " " + command);
  }
  std::vector<std::string> seen;
};

TEST(NodeEventsTest, ControlsReportToTheViewsHandler) {
  StudioFixture f(QSize(600, 400));
  auto events = std::make_shared<RecordingNodeEvents>();
  // Handler and override are both in place before the first render. The override replaces the
  // label "Go" of the node with the id go, so the report must read "button Overridden".
  f.view->state().setNodeEvents(events);
  f.view->state().setRuntimeOverride("go", {{"label", "Overridden"}});
  f.render({{"type", "column"},
            {"id", "root"},
            {"children",
             {{{"type", "button"}, {"id", "go"}, {"label", "Go"}, {"command", "x.go"}},
              {{"type", "button"}, {"id", "off"}, {"label", "Off"}, {"disabled", true}},
              {{"type", "iconButton"}, {"id", "tool"}, {"icon", "no-such-icon"}, {"tooltip", "Tool"}},
              {{"type", "dropdown"}, {"id", "dd"}, {"bind", "pluginData.p.choice"}, {"items", {"a", "b"}}},
              {{"type", "input"},
               {"id", "field"},
               {"changeCommand", "x.change"},
               {"submitCommand", "x.submit"}}}}});

  // The button and dropdown targets wrap the Qt widget, so it is looked up among their children,
  // while the icon button and input targets are the widget itself and are cast.
  auto* go = f.control("go")->findChild<QPushButton*>();
  auto* off = f.control("off")->findChild<QPushButton*>();
  auto* tool = qobject_cast<QToolButton*>(f.control("tool"));
  auto* combo = f.control("dd")->findChild<QComboBox*>();
  auto* field = qobject_cast<QLineEdit*>(f.control("field"));
  ASSERT_TRUE(go && off && tool && combo && field);

  QTest::mouseClick(go, Qt::LeftButton);
  // A disabled button reports nothing, so the expected list has no line for Off.
  QTest::mouseClick(off, Qt::LeftButton);
  QTest::mouseClick(tool, Qt::LeftButton);
  combo->setFocus();
  // One step down gives b, so the dropdown must start on a, its first item, although the test
  // stores nothing under its bind.
  QTest::keyClick(combo, Qt::Key_Down);
  field->setFocus();
  // Return reports both commands even though no text was typed.
  QTest::keyClick(field, Qt::Key_Return);

  const std::vector<std::string> expected{"button Overridden", "icon Tool", "dropdown dd pluginData.p.choice=b",
                                          "input field x.change", "input field x.submit"};
  EXPECT_EQ(events->seen, expected);
}

}  // namespace
}  // namespace korvane
