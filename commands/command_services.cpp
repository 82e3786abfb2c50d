/*
 * Gives the command services their fallback behaviour, so that a host overrides just the entry
 * points it can serve; the store alone has no fallback. Work whose result a caller relies on fails
 * with FeatureUnavailable, while lookups, scheduling hints and bookkeeping answer with something
 * empty or do nothing. In the task functions the co_return after the throw is never reached, but
 * it makes the function a coroutine: the exception is then kept in the task and comes out at the
 * caller's co_await, not at the call itself.
 */
#include "commands/command_services.h"

#include <algorithm>

namespace korvane {

// An exact, case-sensitive match on the whole string; an empty list grants nothing. The enabled
// flag plays no part here, so a caller that cares about it has to test it separately.
bool CommandPluginInfo::hasPermission(const std::string& permission) const {
  return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

CommandServices::~CommandServices() = default;

std::optional<CommandRegistryEntry> CommandServices::commandEntry(const std::string&) { return std::nullopt; }
std::vector<CommandPluginInfo> CommandServices::installedPlugins() { return {}; }
std::vector<std::string> CommandServices::builtInPluginIds() { return {}; }
QCoro::Task<> CommandServices::refreshCriticalPlugins() { throw FeatureUnavailable("The built-in plugin sync"); co_return; }
QCoro::Task<> CommandServices::togglePluginEnabled(std::string) {
  throw FeatureUnavailable("Enabling and disabling plugins");
  co_return;
}
QCoro::Task<std::string> CommandServices::installPluginSource(std::string) {
  throw FeatureUnavailable("Installing plugins from source");
  co_return std::string();
}
QCoro::Task<Json> CommandServices::installPluginFromPath(Json, Json) {
  throw FeatureUnavailable("Installing plugins from a path");
  co_return Json();
}
QCoro::Task<> CommandServices::installPluginFromPickedFiles() {
  throw FeatureUnavailable("Plugin upload");
  co_return;
}
QCoro::Task<Json> CommandServices::scanDirectoryForPlugins(Json) {
  throw FeatureUnavailable("The plugin directory scan");
  co_return Json();
}
QCoro::Task<> CommandServices::applyStarterMode(std::string) {
  throw FeatureUnavailable("Switching starter modes");
  co_return;
}
// The lone co_return matters: it yields a finished task, so awaiting a rebuild simply continues.
QCoro::Task<> CommandServices::rebuildAppDefinition() { co_return; }
void CommandServices::scheduleAppRebuild() {}
void CommandServices::schedulePluginRefresh(const std::string&) {}
void CommandServices::noteCommandStarted() {}
void CommandServices::noteCommandFinished() {}

bool CommandServices::isTestEnvironment() { return false; }
// Succeeds without caching anything; with these defaults it is evaluateScript that reports the
// absent engine.
QCoro::Task<> CommandServices::ensurePluginModuleCached(QString, QString) { co_return; }
QCoro::Task<QString> CommandServices::evaluateScript(QString, QString) {
  throw FeatureUnavailable("The JavaScript engine");
  co_return QString();
}

// A scheduled save is dropped silently, whereas saveNow throws, so code that awaits a save cannot
// mistake a skipped one for a finished one.
void CommandServices::scheduleSave() {}
QCoro::Task<> CommandServices::saveNow() {
  throw FeatureUnavailable("Saving the workspace");
  co_return;
}

// These four are plain functions, not coroutines, so the exception leaves at the call and has to
// be caught there.
void CommandServices::addRequestToActiveCollection() { throw FeatureUnavailable("Adding a request"); }
void CommandServices::addDefaultCollection() { throw FeatureUnavailable("Adding a collection"); }
void CommandServices::addCollectionFromJson(Json) { throw FeatureUnavailable("Adding a collection"); }
void CommandServices::scheduleSend() { throw FeatureUnavailable("Sending requests"); }
QCoro::Task<> CommandServices::sendActiveRequest() {
  throw FeatureUnavailable("Sending requests");
  co_return;
}
QCoro::Task<std::optional<ResponseRecord>> CommandServices::sendRequestById(std::string) {
  throw FeatureUnavailable("Sending requests by id");
  co_return std::nullopt;
}

QCoro::Task<Json> CommandServices::queryUiTarget(std::string) {
  throw FeatureUnavailable("The UI target query");
  co_return Json();
}

// An empty bus still has its three keys with their container types: objects for variables and
// channels, an array for trace.
Json CommandServices::buildBusState() {
  return Json{{"variables", Json::object()}, {"channels", Json::object()}, {"trace", Json::array()}};
}
QCoro::Task<Json> CommandServices::applyBusAction(Json, std::optional<std::string>) {
  throw FeatureUnavailable("The plugin bus");
  co_return Json();
}

// Throws instead of answering nullopt, because nullopt already means that the user cancelled.
QCoro::Task<std::optional<PickedTextFile>> CommandServices::pickTextFile() {
  throw FeatureUnavailable("Picking a file");
  co_return std::nullopt;
}

}  // namespace korvane
