// The UI robot overlay: reading `uiRobot`, where the cursor, chip and caption go (including windows
// smaller than the clamps' range), the pixels it paints, the press animation, and that every click
// passes through it to the control beneath.
#include "shell/ui_robot_overlay.h"
#include "shell/qa_grid_overlay.h"
#include "shell/workspace_shell.h"
#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include "shell_window.h"
#include "support/temp_support_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

void settleOverlay() { test::settleShell(); }

Json robotData(Json robot) { return Json{{"uiRobot", std::move(robot)}}; }

// Only a JSON true shows or presses the robot, so the text "true" does neither. A text coordinate
// such as "7" falls back to 48, the number 5 becomes the label "5", a null label becomes empty,
// and " A " keeps its blanks.
TEST(UiRobotRead, OnlyTrueShowsAndBadValuesFallBack) {
  struct Case {
    const char* name;
    Json pluginData;
    bool visible;
    QPointF at;
    bool pressed;
    QString label;
    QString carry;
  } cases[] = {
      {"visible alone: the cursor at (48, 48)", robotData({{"visible", true}}), true, {48, 48}, false, "", ""},
      {"visible as text", robotData({{"visible", "true"}}), false, {48, 48}, false, "", ""},
      {"no entry", Json::object(), false, {48, 48}, false, "", ""},
      {"not a map", robotData(Json::array({1})), false, {48, 48}, false, "", ""},
      {"reals and texts",
       robotData({{"visible", true}, {"x", 10.5}, {"y", "7"}, {"pressed", "true"}, {"label", 5}, {"carry", " A "}}),
       true, {10.5, 48}, false, "5", " A "},
      {"pressed", robotData({{"visible", true}, {"x", -3}, {"y", 1e9}, {"pressed", true}, {"label", nullptr}}), true,
       {-3, 1e9}, true, "", ""},
  };
  for (const Case& c : cases) {
    const UiRobotState robot = readUiRobot(c.pluginData);
    EXPECT_EQ(robot.visible, c.visible) << c.name;
    // For a hidden robot only the flag is checked, so the other columns of those rows promise
    // nothing about the remaining fields.
    if (!c.visible) continue;
    EXPECT_EQ(QPointF(robot.x, robot.y), c.at) << c.name;
    EXPECT_EQ(robot.pressed, c.pressed) << c.name;
    EXPECT_EQ(robot.label, c.label) << c.name;
    EXPECT_EQ(robot.carry, c.carry) << c.name;
  }
}

TEST(UiRobotRead, TrailKeepsValidPointsInOrderWithoutALimit) {
  Json trail = Json::array({Json{{"x", 1}, {"y", 2}}, 3, Json{{"x", "a"}, {"y", 1}}, Json{{"x", 9}},
                            Json{{"x", 4.5}, {"y", 5}}, "text", nullptr});
  UiRobotState robot = readUiRobot(robotData({{"visible", true}, {"trail", trail}}));
  // Only two of the seven entries are maps with a number for both x and y; one map has the text
  // "a" as its x and another has no y.
  EXPECT_EQ(robot.trail, (std::vector<QPointF>{{1, 2}, {4.5, 5}}));

  Json longTrail = Json::array();
  for (int i = 0; i < 20000; ++i) longTrail.push_back(Json{{"x", i % 500}, {"y", i / 50}});
  robot = readUiRobot(robotData({{"visible", true}, {"trail", longTrail}}));
  ASSERT_EQ(robot.trail.size(), 20000u);
  // Both sides use integer arithmetic, so the last point, for i = 19999, is (499, 399); finding it
  // at the back shows that the tail is not dropped.
  EXPECT_EQ(robot.trail.back(), QPointF(19999 % 500, 19999 / 50));
  EXPECT_TRUE(readUiRobot(robotData({{"visible", true}, {"trail", "not a list"}})).trail.empty());
}

// Each layer sits at a fixed offset from the robot's point and is then clamped on each axis. From
// (48, 48) the cursor starts at 48 - 15 = 33 on both, the chip at 48 - 8 = 40 and 48 - 38 = 10,
// the caption at 48 + 38 = 86 and 48.
TEST(UiRobotGeometry, ClampsKeepEveryLayerInsideEvenInATinyWindow) {
  EXPECT_EQ(clampToBound(-5, 100), 0);
  EXPECT_EQ(clampToBound(50, 100), 50);
  EXPECT_EQ(clampToBound(500, 100), 100);
  EXPECT_EQ(clampToBound(50, -20), 0);  // a bound below 0: the origin, never an inverted range
  EXPECT_EQ(clampToBound(-50, -20), 0);

  // The row past the edges shows the upper bounds: the cursor stops 30 short of both, the chip 52,
  // the caption 360 across and 42 down. In a window 40 wide the chip's bound is 40 - 52 = -12,
  // which gives 0.
  struct Case {
    const char* name;
    QPointF centre;
    QSizeF window;
    QPointF cursor;
    QPointF chip;
    QPointF caption;
  } cases[] = {
      {"the default spot", {48, 48}, {1380, 900}, {33, 33}, {40, 10}, {86, 48}},
      {"the corner: the cursor is not centred on it", {0, 0}, {1380, 900}, {0, 0}, {0, 0}, {38, 0}},
      {"past the right and bottom edges", {5000, 5000}, {1380, 900}, {1350, 870}, {1328, 848}, {1020, 858}},
      {"a caption near the right edge", {1300, 400}, {1380, 900}, {1285, 385}, {1292, 362}, {1020, 400}},
      {"a window smaller than every layer", {48, 48}, {20, 10}, {0, 0}, {0, 0}, {0, 0}},
      {"no window at all", {500, 500}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      {"narrow but tall", {48, 300}, {40, 720}, {10, 285}, {0, 262}, {0, 300}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(robotCursorTopLeft(c.centre.x(), c.centre.y(), c.window), c.cursor) << c.name;
    EXPECT_EQ(robotChipTopLeft(c.centre.x(), c.centre.y(), c.window), c.chip) << c.name;
    EXPECT_EQ(robotCaptionTopLeft(c.centre.x(), c.centre.y(), c.window), c.caption) << c.name;
  }
}

TEST(UiRobotTrail, TwoPointsDrawOneSegmentOffsetBy15AndOneDrawsNothing) {
  auto paint = [](const std::vector<QPointF>& points) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintRobotTrail(painter, points);
    return image;
  };
  const QImage segment = paint({{10, 20}, {110, 20}});
  // The segment runs along y = 35 from x = 25 to x = 125.
  const QColor onLine = segment.pixelColor(75, 35);
  // x = 75 is the middle of the segment, clear of both ends. pixelColor undoes the premultiplied
  // format, so the channels read back as the pen's own colour although the stroke is translucent.
  EXPECT_NEAR(onLine.alphaF(), 0.72, 0.03);
  EXPECT_EQ(onLine.green(), 0xE6);
  EXPECT_EQ(onLine.red(), 0x00);
  EXPECT_EQ(segment.pixelColor(75, 20).alpha(), 0);  // not at the stored points' height
  EXPECT_EQ(segment.pixelColor(150, 35).alpha(), 0);
  EXPECT_GT(segment.pixelColor(126, 35).alpha(), 0);  // the round cap

  // A fully transparent premultiplied pixel is four zero bytes, so an image of zero bytes alone
  // proves that nothing was drawn, whatever the colour.
  const QImage single = paint({{10, 20}});
  EXPECT_TRUE(
      std::all_of(single.constBits(), single.constBits() + single.sizeInBytes(), [](uchar b) { return b == 0; }));
}

// --- the overlay over the workspace ---

struct RobotWindow : test::ShellWindow {
  // The store merges these keys into the entry already there: a call with only carry and label
  // keeps the earlier visible, x and y. Tests build on that, so the order of their calls matters.
  void setRobot(Json robot) {
    store.setPluginDataEntry("uiRobot", std::move(robot));
    settleOverlay();
  }
  UiRobotOverlay* overlay() const { return shell->robotOverlay(); }
  QImage picture() const {
    QImage image(shell->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // With DrawChildren alone the overlay's background is left out, and the workspace beneath is
    // not rendered either, so a pixel that nothing painted stays at alpha 0.
    overlay()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
};

TEST(UiRobotOverlayWindow, FollowsTheEntryAndDrawsCursorChipAndCaption) {
  RobotWindow f;
  ASSERT_NE(f.overlay(), nullptr);
  EXPECT_FALSE(f.overlay()->isVisible());

  f.setRobot({{"visible", true}});
  EXPECT_TRUE(f.overlay()->isVisible());
  EXPECT_EQ(f.overlay()->geometry(), f.shell->rect());
  EXPECT_EQ(f.overlay()->cursorRect(), QRectF(33, 33, 30, 30));
  EXPECT_TRUE(f.overlay()->chipRect().isEmpty());
  EXPECT_TRUE(f.overlay()->captionRect().isEmpty());
  QImage image = f.picture();
  EXPECT_EQ(image.pixelColor(48, 48), QColor(0x00, 0xE6, 0x76));
  EXPECT_EQ(image.pixelColor(48, 34), QColor(Qt::white));  // the border, inside the circle
  EXPECT_EQ(image.pixelColor(200, 200).alpha(), 0);

  // A blank carry and label show nothing; one with blanks around a word is shown with them.
  f.setRobot({{"x", 400}, {"y", 300}, {"carry", "   "}, {"label", "  "}});
  EXPECT_TRUE(f.overlay()->chipRect().isEmpty());
  EXPECT_TRUE(f.overlay()->captionRect().isEmpty());
  f.setRobot({{"carry", " A "}, {"label", " Typing into the URL field "}});
  // Taken from x 400 and y 300, kept from the earlier call: 400 - 8 = 392 and 300 - 38 = 262,
  // while the caption starts at 400 + 38 = 438.
  EXPECT_EQ(f.overlay()->chipRect(), QRectF(392, 262, 44, 34));
  const QRectF caption = f.overlay()->captionRect();
  EXPECT_EQ(caption.topLeft(), QPointF(438, 300));
  EXPECT_LE(caption.width(), 340);
  image = f.picture();
  const QColor chipFill = image.pixelColor(392 + 22, 262 + 5);  // above the text and the cursor
  EXPECT_LT(chipFill.red(), 10);
  EXPECT_NEAR(chipFill.alphaF(), 0.78, 0.03);
  EXPECT_EQ(image.pixelColor(392, 262 + 17).rgb(), QColor(Qt::white).rgb());  // the chip's border
  const QColor captionFill = image.pixelColor(int(caption.left()) + 4, int(caption.center().y()));
  EXPECT_NEAR(captionFill.alphaF(), 0.72, 0.03);
  // A change repaints the layers' places only, which cover all of them.
  const QRect painted = f.overlay()->paintedBounds();
  for (const QRectF& layer : {f.overlay()->cursorRect(), f.overlay()->chipRect(), caption})
    EXPECT_TRUE(painted.contains(layer.toAlignedRect()));
  EXPECT_LT(painted.width(), f.shell->width());

  // A long caption near the right edge starts at W - 360 and stays 340 wide at most.
  f.setRobot({{"x", 990}, {"label", QString(200, QLatin1Char('w')).toStdString()}});
  // 990 + 38 = 1028 is beyond the bound, so the caption moves back to 640 and, at 340 wide, ends
  // at 980, inside the shell.
  EXPECT_EQ(f.overlay()->captionRect().left(), 1000 - 360);
  EXPECT_EQ(f.overlay()->captionRect().width(), 340);

  f.setRobot({{"visible", false}});
  EXPECT_FALSE(f.overlay()->isVisible());
}

// A plugin command's setPluginData answer is written without a notification and followed by an app
// refresh; the overlay follows that refresh, not only the store's notifications.
TEST(UiRobotOverlayWindow, FollowsAnEntryWrittenQuietlyAtTheNextRebuild) {
  RobotWindow f;
  // The last argument, false, keeps the store from notifying, so the overlay can learn of this
  // entry only through the setAppDefinition call that follows, even though that definition is
  // empty.
  f.store.setPluginDataEntry("uiRobot", Json{{"visible", true}, {"x", 200}, {"y", 120}}, false);
  f.shell->setAppDefinition(Json::object());
  settleOverlay();
  ASSERT_TRUE(f.overlay()->isVisible());
  EXPECT_EQ(f.overlay()->cursorRect().topLeft(), QPointF(185, 105));

  f.store.setPluginDataEntry("uiRobot", Json{{"x", 600}}, false);
  f.shell->setAppDefinition(Json::object());
  settleOverlay();
  EXPECT_EQ(f.overlay()->cursorRect().topLeft(), QPointF(585, 105));

  f.store.setPluginDataEntry("uiRobot", Json{{"visible", false}}, false);
  f.shell->setAppDefinition(Json::object());
  settleOverlay();
  EXPECT_FALSE(f.overlay()->isVisible());
}

TEST(UiRobotOverlayWindow, ATinyWindowKeepsTheCursorAndChipAtTheOrigin) {
  RobotWindow f;
  f.window->setMinimumSize(1, 1);
  f.window->resize(20, 12);
  f.shell->setGeometry(0, 0, 20, 12);
  f.setRobot({{"visible", true}, {"x", 300}, {"y", 200}, {"carry", "C"}, {"label", "L"}});
  EXPECT_EQ(f.overlay()->windowSize(), QSizeF(20, 12));
  // 300 - 15 would put the cursor at 285, but its bound is 20 - 30 = -10, so it goes to 0 rather
  // than to a negative place.
  EXPECT_EQ(f.overlay()->cursorRect().topLeft(), QPointF(0, 0));
  EXPECT_EQ(f.overlay()->chipRect().topLeft(), QPointF(0, 0));
  EXPECT_EQ(f.overlay()->captionRect().topLeft(), QPointF(0, 0));
  const QImage image = f.picture();  // paints without failing
  EXPECT_FALSE(image.isNull());
}

TEST(UiRobotOverlayWindow, PressingAnimatesTheCursorScaleIn90Milliseconds) {
  RobotWindow f;
  f.setRobot({{"visible", true}});
  EXPECT_EQ(f.overlay()->cursorScale(), 1);
  // Polls until the animation stops. The 3000 ms limit only keeps a stuck animation from hanging
  // the run; the check after the loop then reports it.
  auto waitForScale = [&f](double scale) {
    QElapsedTimer clock;
    clock.start();
    while (f.overlay()->isScaleAnimating() && clock.elapsed() < 3000) QTest::qWait(10);
    EXPECT_FALSE(f.overlay()->isScaleAnimating());
    EXPECT_DOUBLE_EQ(f.overlay()->cursorScale(), scale);
  };
  // Written straight to the store, because setRobot would also run events and the animation could
  // finish before the next two checks. They need the overlay to react to the notification within
  // this call.
  f.store.setPluginDataEntry("uiRobot", Json{{"pressed", true}});
  EXPECT_TRUE(f.overlay()->isScaleAnimating());
  EXPECT_LT(f.overlay()->cursorScale(), 1.22);
  waitForScale(1.22);
  f.store.setPluginDataEntry("uiRobot", Json{{"pressed", false}});
  EXPECT_TRUE(f.overlay()->isScaleAnimating());
  waitForScale(1);
}

TEST(UiRobotOverlayWindow, ClicksPassThroughToTheControlBeneath) {
  // A plain button under the overlay gets the click at the cursor's centre.
  {
    test::TempSupportDir dir;
    WorkspaceStore store;
    QWidget window;
    window.resize(300, 200);
    auto* button = new QPushButton(QStringLiteral("Beneath"), &window);
    button->setGeometry(20, 20, 80, 60);
    // Created after the button, so it is stacked above it and would take the click if it did not
    // let mouse events through.
    auto* overlay = new UiRobotOverlay(&store, &window);
    overlay->setGeometry(0, 0, 300, 200);
    store.setPluginDataEntry("uiRobot", Json{{"visible", true}, {"x", 60}, {"y", 50}, {"label", "here"}});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    ASSERT_TRUE(overlay->isVisible());
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // Sent to the native window so that Qt itself looks for the widget at that point; a click sent
    // to the button would bypass the overlay. The point is the button's centre: 20 + 80 / 2 and 20
    // + 60 / 2.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 50));
    settleOverlay();
    EXPECT_EQ(clicks, 1);
  }
  // Over the workspace with the QA grid on, the grid beneath takes the click at the cursor.
  RobotWindow f;
  f.store.setPluginDataEntry("qaGridPlugin", Json{{"enabled", true}});
  f.setRobot({{"visible", true}, {"x", 100}, {"y", 100}, {"carry", "C"}});
  QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
  settleOverlay();
  // The whole map is compared, so exactly one cell may be marked. Its key is worked out from the
  // clicked point and the shell's width of 1000.
  EXPECT_EQ(f.store.pluginData["qaGridPlugin"]["hidden"],
            (Json{{qaGridBoxKey(qaGridCellAt(24, 1000, QPointF(100, 100)).number), true}}));
}

}  // namespace
}  // namespace korvane
