// The `cameraPreview` node over a fake camera: the node's options, the view's start, stop and flip
// with their status lines, failures, autoplay and release on removal, the picture (mirrored for the
// front camera) and the status line laid over it; and the devices module's source on a machine
// without a camera.
#include "studio_fixture.h"
#include "support/fake_camera_preview.h"
#include "support/scoped_environment.h"

#include "renderer/camera_preview_node.h"
#include "renderer/devices_module.h"

#include <QCameraDevice>
#include <QImage>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

TEST(CameraPreviewNodeTest, NodeOptions) {
  struct Case {
    const char* name;
    Json node;
    CameraPreviewOptions expected;
  };
  const Case cases[] = {
      {"defaults", Json::object(), {false, false, "user", 320}},
      {"short is raised", {{"height", 100}}, {false, false, "user", 280}},
      {"tall is cut", {{"height", 1000}}, {false, false, "user", 720}},
      {"height as text is ignored", {{"height", "500"}}, {false, false, "user", 320}},
      {"audio", {{"audio", true}}, {true, false, "user", 320}},
      {"microphone", {{"allowMicrophone", true}, {"audio", false}}, {true, false, "user", 320}},
      {"rear camera and autoplay", {{"facingMode", "environment"}, {"autoplay", true}}, {false, true, "environment", 320}},
      {"other facing text passes", {{"facingMode", "left"}, {"autoplay", "yes"}}, {false, false, "left", 320}},
  };
  for (const Case& c : cases) EXPECT_EQ(cameraPreviewOptionsOf(c.node), c.expected) << c.name;
}

class CameraPreviewViewTest : public ::testing::Test {
 protected:
  CameraPreviewView* render(Json keys) {
    Json node{{"type", "cameraPreview"}, {"id", "cam"}};
    for (auto it = keys.begin(); it != keys.end(); ++it) node[it.key()] = it.value();
    f.render({{"type", "column"}, {"id", "root"}, {"children", Json::array({node})}});
    return qobject_cast<CameraPreviewView*>(f.control("cam"));
  }
  test::FakeCameraPreviews camera;
  StudioFixture f;
};

TEST_F(CameraPreviewViewTest, StartStopAndFlip) {
  CameraPreviewView* view = render({{"height", 400}, {"audio", true}});
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->height(), 400);
  EXPECT_EQ(view->status(), kCameraIdle);
  EXPECT_FALSE(view->stopButton()->isEnabled());
  EXPECT_TRUE(camera.state->starts.empty());  // nothing starts without autoplay

  QTest::mouseClick(view->startButton(), Qt::LeftButton);
  EXPECT_EQ(view->status(), "Camera running - Fake camera");
  ASSERT_EQ(camera.state->starts.size(), 1u);
  EXPECT_TRUE(camera.state->starts[0].audio);
  EXPECT_EQ(camera.state->starts[0].facingMode, "user");
  EXPECT_TRUE(view->stopButton()->isEnabled());

  // A second start replaces the stream without the stopped line.
  QTest::mouseClick(view->startButton(), Qt::LeftButton);
  EXPECT_EQ(camera.state->stops, 1);
  EXPECT_EQ(camera.state->running, 1);
  EXPECT_EQ(view->status(), "Camera running - Fake camera");

  QTest::mouseClick(view->flipButton(), Qt::LeftButton);
  EXPECT_EQ(camera.state->starts.back().facingMode, "environment");
  EXPECT_EQ(camera.state->running, 1);

  QTest::mouseClick(view->stopButton(), Qt::LeftButton);
  EXPECT_EQ(view->status(), kCameraStopped);
  EXPECT_EQ(camera.state->running, 0);
  EXPECT_FALSE(view->stopButton()->isEnabled());

  // A new facing mode from the node is taken for the next start.
  render({{"height", 400}, {"facingMode", "environment"}});
  camera.state->label = "  ";
  view->startCameraPreview();
  EXPECT_EQ(camera.state->starts.back().facingMode, "environment");
  EXPECT_FALSE(camera.state->starts.back().audio);
  EXPECT_EQ(view->status(), kCameraRunning);
}

TEST_F(CameraPreviewViewTest, FailedStartShowsTheCaptureText) {
  camera.state->failure = "Permission denied.";
  CameraPreviewView* view = render({});
  ASSERT_NE(view, nullptr);
  view->startCameraPreview();
  EXPECT_EQ(view->status(), "Camera unavailable: Permission denied.");
  EXPECT_FALSE(view->hasStream());
  EXPECT_TRUE(view->startButton()->isEnabled());
  camera.state->failure.reset();
  view->startCameraPreview();
  EXPECT_TRUE(view->hasStream());
}

TEST_F(CameraPreviewViewTest, AutoplayStartsAndRemovalReleasesTheStream) {
  CameraPreviewView* view = render({{"autoplay", true}, {"facingMode", "environment"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return camera.state->running == 1; }, 5000));
  EXPECT_EQ(camera.state->starts[0].facingMode, "environment");
  f.render({{"type", "column"}, {"id", "root"}, {"children", Json::array()}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return camera.state->running == 0; }, 5000));
}

// A frame whose left half is red and right half blue, so that a mirrored picture shows.
QImage halvesFrame() {
  QImage frame(64, 32, QImage::Format_RGB32);
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, x < frame.width() / 2 ? 0xffff0000u : 0xff0000ffu);
  return frame;
}

// Which colour the picture shows near its left edge.
QColor leftOfPicture(CameraPreviewView* view) {
  QWidget* picture = view->picture();
  const QImage shot = picture->grab().toImage();
  return shot.pixelColor(3, shot.height() / 2);
}

// The front camera's picture is mirrored, the rear one's not; a flip or a new facing mode from the
// node turns the mirroring at once.
TEST_F(CameraPreviewViewTest, FrontCameraPictureIsMirrored) {
  struct Case {
    const char* name;
    const char* facingMode;
    QColor left;
  };
  const Case cases[] = {
      {"front camera", "user", Qt::blue},
      {"rear camera", "environment", Qt::red},
      {"other camera", "left", Qt::red},
  };
  for (const Case& c : cases) {
    f.render({{"type", "column"}, {"id", "root"}, {"children", Json::array()}});  // a fresh view per case
    CameraPreviewView* view = render({{"facingMode", c.facingMode}});
    ASSERT_NE(view, nullptr) << c.name;
    view->startCameraPreview();
    ASSERT_TRUE(view->hasStream()) << c.name;
    ASSERT_TRUE(camera.state->frames) << c.name;
    camera.state->frames(halvesFrame());
    EXPECT_EQ(leftOfPicture(view), c.left) << c.name;
  }

  CameraPreviewView* view = render({{"facingMode", "environment"}});
  view->startCameraPreview();
  EXPECT_FALSE(view->picture()->mirrored());
  view->flipCameraFacing();
  EXPECT_TRUE(view->picture()->mirrored());
  render({{"facingMode", "user"}});  // the node's change is taken as the view's own
  render({{"facingMode", "environment"}});
  EXPECT_FALSE(view->picture()->mirrored());
  EXPECT_EQ(camera.state->starts.back().facingMode, "user");  // the running stream is not restarted
}

// The status line lies over the top of the picture, inset from its sides, and shows at most four
// lines of a long text, the last cut; the view's status keeps the whole text.
TEST_F(CameraPreviewViewTest, StatusLineLiesOverThePicture) {
  CameraPreviewView* view = render({});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
  QWidget* area = view->pictureArea();
  QLabel* line = view->statusLine();
  ASSERT_EQ(line->parentWidget(), area);
  const QRect bounds = line->geometry();
  EXPECT_EQ(bounds.top(), 8);
  EXPECT_EQ(bounds.left(), 8);
  EXPECT_EQ(bounds.right(), area->width() - 1 - 8);
  EXPECT_GT(area->height(), bounds.height() * 3);  // the picture fills the height under it
  EXPECT_EQ(line->text(), kCameraIdle);

  std::string words;
  for (int i = 0; i < 80; ++i) words += "the camera refused the request ";
  camera.state->failure = words;
  view->startCameraPreview();
  const QString shown = line->text();
  EXPECT_EQ(view->status(), QString::fromLatin1(kCameraUnavailable).arg(QString::fromStdString(words)));
  EXPECT_LE(shown.count(QLatin1Char('\n')), kCameraStatusMaxLines - 1);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(line->height(), line->fontMetrics().lineSpacing() * kCameraStatusMaxLines + 12);

  // The text's own line breaks count among the four.
  camera.state->failure = "one\ntwo\nthree\nfour\nfive";
  view->startCameraPreview();
  EXPECT_EQ(line->text(), "Camera unavailable: one\ntwo\nthree\nfour five");
}

// The machine's own camera through the devices module: without a device the view says so.
TEST(CameraPreviewQtSourceTest, NoCameraIsReported) {
  if (!QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has a camera";
  setCameraPreviewSources({});
  CameraPreviewView view(CameraPreviewOptions{});
  view.startCameraPreview();
  EXPECT_EQ(view.status(), QString::fromLatin1(kCameraUnavailable).arg(kNoCameraFound));
  EXPECT_FALSE(view.hasStream());
}

// A preview never started opens no device support; without the devices module a start says why.
TEST(CameraPreviewQtSourceTest, WithoutTheDevicesModuleTheStartSaysSo) {
  const test::ScopedEnvironment moduleMissing(kDevicesModule.variable, "/nonexistent/libkorvane_devices.so");
  setCameraPreviewSources({});
  const bool loadedBefore = devicesModuleLoaded();
  CameraPreviewView view(CameraPreviewOptions{});
  EXPECT_EQ(devicesModuleLoaded(), loadedBefore);
  view.startCameraPreview();
  EXPECT_EQ(view.status(), QString::fromLatin1(kCameraUnavailable).arg(kDevicesModuleMissing));
  EXPECT_FALSE(view.hasStream());
}

}  // namespace
}  // namespace korvane
