// The compiled-in icon set: which icon an `icon` value names, that every drawing loads and takes the
// colour asked for, and that icon buttons draw these icons instead of their names.
#include "studio_fixture.h"

#include "renderer/icon_set.h"

#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

// Matching is exact and case-sensitive: "Add" misses "add" and falls back to the circle. Some
// names map to a differently named drawing, such as "done" to "check" and "upload" to
// "file_download", while "download" is no known name.
TEST(IconForNameTest, ExactNamesPickTheirIconsAndAnythingElseTheCircle) {
  struct Case {
    // Held as Json rather than text so that a number, a null and an object can be passed too.
    Json value;
    const char* icon;
  };
  const Case cases[] = {
      {"add", "add"},       {"check", "check"},         {"done", "check"},   {"delete", "trash"},
      {"trash", "trash"},   {"edit", "edit"},           {"send", "send"},    {"save", "save"},
      {"extension", "extension"}, {"upload", "file_download"}, {"folder", "folder"},
      {"Add", "circle"},    {"download", "circle"},     {"", "circle"},      {3, "circle"},
      {nullptr, "circle"},  {Json{{"name", "add"}}, "circle"},
  };
  for (const Case& c : cases) EXPECT_EQ(iconForName(&c.value), c.icon) << c.value.dump();
  // A null pointer is a separate case from the JSON null in the table, which arrives as a valid
  // pointer.
  EXPECT_EQ(iconForName(nullptr), "circle");
}

TEST(IconSetTest, EveryIconIsDrawnInTheColourAskedFor) {
  const QColor colour(200, 30, 40);
  for (const QString& name : iconSetNames()) {
    const QImage image = setIconPixmap(name, colour, QSize(48, 48)).toImage();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_EQ(image.size(), QSize(48, 48)) << name.toStdString();
    int inked = 0;
    bool otherColour = false;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // Edge pixels are partly transparent, and their stored colour can be off through rounding,
        // so only nearly opaque pixels are compared, with a tolerance of 2 per channel.
        if (pixel.alpha() < 250) continue;
        ++inked;
        if (std::abs(pixel.red() - 200) > 2 || std::abs(pixel.green() - 30) > 2 || std::abs(pixel.blue() - 40) > 2)
          otherColour = true;
      }
    // An empty drawing would leave otherColour false and pass the colour check, so a minimum of
    // solid pixels is required as well.
    EXPECT_GT(inked, 20) << name.toStdString();
    EXPECT_FALSE(otherColour) << name.toStdString();
  }
  // A disabled icon is drawn faded.
  const QImage disabled = setIcon("add", colour).pixmap(QSize(48, 48), QIcon::Disabled).toImage();
  // The centre pixel must lie on the drawing for this to work: its alpha has to be below half but
  // above zero, so faded and not missing.
  EXPECT_LT(disabled.pixelColor(24, 24).alpha(), 128);
  EXPECT_GT(disabled.pixelColor(24, 24).alpha(), 0);
}

TEST(IconSetTest, IconButtonsDrawTheSetsIconsNotTheirNames) {
  StudioFixture f(QSize(400, 200));
  f.render(Json{{"type", "column"},
                {"id", "root"},
                {"children",
                 Json::array({Json{{"type", "iconButton"}, {"id", "sendTool"}, {"icon", "send"}},
                              Json{{"type", "iconButton"}, {"id", "oddTool"}, {"icon", "Add"}}})}});
  // "Add" is no known name, so the second button must report the fallback circle.
  for (const auto& [id, icon] : {std::pair{"sendTool", "send"}, std::pair{"oddTool", "circle"}}) {
    auto* button = qobject_cast<QToolButton*>(f.control(id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_TRUE(button->text().isEmpty()) << id;
    EXPECT_EQ(button->property("iconName").toString(), icon) << id;
    EXPECT_FALSE(button->icon().pixmap(QSize(24, 24)).isNull()) << id;
  }
}

}  // namespace
}  // namespace korvane
