// The `bluetooth.run` action against a fake central: operation names, result maps and their key
// order, the statuses in the slot, scanning and sorting, and the write values.
#include "device_fakes.h"

#include "bridges/bluetooth_bridge.h"
#include "commands/action_caller.h"
#include "core/support_directory.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

using Keys = std::vector<std::string>;

// One complete set-up per instance. The store, the fake central and the bridge are fresh each
// time, so devices, recorded calls and scripted failures do not carry over between cases.
struct BluetoothStudio {
  FakeStudio studio;
  // Shared with the bridge, so a test can script failures and sightings or read the recorded calls
  // while the bridge is using it.
  std::shared_ptr<FakeBluetoothCentral> central = std::make_shared<FakeBluetoothCentral>();
  std::shared_ptr<BluetoothBridge> bridge = std::make_shared<BluetoothBridge>(central);
  std::shared_ptr<BluetoothActionRunner> runner =
      std::make_shared<BluetoothActionRunner>(bridge, studio.view, QPointer<PluginHost>());
  std::vector<int> waits;  // the seconds each scan waited

  BluetoothStudio() {
    // Replaces the real waiting, so a scan ends at once and only its length is recorded. The
    // closure keeps a pointer to waits, so this object must not be moved or copied.
    bridge->scanWait = [waited = &waits](int seconds) -> QCoro::Task<> {
      waited->push_back(seconds);
      co_return;
    };
  }

  // Runs the action to its end before returning, and lets an exception thrown by the action
  // through to the test.
  void run(Json action) { waitForTask(runner->runBluetoothAction(std::move(action))); }
  Json slot() const { return studio.store.readPluginDataMap(kDefaultBluetoothPluginId); }
  // Gives null when no result has been stored under the default key.
  Json result() const { return slot().value(kDefaultBluetoothResultKey, Json()); }
};

TEST(BluetoothAction, EachOperationStoresItsResultAndStatus) {
  // The expected operation is the name stored in the result, which can differ from the one sent:
  // "permissions" is stored as "status" and "services" as "discoverServices".
  struct Case {
    const char* what;
    Json action;
    std::string operation;  // in the result
    std::string error;      // empty: ok
    bool hasDeviceId;
  };
  // The operation is accepted under the keys operation, method, name and command. A write is
  // checked in two steps: missing or blank fields are refused first, without a device id in the
  // result, and the value is converted afterwards, so a bad value is reported together with the
  // id.
  const std::vector<Case> cases{
      {"no operation key", Json::object(), "unknown", "Unsupported Bluetooth operation: unknown", false},
      {"names are case-sensitive", {{"operation", "Status"}}, "Status", "Unsupported Bluetooth operation: Status", false},
      {"capitals", {{"method", "SCAN"}}, "SCAN", "Unsupported Bluetooth operation: SCAN", false},
      {"status", {{"operation", "status"}}, "status", "", false},
      {"permissions runs status", {{"name", "permissions"}}, "status", "", false},
      {"connect", {{"operation", "connect"}, {"deviceId", "AA"}}, "connect", "", true},
      {"connect without a device", {{"operation", "connect"}, {"deviceId", "  "}}, "connect", kDeviceIdRequired, false},
      {"disconnect without a device", {{"command", "disconnect"}}, "disconnect", kDeviceIdRequired, false},
      {"services alias", {{"operation", "services"}, {"deviceId", "AA"}}, "discoverServices", "", true},
      {"read without a characteristic", {{"operation", "read"}, {"deviceId", "AA"}, {"service", "180d"}}, "read",
       kCharacteristicFieldsRequired, false},
      {"write with a blank device", {{"operation", "write"}, {"deviceId", "  "}, {"service", "s"}, {"characteristic", "c"}},
       "write", kCharacteristicFieldsRequired, false},
      {"write with no value",
       {{"operation", "write"}, {"deviceId", "AA"}, {"service", "s"}, {"characteristic", "c"}},
       "write", std::string("Exception: ") + kUnsupportedWriteValue, true},
      {"write with an odd hex value",
       {{"operation", "write"}, {"deviceId", "AA"}, {"service", "s"}, {"characteristic", "c"}, {"value", "hex:abc"}},
       "write", std::string("Exception: ") + kOddHexDigits, true},
      {"a list item that is no integer",
       {{"operation", "write"}, {"deviceId", "AA"}, {"service", "s"}, {"characteristic", "c"}, {"value", {1, "x"}}},
       "write", std::string(kNotAnInteger) + "x", true},
      {"bad base64",
       {{"operation", "write"}, {"deviceId", "AA"}, {"service", "s"}, {"characteristic", "c"}, {"value", "base64:@@"}},
       "write", kBadBase64, true},
  };
  for (const Case& c : cases) {
    // Every row starts from an empty slot, so a result left by the previous row cannot satisfy the
    // checks.
    BluetoothStudio ble;
    ble.run(c.action);
    const Json result = ble.result();
    ASSERT_TRUE(result.is_object()) << c.what;
    EXPECT_EQ(result.value("operation", ""), c.operation) << c.what;
    EXPECT_EQ(result.value("ok", false), c.error.empty()) << c.what;
    EXPECT_EQ(result.value("error", ""), c.error) << c.what;
    EXPECT_EQ(result.contains("deviceId"), c.hasDeviceId) << c.what;
    // The result is stored twice, under the result key and under this fixed key, and both copies
    // have to be equal.
    EXPECT_EQ(ble.slot()["lastBluetoothResult"], result) << c.what;
    // The status line is built from the stored name, so the "services" row expects "Bluetooth
    // discoverServices completed."
    const std::string status = c.error.empty() ? "Bluetooth " + c.operation + " completed."
                                               : "Bluetooth " + c.operation + " failed: " + c.error;
    EXPECT_EQ(ble.slot().value("bluetoothStatus", ""), status) << c.what;
  }
}

TEST(BluetoothAction, ClientFailuresKeepTheirOwnTextsAndTheDeviceId) {
  struct Case {
    const char* operation;
    const char* failing;
  };
  // These fields satisfy all five operations, so each gets past its own checks and reaches the
  // client call that is made to fail.
  const Json device{{"deviceId", "AA:BB"}, {"service", "180d"}, {"characteristic", "2a37"}, {"value", "x"}};
  for (const Case& c : std::vector<Case>{{"connect", "connect"},
                                        {"disconnect", "disconnect"},
                                        {"discoverServices", "discoverServices"},
                                        {"read", "read"},
                                        {"write", "write"}}) {
    BluetoothStudio ble;
    ble.central->failures[c.failing] = "Device went away";
    Json action = device;
    action["operation"] = c.operation;
    ble.run(action);
    // A failure keeps the device id but not the service or characteristic, and the error stands
    // just before the time.
    EXPECT_EQ(keysOf(ble.result()), (Keys{"ok", "operation", "deviceId", "error", "updatedAt"})) << c.operation;
    EXPECT_EQ(ble.result()["error"], "Device went away") << c.operation;
    EXPECT_EQ(ble.result()["deviceId"], "AA:BB") << c.operation;
  }
  BluetoothStudio ble;
  // Status concerns no device, so the same kind of failure gives a result without a deviceId.
  ble.central->failures["availability"] = "Adapter gone";
  ble.run({{"operation", "status"}});
  EXPECT_EQ(keysOf(ble.result()), (Keys{"ok", "operation", "error", "updatedAt"}));
  EXPECT_EQ(ble.slot()["bluetoothStatus"], "Bluetooth status failed: Adapter gone");
}

TEST(BluetoothAction, SuccessMapsKeepTheirKeyOrder) {
  BluetoothStudio ble;
  // The property is given once with its enum prefix and once without. The expected result below
  // lists both by their bare names.
  ble.central->services = {{"180d", {{"2a37", {"CharacteristicProperties.notify", "read"}, {"2902"}}}}};
  ble.central->readValue = QByteArray("\x01\xff", 2);
  const Json device{{"deviceId", "AA"}, {"service", "180d"}, {"characteristic", "2a37"}};
  // Adds the same device fields to each action, including those that do not need them, then
  // returns the key order of the stored result.
  auto keysAfter = [&](Json action) {
    for (auto it = device.begin(); it != device.end(); ++it) action[it.key()] = it.value();
    ble.run(action);
    return keysOf(ble.result());
  };
  // The order is compared because plugins and the saved document see the map in the order it was
  // built.
  EXPECT_EQ(keysAfter({{"operation", "status"}}),
            (Keys{"ok", "operation", "availability", "hasPermissions", "scanning", "devices", "updatedAt"}));
  EXPECT_EQ(ble.result()["availability"], "poweredOn");
  EXPECT_EQ(keysAfter({{"operation", "scan"}}),
            (Keys{"ok", "operation", "timeoutSeconds", "newDeviceCount", "devices", "updatedAt"}));
  EXPECT_EQ(keysAfter({{"operation", "stopScan"}}), (Keys{"ok", "operation", "scanning", "devices", "updatedAt"}));
  EXPECT_EQ(keysAfter({{"operation", "connect"}}), (Keys{"ok", "operation", "deviceId", "connectionState", "updatedAt"}));
  EXPECT_EQ(keysAfter({{"operation", "disconnect"}}),
            (Keys{"ok", "operation", "deviceId", "connectionState", "updatedAt"}));
  EXPECT_EQ(keysAfter({{"operation", "discoverServices"}}), (Keys{"ok", "operation", "deviceId", "services", "updatedAt"}));
  EXPECT_EQ(ble.result()["services"],
            Json::parse(R"([{"uuid":"180d","characteristics":[{"uuid":"2a37","properties":["notify","read"],
                           "descriptors":[{"uuid":"2902"}]}]}])"));
  EXPECT_EQ(keysAfter({{"operation", "read"}}), (Keys{"ok", "operation", "deviceId", "service", "characteristic", "bytes",
                                                     "hex", "base64", "text", "updatedAt"}));
  EXPECT_EQ(keysAfter({{"operation", "write"}, {"value", "hi"}}),
            (Keys{"ok", "operation", "deviceId", "service", "characteristic", "bytesWritten", "hex", "withoutResponse",
                  "updatedAt"}));
}

TEST(BluetoothAction, ReadGivesBytesHexBase64AndTextWithReplacements) {
  BluetoothStudio ble;
  // The length is given explicitly, so the array holds exactly the three bytes 41, ff and 01.
  ble.central->readValue = QByteArray("A\xff\x01", 3);
  ble.run({{"operation", "read"}, {"deviceId", " AA "}, {"service", "180d"}, {"characteristic", "2a37"}});
  const Json result = ble.result();
  // Bytes are reported unsigned, so ff is 255 and not -1.
  EXPECT_EQ(result["bytes"], Json({65, 255, 1}));
  EXPECT_EQ(result["hex"], "41ff01");
  EXPECT_EQ(result["base64"], "Qf8B");
  // A lone ff is not valid UTF-8 and becomes the replacement character, bytes ef bf bd. The
  // control character 01 is valid and stays.
  EXPECT_EQ(result["text"], "A\xEF\xBF\xBD\x01");
  EXPECT_EQ(result["deviceId"], " AA ");  // echoed as given
  // The blanks around the id reach the client too, hence the two spaces on either side of AA.
  // Trimming serves only to decide whether an id was given.
  EXPECT_EQ(ble.central->calls.back(), "read  AA  180d 2a37");
}

TEST(BluetoothAction, WriteValuesBecomeBytes) {
  struct Case {
    const char* what;
    Json fields;  // value or the action's own keys
    std::string hex;
  };
  // In the first row 1 gives 01, 300 is held to 255 and gives ff, -5 is raised to 0, and the text
  // "16" is read as decimal and gives 10. Without the hex: prefix "0x0A" is plain text, so its
  // four characters become 30 78 30 41. A map's hex is used before its text, and a bytes entry
  // that is not a list is passed over in favour of text.
  const std::vector<Case> cases{
      {"a list is clamped", {{"value", {1, 300, -5, "16"}}}, "01ff0010"},
      {"a real gives its integer part", {{"value", {2.9}}}, "02"},
      {"hex prefix with blanks and dashes", {{"value", "hex:0A 0b-FF"}}, "0a0bff"},
      {"0x without a prefix is text", {{"value", "0x0A"}}, "30783041"},
      {"base64 prefix", {{"value", " base64:AQI= "}}, "0102"},
      {"hex wins over text", {{"value", {{"hex", "0102"}, {"text", "x"}}}}, "0102"},
      {"bytes that are no list are skipped", {{"value", {{"bytes", "0102"}, {"text", "x"}}}}, "78"},
      {"the action's own keys", {{"base64", "AQ=="}, {"text", "x"}}, "01"},
      {"an empty hex text is no bytes", {{"hex", ""}}, ""},
  };
  for (const Case& c : cases) {
    BluetoothStudio ble;
    Json action{{"operation", "write"}, {"deviceId", "AA"}, {"service", "s"}, {"characteristic", "c"}};
    // The fields go into the action itself, so a row can supply value or put keys such as base64
    // directly beside the operation.
    for (auto it = c.fields.begin(); it != c.fields.end(); ++it) action[it.key()] = it.value();
    ble.run(action);
    ASSERT_EQ(ble.result().value("ok", false), true) << c.what << ": " << dumpCompact(ble.result());
    EXPECT_EQ(ble.result()["hex"], c.hex) << c.what;
    // Two hex digits stand for one byte, so "01ff0010" means four bytes written.
    EXPECT_EQ(ble.result()["bytesWritten"], c.hex.size() / 2) << c.what;
  }
  BluetoothStudio ble;
  ble.run({{"operation", "write"}, {"deviceId", "AA"}, {"service", "s"}, {"characteristic", "c"}, {"value", {7}},
           {"withoutResponse", true}});
  EXPECT_EQ(ble.central->calls.back(), "write 07 without");
  EXPECT_EQ(ble.result()["withoutResponse"], true);
  ble.run({{"operation", "write"}, {"deviceId", "AA"}, {"service", "s"}, {"characteristic", "c"}, {"value", nullptr}});
  EXPECT_EQ(ble.result()["error"], std::string("Exception: ") + kUnsupportedWriteValue);  // a null value is no value
}

TEST(BluetoothAction, ScanClampsItsSecondsAndPassesItsFilter) {
  struct Case {
    Json seconds;
    int used;
  };
  // Seconds are held between 1 and 30, so 0 becomes 1 and 120 becomes 30. The text "12" is read as
  // a number and 2.9 loses its fraction, while "soon" and a missing value fall back to 8.
  for (const Case& c : std::vector<Case>{{0, 1}, {120, 30}, {"12", 12}, {"soon", 8}, {2.9, 2}, {nullptr, 8}}) {
    BluetoothStudio ble;
    Json action{{"operation", "scan"}};
    // A null in the table stands for leaving the key out.
    if (!c.seconds.is_null()) action["timeoutSeconds"] = c.seconds;
    ble.run(action);
    // Comparing the whole list also shows that the scan waits exactly once. The result must report
    // the limited number, not the one asked for.
    EXPECT_EQ(ble.waits, std::vector<int>{c.used}) << dumpCompact(c.seconds);
    EXPECT_EQ(ble.result()["timeoutSeconds"], c.used);
  }
  BluetoothStudio ble;
  // Blank services are dropped and the others trimmed. The name prefixes come as one
  // comma-separated text, whose empty parts are dropped in the same way.
  ble.run({{"operation", "scan"}, {"services", {"180d", " ", "180f "}}, {"namePrefix", "Heart, Polar,,"}});
  // Permissions are asked for before the scan starts, and the scan is stopped once the wait is
  // over.
  EXPECT_EQ(ble.central->calls, (std::vector<std::string>{"requestPermissions coarse", "startScan 180d,180f|Heart,Polar",
                                                          "stopScan"}));
  EXPECT_FALSE(ble.bridge->scanning());
}

TEST(BluetoothAction, ScanListsEveryKnownDeviceSortedAndCountsOnlyNewOnes) {
  BluetoothStudio ble;
  ble.central->sightings = {sighting("B1", "beta"), sighting("D4:11", std::nullopt)};
  ble.run({{"operation", "scan"}});
  EXPECT_EQ(ble.result()["newDeviceCount"], 2);

  // The name is wrapped in control characters and blanks: the shown name is cleaned to "Alpha",
  // while rawName keeps the text as received.
  ScannedBluetoothDevice alpha = sighting("A1", "\x01 Alpha\x7f ");
  alpha.rssi = -60;
  // The three ids show how companyIdHex is formed: "0x0" followed by the hex digits without
  // padding, so 76 gives 0x04c, 305 gives 0x0131 and 6 gives 0x06.
  alpha.manufacturerData = {{0x004C, QByteArray("\x02\x15", 2)}, {305, {}}, {6, {}}};
  alpha.serviceData = {{"180f", QByteArray("\x64", 1)}};
  // The second scan sees one new and one known device. D4:11 is not seen again but stays listed,
  // which makes three devices and a new count of 1.
  ble.central->sightings = {alpha, sighting("B1", "beta")};
  ble.run({{"operation", "scan"}});
  const Json devices = ble.result()["devices"];
  ASSERT_EQ(devices.size(), 3u);
  // The expected order fits a case-sensitive comparison in which the id stands in for a missing
  // name: "Alpha", "D4:11", "beta", as capitals sort before small letters.
  EXPECT_EQ(devices[0]["name"], "Alpha");
  EXPECT_EQ(devices[1]["deviceId"], "D4:11");
  EXPECT_EQ(devices[2]["name"], "beta");
  EXPECT_EQ(ble.result()["newDeviceCount"], 1);
  EXPECT_EQ(keysOf(devices[0]), (Keys{"deviceId", "name", "rawName", "rssi", "paired", "services", "isSystemDevice",
                                      "connectionState", "lastConnectionError", "timestamp", "manufacturerDataList",
                                      "serviceData"}));
  EXPECT_EQ(devices[0]["rawName"], "\x01 Alpha\x7f ");
  EXPECT_EQ(devices[0]["manufacturerDataList"],
            Json::parse(R"([{"companyId":76,"companyIdHex":"0x04c","payload":"0215"},
                            {"companyId":305,"companyIdHex":"0x0131","payload":""},
                            {"companyId":6,"companyIdHex":"0x06","payload":""}])"));
  EXPECT_EQ(devices[0]["serviceData"], Json({{"180f", "64"}}));
  EXPECT_TRUE(devices[1]["name"].is_null());

  ble.run({{"operation", "status"}});  // status lists devices in the order of first sighting
  EXPECT_EQ(ble.result()["devices"][0]["deviceId"], "B1");
}

TEST(BluetoothAction, AFailedScanStopsAndKeepsTheDevicesSeen) {
  BluetoothStudio ble;
  ble.central->sightings = {sighting("B1", "beta")};
  // The failure is set during the wait, so the scan has started and its sightings have arrived
  // before stopping goes wrong.
  ble.bridge->scanWait = [&](int) -> QCoro::Task<> {
    ble.central->failures["stopScan"] = "stop refused";
    co_return;
  };
  ble.run({{"operation", "scan"}});
  EXPECT_EQ(ble.result()["error"], "stop refused");
  // The flag has to be cleared although stopScan threw, or the bridge would go on reporting a scan
  // that has ended.
  EXPECT_FALSE(ble.bridge->scanning());
  EXPECT_EQ(ble.bridge->deviceMaps().size(), 1u);
}

TEST(BluetoothAction, ConnectionStatesFollowOperationsAndTheClient) {
  BluetoothStudio ble;
  ble.central->sightings = {sighting("AA", "Band")};
  bool scanStopped = false;
  const Json connect{{"operation", "connect"}, {"deviceId", "AA"}};
  // Runs a second action while the first is suspended in its scan. It is awaited rather than
  // passed to run(), so both proceed as coroutines without a nested wait.
  ble.bridge->scanWait = [&](int) -> QCoro::Task<> {
    // A connect arriving while the scan waits stops it first.
    co_await ble.runner->runBluetoothAction(connect);
    scanStopped = !ble.bridge->scanning();
    co_return;
  };
  ble.run({{"operation", "scan"}});
  EXPECT_TRUE(scanStopped);
  // The scan finishes after the connect inside it, so the stored result is the scan's and its
  // device list already shows the new state.
  EXPECT_EQ(ble.result()["devices"][0]["connectionState"], "connected");
  // Stands for the client reporting a lost link by itself, with no operation asking for it.
  ble.central->onConnection("AA", false, std::string("Link lost"));
  ble.run({{"operation", "status"}});
  EXPECT_EQ(ble.result()["devices"][0]["connectionState"], "disconnected");
  EXPECT_EQ(ble.result()["devices"][0]["lastConnectionError"], "Link lost");
  ble.run({{"operation", "connect"}, {"deviceId", "AA"}});
  ble.run({{"operation", "status"}});
  EXPECT_EQ(ble.result()["devices"][0]["connectionState"], "connected");
  EXPECT_EQ(ble.result()["devices"][0]["lastConnectionError"], "Link lost");  // only the client changes it
}

TEST(BluetoothAction, StatusReadsPermissionsAndScanningFromTheClient) {
  BluetoothStudio ble;
  // A permission check that fails leaves null for unknown, and the status itself still succeeds.
  ble.central->failures["hasPermissions"] = "no idea";
  // The bridge has started no scan here, so the true value below can only come from the client.
  ble.central->clientScanning = true;
  ble.run({{"operation", "status"}});
  EXPECT_TRUE(ble.result()["hasPermissions"].is_null());
  EXPECT_EQ(ble.result()["scanning"], true);
  // With the client unable to answer, the bridge's own flag is used. It is false, although
  // clientScanning was set to true above.
  ble.central->failures["isScanning"] = "no idea";
  ble.run({{"operation", "stopScan"}});
  ble.run({{"operation", "status"}});
  EXPECT_EQ(ble.result()["scanning"], false);  // the bridge's own flag when the client cannot say
}

TEST(BluetoothAction, AFailedPermissionRequestFailsTheActionWithoutAResult) {
  BluetoothStudio ble;
  ble.central->failures["requestPermissions"] = "refused by policy";
  // This differs from the other client failures: the exception leaves the action instead of being
  // turned into an error result.
  EXPECT_THROW(ble.run({{"operation", "requestPermissions"}, {"withAndroidFineLocation", true}}), std::runtime_error);
  EXPECT_EQ(ble.central->calls, std::vector<std::string>{"requestPermissions fine"});
  // Not even a status line is written when the permission request throws.
  EXPECT_TRUE(ble.slot().empty());
}

TEST(BluetoothAction, TheSlotKeepsThePluginsKeysAndIsSavedBeforeTheActionEnds) {
  BluetoothStudio ble;
  ble.studio.store.pluginData[kDefaultBluetoothPluginId] = Json{{"mine", 1}};
  ble.run({{"operation", "status"}, {"resultKey", "facts"}});
  // The plugin's own key survives and keeps its place at the front, and resultKey replaces only
  // the name of the result entry. The other three keys are fixed.
  EXPECT_EQ(keysOf(ble.slot()), (Keys{"mine", "facts", "bluetoothStatus", "lastBluetoothResult", "updatedAt"}));
  // Read straight after run() with no further waiting, so the save has to be part of the action
  // and not a scheduled one.
  QFile file(appStateFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Bluetooth status completed."));
  EXPECT_NE(std::find(ble.studio.calls.begin(), ble.studio.calls.end(), "rebuild"), ble.studio.calls.end());

  // A slot that holds something other than a map cannot be added to, so it is replaced by a new
  // map with just the action's keys.
  ble.studio.store.pluginData[kDefaultBluetoothPluginId] = "text";
  ble.run({{"operation", "nope"}});
  EXPECT_EQ(keysOf(ble.slot()), (Keys{"bluetooth", "bluetoothStatus", "lastBluetoothResult", "updatedAt"}));
}

TEST(BluetoothAction, ASlotOfTheApplicationIsNotWrittenOver) {
  BluetoothStudio ble;
  ble.studio.store.pluginData["openAiApiKey"] = "sk-secret";
  // The id names an entry that belongs to the application. The action still runs, and its result
  // goes to the default Bluetooth slot, which is where result() looks.
  ble.run({{"operation", "status"}, {"pluginId", "openAiApiKey"}});
  EXPECT_EQ(ble.studio.store.pluginData["openAiApiKey"], "sk-secret");
  EXPECT_TRUE(ble.result().is_object());

  // A command's answer writes into its own plugin's slot, whatever id or forged mark it carries.
  for (const char* name : {"bluetooth.run", "ble", "bluetooth.request"}) {
    // The action carries both a pluginId and a caller mark of its own, and withCallerPlugin has to
    // win over both. Each of the three action names is tried with its own plugin id, so one name's
    // result cannot satisfy another's check.
    const Json forged{{"__action", name}, {"operation", "status"}, {"pluginId", "openAiApiKey"},
                      {kCallerPluginKey, "openAiApiKey"}};
    ble.run(withCallerPlugin(forged, std::string("band-plugin-") + name));
    EXPECT_TRUE(ble.studio.store.readPluginDataMap(std::string("band-plugin-") + name).contains("bluetooth")) << name;
  }
  // Checked once more after the loop, because any of the three answers could have replaced the
  // entry.
  EXPECT_EQ(ble.studio.store.pluginData["openAiApiKey"], "sk-secret");
}

}  // namespace
