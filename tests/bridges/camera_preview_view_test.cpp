// The camera preview view against a fake capture: its status line and buttons through start, stop,
// flip and removal, and the streams it asks for and releases. The Qt capture on this machine, which
// has no camera, shows its error.
#include "device_fakes.h"

#include "bridges/camera_capture_qt.h"
#include "bridges/camera_preview_view.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

using Log = std::vector<std::string>;

// The capture is declared first and so is released after the view. Streams and renderers write to
// its log through a raw pointer, which needs the capture alive.
struct Preview {
  std::shared_ptr<FakeCameraCapture> capture = std::make_shared<FakeCameraCapture>();
  std::unique_ptr<CameraPreviewView> view;

  // Set the capture's fields before calling this: with autoplay the view asks for a stream by
  // itself, and a renderer takes its init failure when it is created.
  void open(CameraPreviewConfig config = {}) {
    view = std::make_unique<CameraPreviewView>(capture, config);
    view->resize(480, 320);
    view->show();
  }
  // Text and flag must hold at the same moment. The text alone is not enough after a flip, where
  // the status before and after it reads the same.
  bool settles(const QString& status) {
    return waitUntil([&] { return view->status() == status && !view->starting(); });
  }
  // A real click, which a disabled button ignores; calling the view's methods directly passes the
  // buttons by.
  void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

TEST(CameraPreviewView, StartsOnlyWhenAskedAndShowsTheCamerasLabel) {
  Preview preview;
  preview.open();
  ASSERT_TRUE(waitUntil([&] { return !preview.view->initializing(); }));
  EXPECT_EQ(preview.view->status(), kCameraIdle);
  EXPECT_TRUE(preview.capture->requests.empty());
  EXPECT_FALSE(preview.view->stopButton()->isEnabled());
  preview.press(preview.view->startButton());
  // The fake's label ends in a space, and the status shows it without one.
  ASSERT_TRUE(preview.settles("Camera running - Front Camera"));
  EXPECT_TRUE(preview.view->stopButton()->isEnabled());
  EXPECT_TRUE(preview.view->mirrored());

  Preview autoplay;
  // An empty label leaves kCameraRunning alone, with no separator after it.
  autoplay.capture->label = "";
  autoplay.open({.audio = true, .autoplay = true});
  ASSERT_TRUE(autoplay.settles(kCameraRunning));
  ASSERT_EQ(autoplay.capture->requests.size(), 1u);
  EXPECT_TRUE(autoplay.capture->requests[0].audio);
  EXPECT_EQ(autoplay.capture->requests[0].facingMode, "user");
}

TEST(CameraPreviewView, PressingStartTwiceQuicklyRequestsOneStream) {
  Preview preview;
  // The delay keeps the first request open while the test tries to start again.
  preview.capture->delay = std::chrono::milliseconds(100);
  preview.open();
  ASSERT_TRUE(waitUntil([&] { return !preview.view->initializing(); }));
  preview.press(preview.view->startButton());
  // Checked right after the click, before the test waits on the event loop: the status and the
  // button's text must change within the click itself.
  EXPECT_EQ(preview.view->status(), kRequestingCamera);
  EXPECT_EQ(preview.view->startButton()->text(), kStartingLabel);
  EXPECT_FALSE(preview.view->flipButton()->isEnabled());
  // The flip button is disabled by now, so both methods are called directly to show that the view
  // itself holds back a second request.
  preview.view->startCameraPreview();
  preview.view->flipCameraFacing();  // ignored as a start, though it turns the camera round
  ASSERT_TRUE(preview.settles("Camera running - Front Camera"));
  EXPECT_EQ(preview.capture->requests.size(), 1u);
  EXPECT_EQ(preview.view->startButton()->text(), kStartLabel);
}

TEST(CameraPreviewView, StopAndFlipReleaseTheStreamTheyReplace) {
  Preview preview;
  preview.open({.audio = true, .autoplay = true, .facingMode = "environment"});
  ASSERT_TRUE(preview.settles("Camera running - Front Camera"));
  EXPECT_FALSE(preview.view->mirrored());
  preview.press(preview.view->flipButton());
  ASSERT_TRUE(preview.settles("Camera running - Front Camera"));
  ASSERT_EQ(preview.capture->requests.size(), 2u);
  EXPECT_EQ(preview.capture->requests[1].facingMode, "user");
  EXPECT_TRUE(preview.view->mirrored());
  // The fake logs every dispose call, so a count of one also rules out releasing the old stream
  // twice.
  EXPECT_EQ(std::count(preview.capture->log.begin(), preview.capture->log.end(), "dispose stream-1"), 1);

  preview.press(preview.view->stopButton());
  EXPECT_EQ(preview.view->status(), kCameraStopped);
  EXPECT_FALSE(preview.view->stopButton()->isEnabled());
  EXPECT_FALSE(preview.view->hasStream());
  // The release finishes on the event loop, after the status has already changed, so the log has
  // to be waited for.
  ASSERT_TRUE(waitUntil([&] { return preview.capture->log.back() == "dispose stream-2"; }));
  // The wait above makes the dispose the last entry, so the last three entries are the release of
  // the second stream, whose tracks carry its number.
  const Log tail(preview.capture->log.end() - 3, preview.capture->log.end());
  EXPECT_EQ(tail, (Log{"stop mic-2", "stop cam-2", "dispose stream-2"}));  // audio first
}

TEST(CameraPreviewView, OtherFacingModesArePassedOnAndNewFieldsWaitForTheNextStart) {
  Preview preview;
  preview.open({.autoplay = true, .facingMode = "left"});
  ASSERT_TRUE(preview.settles("Camera running - Front Camera"));
  EXPECT_EQ(preview.capture->requests.at(0).facingMode, "left");
  preview.view->updateConfig({.autoplay = true, .facingMode = "environment"});
  EXPECT_FALSE(preview.view->mirrored());  // at once
  EXPECT_EQ(preview.capture->requests.size(), 1u);  // the picture stays
  // Passing an equal config again must not disturb the facing mode: the flip still goes from
  // "environment" to "user".
  preview.view->updateConfig({.autoplay = true, .facingMode = "environment"});
  preview.press(preview.view->flipButton());
  ASSERT_TRUE(preview.settles("Camera running - Front Camera"));
  EXPECT_EQ(preview.capture->requests.at(1).facingMode, "user");
}

TEST(CameraPreviewView, FailuresShowInTheStatusLine) {
  Preview refused;
  refused.capture->failure = "Permission denied";
  refused.open({.autoplay = true});
  // The text of the thrown error follows the prefix unchanged.
  ASSERT_TRUE(refused.settles(QString(kCameraUnavailable) + "Permission denied"));
  EXPECT_FALSE(refused.view->hasStream());
  EXPECT_TRUE(refused.view->startButton()->isEnabled());
  // A failed start must leave the view able to try again: once the failure is cleared, the same
  // button gets a stream.
  refused.capture->failure.clear();
  refused.press(refused.view->startButton());
  ASSERT_TRUE(refused.settles("Camera running - Front Camera"));

  Preview broken;
  // The renderer throws while it is initialized, before a stream is asked for, so even autoplay
  // leaves the list of requests empty.
  broken.capture->rendererInitFailure = "no GPU";
  broken.open({.autoplay = true});
  ASSERT_TRUE(broken.settles(QString(kCameraUnavailable) + "no GPU"));
  EXPECT_TRUE(broken.view->startButton()->isEnabled());
  broken.press(broken.view->startButton());
  EXPECT_EQ(broken.view->status(), kRequestingCamera);
  EXPECT_TRUE(broken.capture->requests.empty());
}

TEST(CameraPreviewView, RemovingTheViewReleasesItsStreamAndRenderer) {
  Preview running;
  running.open({.autoplay = true});
  ASSERT_TRUE(running.settles("Camera running - Front Camera"));
  running.view.reset();
  // The renderer's entry is the last one, so the stream's dispose found below must have come
  // before it.
  ASSERT_TRUE(waitUntil([&] { return running.capture->log.back() == "disposeRenderer"; }));
  EXPECT_NE(std::find(running.capture->log.begin(), running.capture->log.end(), "dispose stream-1"),
            running.capture->log.end());

  Preview late;  // the stream is granted after the view went
  late.capture->delay = std::chrono::milliseconds(50);
  late.open({.autoplay = true});
  // The fake records a request before its pause, so a non-empty list means that the stream is
  // still on its way when the view goes.
  ASSERT_TRUE(waitUntil([&] { return !late.capture->requests.empty(); }));
  late.view.reset();
  // The stream is created only after the pause, with the view gone, and must be disposed of all
  // the same.
  ASSERT_TRUE(waitUntil([&] { return !late.capture->log.empty() && late.capture->log.back() == "dispose stream-1"; }));
}

TEST(CameraPreviewView, WithoutACameraTheQtCaptureShowsItsError) {
  // With a camera present the view would start it and the expected error would not appear.
  if (!QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has a camera";
  CameraPreviewView view(std::make_shared<QtCameraCapture>(), {.autoplay = true});
  // Waiting for the prefix alone lets the next line print the full text if the rest of it differs.
  ASSERT_TRUE(waitUntil([&] { return view.status().startsWith(kCameraUnavailable); }));
  EXPECT_EQ(view.status(), QString(kCameraUnavailable) + "Exception: " + kNoCamera);
}

}  // namespace
