#pragma once
// The platform operations, one function each: given the `platform.run` action map, the fields of a
// success envelope in their order, or a failure whose text becomes the error envelope. The switch
// that picks them is platform_bridge.h.

#include "bridges/platform_facilities.h"
#include "core/json.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace korvane {

// Fixed sentences of the operations' own checks.
inline constexpr const char* kHostRequired = "host is required.";
inline constexpr const char* kAbsoluteUrlRequired = "A valid absolute URL is required.";
inline constexpr const char* kUriWithSchemeRequired = "A valid URI with a scheme is required.";
inline constexpr const char* kNumberRequired = "number is required.";
inline constexpr const char* kExecutableRequired = "executable is required.";
inline constexpr const char* kPathRequired = "path is required.";
// A path with a NUL character: the system would read it only up to the NUL, so it is refused.
inline constexpr const char* kPathHasNul = "path must not contain a NUL character.";
inline constexpr const char* kPathNotFound = "File system path was not found.";
inline constexpr const char* kFileNotFound = "file was not found.";
inline constexpr const char* kFileNotUtf8 = "The file is not valid UTF-8 text.";
inline constexpr const char* kKeyRequired = "key is required.";
inline constexpr const char* kReservedSecureKey = "This secure-storage key is reserved for the application.";
inline constexpr const char* kNetworkNote =
    "Wi-Fi SSID/router details are OS-permission-specific; this returns cross-platform network interfaces and IP "
    "addresses.";
inline constexpr const char* kLaunchNote = "This opens the OS handler when one is installed; it does not read account data.";
// "file is larger than maxBytes (<maxBytes>)."
std::string fileTooLargeText(long long maxBytes);
// "Process timed out after <n> seconds."
std::string processTimedOutText(long long seconds);

// Secure-storage keys plugins never see, read, write or delete: the OpenAI API key the AI assistant
// keeps, and the list of keys the bridge kept when all plugins shared one set of entries. A plugin
// naming one of them is refused.
inline constexpr const char* kOpenAiSecureKey = "korvane.openai.apiKey";
inline constexpr const char* kSecureKeyIndex = "korvane.platform.secureKeys";
// Each plugin's secure-storage entries are stored under the first prefix and its percent-encoded id,
// and the list of its keys under the second and its id.
inline constexpr const char* kPluginSecretsPrefix = "korvane.pluginSecrets.";
inline constexpr const char* kPluginSecretIndexPrefix = "korvane.pluginSecretKeys.";

inline constexpr long long kDefaultMaxBytes = 1048576;
inline constexpr long long kLargestMaxBytes = 5242880;
inline constexpr std::chrono::seconds kHttpProbeLimit{30};

// System facts, paths and network.
Json systemInfoFields();
Json localeFields();
Json environmentFields(bool includeValues);
Json pathsFields();
Json networkInterfacesFields();
QCoro::Task<Json> dnsLookupFields(Json action);
QCoro::Task<Json> httpProbeFields(Json action);

// Launchers and process run.
QCoro::Task<Json> openUriFields(PlatformFacilities facilities, Json action);
QCoro::Task<Json> composeEmailFields(PlatformFacilities facilities, Json action);
QCoro::Task<Json> composeSmsFields(PlatformFacilities facilities, Json action);
QCoro::Task<Json> phoneDialFields(PlatformFacilities facilities, Json action);
QCoro::Task<Json> processRunFields(PlatformFacilities facilities, Json action);
// The texts of the URIs the launchers open.
QString mailtoUri(const Json& action);
QString smsUri(const Json& action);

// Files.
QCoro::Task<Json> pickFileFields(PlatformFacilities facilities, Json action);
QCoro::Task<Json> pickDirectoryFields(PlatformFacilities facilities);
Json fileInfoFields(const Json& action);
Json readTextFileFields(const Json& action);
Json writeTextFileFields(const Json& action);

// Preferences, clipboard and secure storage. Each plugin has preferences of its own, kept in the
// user's profile under pluginPreferencePrefix: it names, lists, reads and deletes its keys as it wrote
// them and reaches nothing else of the store (the application's settings, other profiles, other
// plugins). The plugin is the one the action is marked with (see action_caller.h), else the default
// slot owner.
QString pluginPreferencePrefix(const std::string& pluginId);
Json preferencesKeysFields(const Json& action);
Json preferencesReadFields(const Json& action);
Json preferencesWriteFields(const Json& action);
Json preferencesDeleteFields(const Json& action);
Json clipboardReadFields(const PlatformFacilities& facilities);
Json clipboardWriteFields(const PlatformFacilities& facilities, const Json& action);
// Each plugin has secure-storage entries of its own in the same way: under pluginSecretPrefix, with
// a list of its keys of its own, so it reads, lists and deletes only what it wrote.
QString pluginSecretPrefix(const std::string& pluginId);
QCoro::Task<Json> secureReadFields(PlatformFacilities facilities, Json action);
QCoro::Task<Json> secureWriteFields(PlatformFacilities facilities, Json action);
QCoro::Task<Json> secureDeleteFields(PlatformFacilities facilities, Json action);
QCoro::Task<Json> secureReadAllFields(PlatformFacilities facilities, Json action);
QCoro::Task<Json> secureDeleteAllFields(PlatformFacilities facilities, Json action);

// Calendar events and contact cards; `open` hands the written file to the system.
QCoro::Task<Json> calendarEventFields(PlatformFacilities facilities, Json action, bool open);
QCoro::Task<Json> contactCardFields(PlatformFacilities facilities, Json action, bool open);

}  // namespace korvane
