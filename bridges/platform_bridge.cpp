/*
 * Maps operation names to functions that build result fields, and turns the outcome of each call
 * into an envelope. platformOperations() builds the table once, findPlatformOperation() searches
 * it, and dispatchPlatformOperation() runs the match and wraps its fields or its exception.
 * Operations that answer at once go through immediate(), so the dispatcher awaits those and the
 * slower ones in the same way. `wait` and `reach` are only carried as data here: the dispatcher
 * reads neither, so it applies no time limit of its own.
 */
#include "bridges/platform_bridge.h"

#include "bridges/platform_envelopes.h"
#include "bridges/platform_fields.h"
#include "bridges/platform_operations.h"
#include "core/error.h"

namespace korvane {

namespace {

using Fields = std::function<QCoro::Task<Json>(PlatformFacilities, Json)>;

// The coroutine takes its argument by value, so its frame owns the fields for as long as the task
// lives.
QCoro::Task<Json> ready(Json fields) { co_return fields; }

// An operation that answers at once.
Fields immediate(std::function<Json(const PlatformFacilities&, const Json&)> make) {
  // This lambda is a plain function, not a coroutine: `make` runs during the call, before there is
  // a task to await. An exception from it therefore leaves the call itself, which is why
  // dispatchPlatformOperation() must keep the call, and not just the await, inside its try block.
  // `make` must not keep its reference arguments, which end with this call.
  return [make](PlatformFacilities facilities, Json action) -> QCoro::Task<Json> {
    return ready(make(facilities, action));
  };
}

// Rows that name neither `wait` nor `reach` get the action's limit and reach nothing beyond facts.
// The message stays empty, as a row with `fields` never uses it.
PlatformOperation op(std::string name, std::vector<std::string> aliases, Fields fields,
                     OperationWait wait = OperationWait::actionLimit, OperationReach reach = OperationReach::none) {
  return PlatformOperation{std::move(name), std::move(aliases), wait, reach, std::move(fields), {}};
}

// The empty `fields` is what marks the row as unsupported; the dispatcher tests it before calling
// and answers with `message`.
PlatformOperation unsupported(std::string name, std::vector<std::string> aliases, std::string message) {
  return PlatformOperation{std::move(name), std::move(aliases), OperationWait::actionLimit, OperationReach::none, {},
                           std::move(message)};
}

// Starts from an explicit array, so a single name such as "processRun" still gives the list
// ["processRun"] and not a bare string.
Json texts(std::initializer_list<const char*> items) {
  Json list = Json::array();
  for (const char* item : items) list.push_back(item);
  return list;
}

}  // namespace

const std::vector<PlatformOperation>& platformOperations() {
  // Built on the first call and never changed afterwards, so pointers into it stay valid. Names
  // and aliases share one namespace: "http" and "httpProbe" reach the same row, and a duplicate in
  // a later row would never be matched. Paired rows such as calendarEvent and openCalendarEvent
  // call the same function and differ in the last flag.
  static const std::vector<PlatformOperation> table{
      op("capabilities", {"list"}, immediate([](const auto&, const auto&) { return capabilitiesFields(); })),
      op("systemInfo", {"deviceInfo", "os"}, immediate([](const auto&, const auto&) { return systemInfoFields(); })),
      op("locale", {"time"}, immediate([](const auto&, const auto&) { return localeFields(); })),
      op("environment", {"env"},
         immediate([](const auto&, const Json& a) { return environmentFields(fieldFlag(a, "includeValues")); })),
      op("paths", {"storagePaths"}, immediate([](const auto&, const auto&) { return pathsFields(); })),
      op("networkInterfaces", {"interfaces", "wifi"},
         immediate([](const auto&, const auto&) { return networkInterfacesFields(); })),
      op("dnsLookup", {"dns"}, [](PlatformFacilities, Json a) { return dnsLookupFields(std::move(a)); }),
      op("httpProbe", {"http"}, [](PlatformFacilities, Json a) { return httpProbeFields(std::move(a)); }),
      op("openUri", {"url.open", "launchUrl"}, openUriFields),
      op("composeEmail", {"mail.compose", "email"}, composeEmailFields),
      op("composeSms", {"sms.compose", "sms"}, composeSmsFields),
      op("phoneDial", {"phone.dial", "tel"}, phoneDialFields),
      unsupported("androidSnapshot", {"android.snapshot", "android.api"}, "Android API snapshot is Android-only."),
      unsupported("windowsSnapshot", {"windows.snapshot", "windows.api"}, "Windows API snapshot is Windows-only."),
      op("calendarEvent", {"calendar.ics"},
         [](PlatformFacilities f, Json a) { return calendarEventFields(std::move(f), std::move(a), false); }),
      op("openCalendarEvent", {"calendar.open"},
         [](PlatformFacilities f, Json a) { return calendarEventFields(std::move(f), std::move(a), true); }),
      op("contactCard", {"contact.vcard"},
         [](PlatformFacilities f, Json a) { return contactCardFields(std::move(f), std::move(a), false); }),
      op("openContactCard", {"contact.open"},
         [](PlatformFacilities f, Json a) { return contactCardFields(std::move(f), std::move(a), true); }),
      op("pickFile", {"file.pick"}, pickFileFields, OperationWait::user),
      op("pickDirectory", {"directory.pick"}, [](PlatformFacilities f, Json) { return pickDirectoryFields(std::move(f)); },
         OperationWait::user),
      op("fileInfo", {"file.info"}, immediate([](const auto&, const Json& a) { return fileInfoFields(a); }),
         OperationWait::actionLimit, OperationReach::paths),
      op("readTextFile", {"file.readText"}, immediate([](const auto&, const Json& a) { return readTextFileFields(a); }),
         OperationWait::actionLimit, OperationReach::paths),
      op("writeTextFile", {"file.writeText"}, immediate([](const auto&, const Json& a) { return writeTextFileFields(a); }),
         OperationWait::actionLimit, OperationReach::paths),
      op("preferencesKeys", {"preferences.keys"}, immediate([](const auto&, const Json& a) { return preferencesKeysFields(a); })),
      op("preferencesRead", {"preferences.read"},
         immediate([](const auto&, const Json& a) { return preferencesReadFields(a); })),
      op("preferencesWrite", {"preferences.write"},
         immediate([](const auto&, const Json& a) { return preferencesWriteFields(a); })),
      op("preferencesDelete", {"preferences.delete"},
         immediate([](const auto&, const Json& a) { return preferencesDeleteFields(a); })),
      op("clipboardRead", {"clipboard.get", "clipboard"},
         immediate([](const PlatformFacilities& f, const auto&) { return clipboardReadFields(f); })),
      op("clipboardWrite", {"clipboard.set"},
         immediate([](const PlatformFacilities& f, const Json& a) { return clipboardWriteFields(f, a); })),
      op("secureRead", {"secureStorage.read"}, secureReadFields),
      op("secureWrite", {"secureStorage.write"}, secureWriteFields),
      op("secureDelete", {"secureStorage.delete"}, secureDeleteFields),
      op("secureReadAll", {"secureStorage.readAll"}, secureReadAllFields),
      op("secureDeleteAll", {"secureStorage.deleteAll"}, secureDeleteAllFields),
      op("processRun", {"process.run"}, processRunFields, OperationWait::ownLimit, OperationReach::processes),
  };
  return table;
}

const PlatformOperation* findPlatformOperation(const std::string& name) {
  // Each row is tried in full, name then aliases, before the next, so an earlier row's alias wins
  // over a later row's name. The comparison is case-sensitive: "OS" does not match the alias "os".
  for (const PlatformOperation& operation : platformOperations()) {
    if (operation.name == name) return &operation;
    for (const std::string& alias : operation.aliases)
      if (alias == name) return &operation;
  }
  return nullptr;
}

Json capabilitiesFields() {
  // Kept by hand beside the table, so an operation added or renamed there must be changed here
  // too. The media, bluetooth and uiRobot entries have no row in the table;
  // findPlatformOperation() answers null for them.
  Json categories = Json::object();
  categories["system"] = texts({"systemInfo", "locale", "environment", "paths"});
  categories["network"] = texts({"networkInterfaces", "dnsLookup", "httpProbe"});
  categories["launchers"] = texts({"openUri", "composeEmail", "composeSms", "phoneDial"});
  categories["android"] = texts({"androidSnapshot"});
  categories["windows"] = texts({"windowsSnapshot"});
  categories["productivity"] = texts({"calendarEvent", "openCalendarEvent", "contactCard", "openContactCard"});
  categories["files"] = texts({"pickFile", "pickDirectory", "fileInfo", "readTextFile", "writeTextFile"});
  categories["preferences"] = texts({"preferencesKeys", "preferencesRead", "preferencesWrite", "preferencesDelete"});
  categories["clipboard"] = texts({"clipboardRead", "clipboardWrite"});
  categories["secureStorage"] = texts({"secureRead", "secureWrite", "secureDelete", "secureReadAll", "secureDeleteAll"});
  categories["process"] = texts({"processRun"});
  categories["media"] = texts({"media.requestCamera", "media.requestMicrophone", "media.startAudioRecording",
                               "media.stopAudioRecording", "nativeVoice.startRecording", "nativeVoice.stopAndTranscribe"});
  // Each name gets the prefix, so "scan" is listed as "bluetooth.run scan".
  Json bluetooth = Json::array();
  for (const char* name : {"requestPermissions", "status", "scan", "stopScan", "connect", "disconnect",
                           "discoverServices", "read", "write"})
    bluetooth.push_back(std::string("bluetooth.run ") + name);
  categories["bluetooth"] = std::move(bluetooth);
  categories["uiRobot"] = texts({"uiRobot.run", "uiRobot.click", "uiRobot.type", "uiRobot.move"});
  Json fields = Json::object();
  fields["categories"] = std::move(categories);
  fields["desktopProcessSupported"] = true;
  fields["platform"] = kPlatformName;
  return fields;
}

QCoro::Task<Json> dispatchPlatformOperation(PlatformFacilities facilities, Json action) {
  // Copied out first, because `action` is moved into the operation below and the envelopes still
  // need the name.
  const std::string operation = platformOperationName(action);
  const PlatformOperation* found = findPlatformOperation(operation);
  if (!found) co_return platformUnsupportedResult(operation, kUnsupportedPlatformOperation);
  // Calling the empty function of an unsupported row would throw std::bad_function_call and lose
  // the row's own message.
  if (!found->fields) co_return platformUnsupportedResult(operation, found->unsupportedMessage);
  try {
    Json fields = co_await found->fields(std::move(facilities), std::move(action));
    co_return platformOkResult(operation, fields);
  } catch (const AppException& error) {
    // Stands ahead of std::exception so that the text comes from sentence() instead of what().
    co_return platformErrorResult(operation, error.sentence());
  } catch (const std::exception& error) {
    co_return platformErrorResult(operation, error.what());
  } catch (...) {
    co_return platformErrorResult(operation, "unknown error");
  }
}

}  // namespace korvane
