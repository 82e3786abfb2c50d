#pragma once
// The starter modes: what kind of workspace the user is building, and which built-in plugins each
// mode switches on. The plugin host applies a mode; this table is what every caller checks first.

#include <optional>
#include <string>
#include <vector>

namespace korvane {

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

}  // namespace korvane
