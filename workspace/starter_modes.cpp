#include "workspace/starter_modes.h"

#include "core/error.h"

#include <QString>

#include <map>

namespace korvane {
namespace {

struct StarterMode {
  std::vector<std::string> pluginIds;
  std::string tabLabel;
};

const std::map<std::string, StarterMode>& starterModes() {
  static const std::map<std::string, StarterMode> modes = {
      {"app", {{"starter-app-studio"}, "App Workspace"}},
      {"game", {{"starter-app-studio"}, "Game Workspace"}},
      {"workflow", {{"starter-workflow-studio"}, "Workflow Workspace"}},
      {"device", {{"starter-app-studio"}, "Device Workspace"}},
      {"theme", {{"live-theme-colour-picker-plugin"}, "Theme Workspace"}},
      {"rest",
       {{"core-request-composer", "request-tabs-plugin", "variable-importer-plugin", "curl-code-samples-plugin",
         "curl-import-plugin"},
        "REST Workspace"}},
      {"blank", {{}, "Blank Workspace"}},
  };
  return modes;
}

}  // namespace

std::string normalizeStarterMode(const std::string& mode) {
  return QString::fromStdString(mode).trimmed().toLower().toStdString();
}

std::optional<std::vector<std::string>> starterModePluginIds(const std::string& mode) {
  const auto it = starterModes().find(normalizeStarterMode(mode));
  if (it == starterModes().end()) return std::nullopt;
  return it->second.pluginIds;
}

bool isKnownStarterMode(const std::string& mode) { return starterModePluginIds(mode).has_value(); }

std::string starterModeTabLabel(const std::string& mode) {
  const auto it = starterModes().find(normalizeStarterMode(mode));
  return it == starterModes().end() ? std::string() : it->second.tabLabel;
}

void requireKnownStarterMode(const std::string& mode) {
  if (!isKnownStarterMode(mode)) throw AppException(kUnknownStarterMode + mode);
}

}  // namespace korvane
