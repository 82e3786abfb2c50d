/*
 * Checks a colour control in two layers: plain functions that turn text into a 24-bit number and
 * back, and the rendered card with its sliders, swatch and text. The fixture renders one picker
 * bound to a path in the store, so a test sets the stored text first, renders, moves a slider and
 * reads the store again. A slider move reaches the store at once, while the card shows it only
 * after the fixture has settled.
 */
#include "renderer/colour_picker_node.h"

#include "renderer/node_box.h"
#include "studio_fixture.h"

#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ColourValue, ParsesColourTextsAndFallsBackToTheDefault) {
  struct Case {
    const char* text;
    int expected;
  };
  // Outer blanks, letter case and '#' signs at any place are dropped before the digits are
  // counted. Three digits are doubled one by one, so 0a0 becomes 00aa00. The signed texts have six
  // characters and would pass a plain number parser, yet they must give the default.
  const Case cases[] = {
      {"#2196f3", 0x2196f3},
      {"#FFF", 0xffffff},
      {"  #AbCdEf  ", 0xabcdef},
      {"##a1#b2c3", 0xa1b2c3},
      {"0a0", 0x00aa00},
      {"#12345678", kDefaultColourValue},
      {"", kDefaultColourValue},
      {"#", kDefaultColourValue},
      {"xyz", kDefaultColourValue},
      {"#12345g", kDefaultColourValue},
      {"+12345", kDefaultColourValue},
      {"-12345", kDefaultColourValue},
  };
  for (const Case& c : cases) EXPECT_EQ(parseColourValue(c.text), c.expected) << c.text;
  EXPECT_EQ(kDefaultColourValue, 0x2196f3);
}

TEST(ColourValue, FormatsAndMovesOneChannel) {
  EXPECT_EQ(formatColourValue(0), "#000000");
  EXPECT_EQ(formatColourValue(0xABC), "#000abc");
  EXPECT_EQ(formatColourValue(0xFFFFFF), "#ffffff");
  // Channel values are rounded and then held to 0..255: 127.6 becomes 128, which is 80 in hex, 300
  // becomes ff and -3 becomes 00.
  EXPECT_EQ(colourWithChannel(0x102030, ColourChannel::green, 127.6), "#108030");
  EXPECT_EQ(colourWithChannel(0xffffff, ColourChannel::red, 0), "#00ffff");
  EXPECT_EQ(colourWithChannel(0x102030, ColourChannel::blue, 300), "#1020ff");
  EXPECT_EQ(colourWithChannel(0x102030, ColourChannel::red, -3), "#002030");
}

class ColourPickerNode : public ::testing::Test {
 protected:
  void render(const Json& node) { fixture.render(Json{{"type", "column"}, {"id", "root"}, {"children", Json::array({node})}}); }
  QWidget* card() { return fixture.control("picker"); }
  QSlider* slider(const char* name) { return card()->findChild<QSlider*>(name); }
  QString shownText() { return card()->findChild<QLabel*>("colourText")->text(); }
  QColor swatch() { return *card()->findChild<NodeBox*>("colourSwatch")->decoration().background; }
  Json stored() { return fixture.store.pluginData["theme"]["primary"]; }

  test::StudioFixture fixture;
  const Json node{{"type", "colourPicker"}, {"id", "picker"}, {"bind", "pluginData.theme.primary"}};
};

TEST_F(ColourPickerNode, ShowsTheBoundColourAndWritesSliderMovesInLowerCase) {
  fixture.store.pluginData["theme"] = Json{{"primary", " #FFF "}};
  render(node);
  ASSERT_NE(card(), nullptr);
  EXPECT_EQ(shownText(), "#ffffff");
  EXPECT_EQ(swatch(), QColor(255, 255, 255));
  EXPECT_EQ(slider("greenSlider")->value(), 255);
  EXPECT_EQ(card()->findChild<QLabel*>("colourCaption")->text(), "pluginData.theme.primary") << "the bind path is the caption";

  slider("redSlider")->setValue(0);
  EXPECT_EQ(stored(), "#00ffff");
  // The label and swatch are read only after this, since they follow the store through a rebuild.
  fixture.settle();
  EXPECT_EQ(shownText(), "#00ffff");
  EXPECT_EQ(swatch(), QColor(0, 255, 255));

  // 16 is 10 in hex; red stays 00 from the move before, which the settled rebuild has taken in.
  slider("blueSlider")->setValue(16);
  EXPECT_EQ(stored(), "#00ff10") << "the other channels are the ones of the last build";
}

TEST_F(ColourPickerNode, AnythingButAColourShowsTheDefaultAndWritesNothing) {
  // Eight digits, empty text and a colour name each count as no colour.
  for (const char* bad : {"#12345678", "", "teal"}) {
    fixture.store.pluginData["theme"] = Json{{"primary", bad}};
    Json labelled = node;
    labelled["label"] = "Primary";
    labelled["type"] = "colorSlider";
    render(labelled);
    ASSERT_NE(card(), nullptr) << bad;
    EXPECT_EQ(shownText(), "#2196f3") << bad;
    EXPECT_EQ(slider("blueSlider")->value(), 0xf3) << bad;
    EXPECT_EQ(card()->findChild<QLabel*>("colourCaption")->text(), "Primary");
    EXPECT_EQ(stored(), bad) << "nothing is written until a slider moves";
  }
}

}  // namespace
}  // namespace korvane
