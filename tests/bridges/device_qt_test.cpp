// The program's device clients on this machine, which has no Bluetooth adapter, no camera and no
// microphone: each opens the devices module and reports its own error through the bridge's result
// maps. A machine with such a device skips the case. The wired families of a real view use these
// clients.
#include "device_fakes.h"

#include "bridges/bluetooth_bridge.h"
#include "bridges/device_clients.h"
#include "bridges/media_bridge.h"
#include "renderer/devices_module.h"
#include "support/scoped_environment.h"
#include "renderer/studio_view.h"
#include "shell/subsystem_wiring.h"
#include "commands/studio_action_wiring.h"

#include <QBluetoothLocalDevice>
#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// A device failure is stored as the text "Exception: " followed by the client's own message. The
// expected texts are built from the shared message constants, so a reworded message stays in step
// with these cases.
const std::string kNoAdapter = std::string("Exception: ") + kNoBluetoothAdapter;

// Bluetooth actions through a bridge on the program's own client (scans end at once), each answering
// the result it stored.
struct BluetoothProbe {
  // The order of these members matters. C++ initialises them as declared, and the runner takes
  // both the bridge and the studio's view, so it has to come last.
  FakeStudio studio;
  std::shared_ptr<BluetoothBridge> bridge = std::make_shared<BluetoothBridge>(makeSystemBluetoothCentral());
  BluetoothActionRunner runner{bridge, studio.view, QPointer<PluginHost>()};
  BluetoothProbe() {
    // Replaces the wait for the scan's duration with a coroutine that ends at once, so a scan with
    // a timeout of 1 second costs the test no real second.
    bridge->scanWait = [](int) -> QCoro::Task<> { co_return; };
  }
  // Waits until the action has finished, then reads the stored result back from the workspace. The
  // default plugin id and key apply because the actions here name neither. An action that stored
  // nothing would hand back the result of the one before it.
  Json result(Json action) {
    waitForTask(runner.runBluetoothAction(std::move(action)));
    return studio.store.readPluginDataMap(kDefaultBluetoothPluginId)[kDefaultBluetoothResultKey];
  }
};

TEST(QtDevices, WithoutAnAdapterBluetoothIsUnsupportedAndScansFail) {
  // The errors expected below exist only where no adapter is found, so a machine that has one must
  // skip.
  if (!QBluetoothLocalDevice::allDevices().isEmpty()) GTEST_SKIP() << "this machine has a Bluetooth adapter";
  BluetoothProbe probe;
  auto result = [&](Json action) { return probe.result(std::move(action)); };
  // Asking for the status is no failure, even without a radio: it answers with an availability and
  // with no scan running.
  const Json status = result({{"operation", "status"}});
  EXPECT_EQ(status["availability"], "unsupported");
  EXPECT_EQ(status["scanning"], false);
  EXPECT_EQ(result({{"operation", "scan"}, {"timeoutSeconds", 1}})["error"], kNoAdapter);
  // A failed connect keeps the device id next to the error, so a caller can tell which attempt the
  // error belongs to.
  const Json connect = result({{"operation", "connect"}, {"deviceId", "00:11:22:33:44:55"}});
  EXPECT_EQ(connect["error"], kNoAdapter);
  EXPECT_EQ(connect["deviceId"], "00:11:22:33:44:55");
  // A read needs a connection first, and the connect above failed. It therefore reports "not
  // connected" and not the missing adapter.
  EXPECT_EQ(result({{"operation", "read"}, {"deviceId", "00:11"}, {"service", "180d"}, {"characteristic", "2a37"}})["error"],
            std::string("Exception: ") + kBluetoothNotConnected);
}

TEST(QtDevices, WithoutAMicrophoneOrCameraTheMediaActionsReportTheirErrors) {
  // One device of either kind is enough to skip, because the case checks both the microphone and
  // the camera errors.
  if (!QMediaDevices::audioInputs().isEmpty() || !QMediaDevices::videoInputs().isEmpty())
    GTEST_SKIP() << "this machine has a microphone or a camera";
  FakeStudio studio;
  // Declared before the bridge, whose callback captures it by reference, so the directory outlives
  // the bridge's use of it.
  QTemporaryDir recordings;
  auto bridge = std::make_shared<MediaBridge>(makeSystemAudioRecorder(), makeSystemCameraCapture(),
                                              [&] { return recordings.path(); });
  MediaActionRunner runner(bridge, studio.view, QPointer<PluginHost>(), nullptr);
  const std::string noMicrophone = std::string("Exception: ") + kNoMicrophone;

  waitForTask(runner.requestMicrophone(Json::object()));
  EXPECT_EQ(studio.store.readPluginDataMap(kVoicePluginId)["voiceStatus"], kMicrophoneCheckFailed + noMicrophone);
  // The same microphone error comes back behind a different prefix: one for the check, one for the
  // recording.
  waitForTask(runner.startAudioRecording(Json::object()));
  EXPECT_EQ(studio.store.readPluginDataMap(kVoicePluginId)["voiceStatus"], kRecordingFailedWith + noMicrophone);
  // The failed start must not leave a recording open, so stopping now finds nothing to stop.
  waitForTask(runner.stopAudioRecording(Json::object()));
  EXPECT_EQ(studio.store.readPluginDataMap(kVoicePluginId)["recordingError"], "not_recording");

  waitForTask(runner.requestCamera({{"audio", true}}));
  const Json camera = studio.store.readPluginDataMap(kCameraPluginId);
  EXPECT_EQ(camera[kCameraResultKey]["error"], std::string("Exception: ") + kNoCamera);
  EXPECT_EQ(camera[kCameraResultKey]["permission"], "denied_or_unavailable");
  // The failed attempts may not leave an empty or partial file behind.
  EXPECT_TRUE(QDir(recordings.path()).isEmpty());
}

// Without the devices module (a broken install), the radio is unsupported and every device action
// reports that the device support could not be loaded; nothing is recorded.
TEST(QtDevices, WithoutTheDevicesModuleEveryDeviceActionSaysSo) {
  // Set before any client is made, so that a client opening the module meets the wrong path at
  // whatever moment it does so. This case needs no skip: without the module, the machine's devices
  // play no part.
  const ScopedEnvironment moduleMissing(kDevicesModule.variable, "/nonexistent/libkorvane_devices.so");
  const std::string missing = std::string("Exception: ") + kDevicesModuleMissing;
  BluetoothProbe probe;
  FakeStudio& studio = probe.studio;
  auto result = [&](Json action) { return probe.result(std::move(action)); };
  // The status is the same as without an adapter. Only the error texts below tell a missing module
  // from missing hardware.
  EXPECT_EQ(result({{"operation", "status"}})["availability"], "unsupported");
  EXPECT_EQ(result({{"operation", "scan"}, {"timeoutSeconds", 1}})["error"], missing);
  EXPECT_EQ(result({{"operation", "connect"}, {"deviceId", "00:11"}})["error"], missing);

  QTemporaryDir recordings;
  // The media bridge shares the Bluetooth probe's studio. Both families write to one store, each
  // under its own plugin id.
  auto media = std::make_shared<MediaBridge>(makeSystemAudioRecorder(), makeSystemCameraCapture(),
                                             [&] { return recordings.path(); });
  MediaActionRunner mediaRunner(media, studio.view, QPointer<PluginHost>(), nullptr);
  waitForTask(mediaRunner.requestMicrophone(Json::object()));
  EXPECT_EQ(studio.store.readPluginDataMap(kVoicePluginId)["voiceStatus"], kMicrophoneCheckFailed + missing);
  waitForTask(mediaRunner.stopAudioRecording(Json::object()));
  EXPECT_EQ(studio.store.readPluginDataMap(kVoicePluginId)["recordingError"], "not_recording");
  waitForTask(mediaRunner.requestCamera({{"audio", true}}));
  EXPECT_EQ(studio.store.readPluginDataMap(kCameraPluginId)[kCameraResultKey]["error"], missing);
  EXPECT_TRUE(QDir(recordings.path()).isEmpty());
}

TEST(QtDevices, RealViewsServeBluetoothAndMediaThroughTheBridges) {
  TempSupportDir support;
  // Registered before the view is built, since the families are then read out of that view's
  // state.
  registerStudioSubsystems();
  WorkspaceStore store;
  QWidget window;
  // The window is the view's parent and deletes it. The window is declared after the store, so it
  // goes first and the view does not outlive the store it points to.
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  const ActionFamilies& families = studioServicesOf(view->state())->families;
  // The casts check which runner stands behind each family pointer. They are assertions because
  // the actions below would otherwise run against the wrong family.
  ASSERT_NE(std::dynamic_pointer_cast<BluetoothActionRunner>(families.bluetooth), nullptr);
  ASSERT_NE(std::dynamic_pointer_cast<MediaActionRunner>(families.media), nullptr);
  // An unknown operation needs no adapter, so this runs on any machine. The status repeats the
  // operation's name and gives the reason without the "Exception: " prefix.
  waitForTask(runActionEntry(families, ActionEntry::bluetooth, {{"operation", "nope"}}));
  EXPECT_EQ(store.readPluginDataMap(kDefaultBluetoothPluginId)["bluetoothStatus"],
            "Bluetooth nope failed: Unsupported Bluetooth operation: nope");
  waitForTask(runActionEntry(families, ActionEntry::nativeVoiceStopAndTranscribe, Json::object()));
  EXPECT_EQ(store.readPluginDataMap(kVoicePluginId)["voiceStatus"], kNotRecordingMessage);
  // Stopping with nothing recorded still stores an entry under the result key, besides the status
  // text.
  EXPECT_TRUE(store.readPluginDataMap(kVoicePluginId).contains(kVoiceRecordingResultKey));
}

}  // namespace
