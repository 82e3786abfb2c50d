#pragma once
// The actions on the last generated plugin: repair it with the model (from its last runtime error, or
// from what the user says went wrong), and forget the generated-plugin history. A repair reads the
// generated file back, asks for a corrected source, validates it like a build (with up to two further
// repairs), shows it to the user, and only once confirmed writes it over the same file, rescans the
// generated-plugins directory and reinstalls it.
//
// The file to repair is named by plugin data, which plugins can write: only a ".js" file whose real
// path lies inside the generated-plugins directory is ever read or overwritten.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace korvane {

class PluginAuthoring;
class StudioViewState;

inline constexpr const char* kNoGeneratedPluginToRepair = "No generated plugin to repair.";
inline constexpr const char* kGeneratedFileNotFound = "Generated plugin file was not found.";
inline constexpr const char* kRepairFileOutsideFolder =
    "The last generated plugin's file is not a .js file in the generated plugins folder, so it was not repaired.";
inline constexpr const char* kRepairKeyRequired = "OpenAI API key is required to repair plugins.";
inline constexpr const char* kUnknownRuntimeError = "Unknown runtime error";
inline constexpr const char* kRepairedPluginNotice = "Repaired plugin: ";
inline constexpr const char* kRepairFailedConsole = "AI repair failed.";
inline constexpr const char* kRepairFailedNotice = "AI repair failed: ";
inline constexpr const char* kRepairNotConfirmedNotice = "Repaired plugin was not installed.";
inline constexpr const char* kRepairNotConfirmedConsole =
    "Repaired plugin was not installed: the user did not confirm its source.";
// How many of the newest console entries a repair request carries.
inline constexpr int kRepairConsoleEntries = 12;

// The file of a generated-plugin record that may be repaired: the canonical path of an existing ".js"
// file inside the generated-plugins directory; empty for anything else.
QString confinedGeneratedPluginPath(const QString& path);

// The scan entry (of `pluginDirectoryScan`) that lists the file: the first map entry of its `files`,
// `plugins`, `scannedPlugins` or `items` whose path (`path`, `filePath`, `sourcePath`, `pluginPath`)
// equals the file's or ends with "/" and the file's name. Null when none does.
Json scanEntryForFile(const Json& scan, const QString& filePath);

// Repairs the last generated plugin; `issue` is what the user said went wrong, if anything.
QCoro::Task<> repairLastGeneratedPlugin(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                        std::optional<std::string> issue);
// "Fix issue with AI": asks what went wrong, then repairs with that text; a blank answer does nothing.
QCoro::Task<> askIssueAndRepair(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring);
// Installs the file again when the last directory scan lists it as readable; only the file itself (a
// confined generated plugin) is installed, whatever path or source the scan entry names.
QCoro::Task<> reinstallRepairedPlugin(QPointer<StudioViewState> view, QString filePath);
// "Clear generated AI cards": empties the history and forgets the last generated plugin.
QCoro::Task<> clearGeneratedPluginHistory(QPointer<StudioViewState> view);

}  // namespace korvane
