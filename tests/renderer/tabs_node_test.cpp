// The `tabs` node: captions from label, title or "Tab"; pages of rendered children or one content
// node; the "no children" line for anything but a non-empty list; the selected tab kept across
// rebuilds.
#include "studio_fixture.h"

#include "renderer/tabs_node.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

Json tabText(const std::string& id, const std::string& value) { return {{"type", "text"}, {"id", id}, {"value", value}}; }

Json tabsNode(Json keys) {
  Json node{{"type", "tabs"}, {"id", "tabs"}};
  for (auto it = keys.begin(); it != keys.end(); ++it) node[it.key()] = it.value();
  return node;
}

class TabsNodeTest : public ::testing::Test {
 protected:
  void render(const Json& node) { f.render({{"type", "column"}, {"id", "root"}, {"children", Json::array({node})}}); }
  TabsControl* tabs() const { return qobject_cast<TabsControl*>(f.control("tabs")); }
  QStringList captions() const {
    QStringList list;
    for (int i = 0; tabs() && i < tabs()->tabBar()->count(); ++i) list << tabs()->tabBar()->tabText(i);
    return list;
  }
  StudioFixture f;
};

TEST_F(TabsNodeTest, CaptionsAndPages) {
  render(tabsNode({{"height", 200},
                   {"tabs", Json::array({
                                {{"label", "One"}, {"title", "ignored"}, {"children", Json::array({tabText("a", "A"), 5, tabText("b", "B")})}},
                                {{"title", "Two"}, {"content", tabText("c", "C")}},
                                {{"label", nullptr}, {"children", "not a list"}, {"content", tabText("d", "D")}},
                                "not a map",
                            })}}));
  ASSERT_NE(tabs(), nullptr);
  EXPECT_EQ(captions(), QStringList({"One", "Two", "Tab", "Tab"}));
  EXPECT_EQ(tabs()->pageArea()->height(), 200);
  EXPECT_EQ(tabs()->tabBar()->currentIndex(), 0);
  // Page one: its map children in order, the number skipped; page two: its content node; page
  // three: content, as children is not a list; the entry that is not a map: an empty page.
  ASSERT_NE(f.control("a"), nullptr);
  EXPECT_EQ(f.control("a")->parentWidget(), tabs()->page(0));
  EXPECT_EQ(f.control("b")->parentWidget(), tabs()->page(0));
  EXPECT_LT(f.control("a")->y(), f.control("b")->y());
  EXPECT_EQ(f.control("c")->parentWidget(), tabs()->page(1));
  EXPECT_EQ(f.control("d")->parentWidget(), tabs()->page(2));
  ASSERT_NE(tabs()->page(3), nullptr);
  EXPECT_TRUE(tabs()->page(3)->findChildren<QWidget*>().isEmpty());
  // Pages scroll vertically inside the page area.
  EXPECT_NE(qobject_cast<QScrollArea*>(tabs()->pageArea()->widget(0)), nullptr);
}

TEST_F(TabsNodeTest, WithoutAListOfTabsShowsTheNoChildrenLine) {
  struct Case {
    const char* name;
    Json keys;
  };
  const Case cases[] = {
      {"nothing", Json::object()},
      {"empty list", {{"tabs", Json::array()}}},
      // `children` is read only when `tabs` is absent.
      {"tabs is a map", {{"tabs", {{"label", "x"}}}, {"children", Json::array({{{"label", "Kept out"}}})}}},
      {"children is text", {{"children", "x"}}},
  };
  for (const Case& c : cases) {
    render(tabsNode(c.keys));
    auto* label = qobject_cast<QLabel*>(f.control("tabs"));
    ASSERT_NE(label, nullptr) << c.name;
    EXPECT_EQ(label->text(), kTabsWithoutChildrenText) << c.name;
  }
  // Without `tabs`, the node's children are its tabs.
  render(tabsNode({{"children", Json::array({{{"label", "From children"}, {"content", tabText("c", "C")}}})}}));
  EXPECT_EQ(captions(), QStringList({"From children"}));
  EXPECT_NE(f.control("c"), nullptr);
}

TEST_F(TabsNodeTest, SelectionAndPageControlsSurviveRebuilds) {
  const Json node = tabsNode({{"tabs", Json::array({{{"label", "One"}, {"content", {{"type", "input"}, {"id", "in"}}}},
                                                    {{"label", "Two"}, {"content", tabText("t", "T")}}})}});
  render(node);
  ASSERT_NE(tabs(), nullptr);
  TabsControl* before = tabs();
  QWidget* input = f.control("in");
  tabs()->tabBar()->setCurrentIndex(1);
  EXPECT_EQ(tabs()->pageArea()->currentIndex(), 1);
  Json renamed = node;
  renamed["tabs"][1]["label"] = "Second";
  render(renamed);
  EXPECT_EQ(tabs(), before);
  EXPECT_EQ(f.control("in"), input);
  EXPECT_EQ(captions(), QStringList({"One", "Second"}));
  EXPECT_EQ(tabs()->tabBar()->currentIndex(), 1);
  EXPECT_EQ(tabs()->pageArea()->currentIndex(), 1);
  // A tab fewer: the selection falls back to the first tab.
  Json shorter = node;
  shorter["tabs"].erase(1);
  render(shorter);
  EXPECT_EQ(captions(), QStringList({"One"}));
  EXPECT_EQ(tabs()->tabBar()->currentIndex(), 0);
  EXPECT_EQ(f.control("in"), input);
}

}  // namespace
}  // namespace korvane
