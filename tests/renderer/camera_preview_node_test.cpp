// The `cameraPreview` node over a fake camera: the node's options, the view's start, stop and flip
// with their status lines, failures, autoplay and release on removal; and the Qt Multimedia source on
// a machine without a camera.
#include "studio_fixture.h"
#include "support/fake_camera_preview.h"

#include "renderer/camera_preview_node.h"

#include <QCameraDevice>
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

// The machine's own camera through Qt Multimedia: without a device the view says so in the Part's words.
TEST(CameraPreviewQtSourceTest, NoCameraIsReported) {
  if (!QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has a camera";
  setCameraPreviewSources({});
  CameraPreviewView view(CameraPreviewOptions{});
  view.startCameraPreview();
  EXPECT_EQ(view.status(), QString::fromLatin1(kCameraUnavailable).arg(kNoCameraFound));
  EXPECT_FALSE(view.hasStream());
}

}  // namespace
}  // namespace korvane
