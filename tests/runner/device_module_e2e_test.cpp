// The devices from the program's own start: the started program has none of the multimedia or
// Bluetooth libraries mapped, and the first device action a plugin asks for opens the devices module,
// whose clients then answer for this machine. Runs in the host's suite, which links neither library.
#include "bridges/bluetooth_bridge.h"
#include "commands/studio_action_wiring.h"
#include "commands/studio_services.h"
#include "renderer/devices_module.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "shell/app_root.h"
#include "support/wait_task.h"
#include "support/wired_program.h"
#include "workspace/workspace_store.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane {
namespace {

bool mapped(const char* library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

TEST(DeviceModuleEndToEnd, TheStartedProgramOpensTheDevicesWithTheirFirstUse) {
  // An earlier test of this process may have used a device already.
  const bool usedBefore = devicesModuleLoaded();
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(program.start());
  if (!usedBefore) {
    EXPECT_FALSE(devicesModuleLoaded());
    EXPECT_FALSE(mapped("/libQt6Multimedia.so"));
    EXPECT_FALSE(mapped("/libQt6Bluetooth.so"));
  }

  const ActionFamilies& families = studioServicesOf(program.view()->state())->families;
  test::waitForTask(runActionEntry(families, ActionEntry::bluetooth, {{"operation", "status"}}));
  const Json status =
      program.root()->store()->readPluginDataMap(kDefaultBluetoothPluginId)[kDefaultBluetoothResultKey];
  EXPECT_TRUE(devicesModuleLoaded());
  EXPECT_TRUE(mapped("/libQt6Bluetooth.so"));
  ASSERT_TRUE(status.contains("availability")) << status.dump();
  const std::string availability = status["availability"].get<std::string>();
  EXPECT_TRUE(availability == "unsupported" || availability == "poweredOn" || availability == "poweredOff")
      << availability;
}

}  // namespace
}  // namespace korvane
