#pragma once
// The starter modes: what kind of workspace the user is building, and which built-in plugins each
// mode switches on. The plugin host applies a mode; this table is what every caller checks first.

#include <QCoro/QCoroTask>

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace korvane {

class WorkspaceStore;

constexpr char kStarterModeEntry[] = "starterExperienceMode";
constexpr char kStarterHubEntry[] = "first-launch-starter-hub";
constexpr char kUnknownStarterMode[] = "Unknown starter mode: ";

// The mode trimmed and lower-cased.
std::string normalizeStarterMode(const std::string& mode);
// The built-in plugin ids a known mode enables (beyond the starter hub); nothing for an unknown mode.
std::optional<std::vector<std::string>> starterModePluginIds(const std::string& mode);
bool isKnownStarterMode(const std::string& mode);
// The label a new workspace tab of that mode gets ("REST Workspace"); empty for an unknown mode.
std::string starterModeTabLabel(const std::string& mode);
// Throws AppException("Unknown starter mode: <mode>") with the untrimmed text for an unknown mode.
void requireKnownStarterMode(const std::string& mode);

// The fixed target ids the theme plugin paints.
const std::vector<std::string>& themedTargetIds();
// Removes what the live theme plugin painted onto the studio: its style rules become null, and the
// theme properties leave the overrides of themed targets (an override left empty goes). Notifies,
// then completes when the store has been saved.
QCoro::Task<> stripThemeStyling(QPointer<WorkspaceStore> store);

}  // namespace korvane
