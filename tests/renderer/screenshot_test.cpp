// Draws the default studio in a 1380 x 900 window and writes it as a PNG into the test output, so a
// person can look at it.
#include "plugins/app_definition.h"
#include "renderer/studio_view.h"
#include "support/app_root_window.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ScreenshotTest, DefaultStudioIsWrittenAsPng) {
  TargetRegistry::instance().clear();
  test::AppRootWindow shown(1380, 900);
  QWidget& window = shown.window;
  AppRoot* root = shown.root;
  root->setAppDefinition(defaultAppDefinition());
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), "Korvane");
  ASSERT_NE(root->defaultStudioView(), nullptr);
  EXPECT_GE(root->defaultStudioView()->buildCount(), 1);
  EXPECT_NE(TargetRegistry::instance().record("mainPanel"), nullptr);

  const QString file = test::testOutputFile("default_studio.png");
  // Checked in memory: another run of the suite may be writing the same file.
  const QImage image = window.grab().toImage();
  ASSERT_TRUE(image.save(file, "PNG"));
  EXPECT_EQ(image.size(), QSize(1380, 900));
  // The default theme: the main panel in its surface colour, the side panels in its background colour.
  root->defaultStudioView()->refreshTargetRects();
  const auto& rects = TargetRegistry::instance().targetRects;
  ASSERT_TRUE(rects.count("mainPanel") && rects.count("rightPanel"));
  const QRectF main = rects.at("mainPanel"), right = rects.at("rightPanel");
  EXPECT_EQ(image.pixelColor(main.center().toPoint()), QColor("#f5f5f5"));
  EXPECT_EQ(image.pixelColor(right.center().toPoint()), QColor("#ffffff"));
  EXPECT_LE(main.right(), right.left() + 1);
  TargetRegistry::instance().clear();
}

}  // namespace
}  // namespace korvane
