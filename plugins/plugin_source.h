#pragma once
// From a source text to an installed plugin: normalisation (a pasted or generated source without the
// module wrapper or the manifest still loads), one evaluation to read the manifest, and validation.

#include "plugins/plugin_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <string>

namespace korvane {

class CommandWorker;

inline constexpr const char* kInvalidPluginId =
    "Plugin id must be 1-80 chars and contain only letters, numbers, dot, underscore, or dash.";
inline constexpr const char* kPluginSourceTooLarge = "Plugin source is too large. Maximum size is 512 KB.";
inline constexpr const char* kPluginFileTooLarge = "Plugin file is too large. Maximum size is 512 KB.";
inline constexpr const char* kInvalidPluginPrefix = "Invalid plugin: ";
inline constexpr const char* kManifestNotJson = "Plugin manifest is not valid JSON.";

inline constexpr long long kMaxPluginSourceUnits = 524288;  // UTF-16 code units
inline constexpr long long kMaxPluginFileBytes = 524288;

// Pure text transformation; never fails.
std::string normalizePluginSource(const std::string& source);

// The plugin as its source declares it, with the normalised source and `enabled` true. Fails with
// "Invalid plugin: <text form>" when the evaluation fails, with the decoding or type error when the
// manifest is not an object of the right shape, and with the validation messages.
QCoro::Task<InstalledPlugin> parsePluginSource(std::string source, CommandWorker* worker = nullptr);

// The evaluation script of the manifest check (exposed for tests).
QString manifestCheckScript(const std::string& normalisedSource);

// Throws kInvalidPluginId or kPluginSourceTooLarge.
void validatePlugin(const InstalledPlugin& plugin);
bool isValidPluginId(const std::string& id);  // after trimming

// Reads a plugin file as UTF-8; files over 524288 bytes fail before they are read.
QCoro::Task<std::string> readPluginFile(QString path);

}  // namespace korvane
