#pragma once
// A plugin host for the rebuild, scheduling and timer tests: plugins given as source text, a plugin
// data map, published definitions recorded, scripts run by the real JavaScript engine.

#include "plugins/js_worker.h"
#include "plugins/rebuild_host.h"
#include "plugins/app_definition.h"

#include <QFile>

#include <functional>
#include <vector>

namespace korvane::test {

inline std::string builtInPluginSource(const QString& name) {
  QFile file(QStringLiteral(":/critical plugins/") + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

inline HostPlugin pluginFromSource(std::string id, std::string source, Json permissions = Json::array()) {
  HostPlugin plugin;
  plugin.id = id;
  plugin.name = id;
  plugin.source = std::move(source);
  plugin.permissions = std::move(permissions);
  plugin.enabled = true;
  return plugin;
}

class FakeRebuildHost : public RebuildHost {
 public:
  FakeRebuildHost() { definition = defaultAppDefinition(); }

  bool isDisposed() const override { return disposed; }
  std::vector<HostPlugin> sortedPlugins() const override { return plugins; }
  const Json& pluginData() const override { return data; }
  Json stateSnapshot() const override {
    return Json{{"collections", Json::array()}, {"activeCollectionId", nullptr}, {"activeRequest", nullptr},
                {"response", Json{{"statusCode", nullptr}, {"headers", Json::object()}, {"body", ""}}},
                {"loading", false}};
  }
  Json busState() const override {
    return Json{{"variables", Json::object()}, {"channels", Json::object()}, {"trace", Json::array()}};
  }
  using RebuildHost::publishAppDefinition;
  Json appDefinition() const override { return definition; }
  void publishAppDefinition(Json d) override {
    definition = std::move(d);
    ++publications;
  }
  QCoro::Task<QString> evaluate(QString code, QString sourceUrl) override {
    scripts.push_back(code);
    if (evaluator) co_return co_await evaluator(code, sourceUrl);
    co_return co_await evaluateScript(code, sourceUrl);
  }
  // Scripts with texts reach the engine with them (and the session), unless an evaluator stands in;
  // `scripts` records the texts written in front of the script, as all that crossed with it.
  QCoro::Task<QString> evaluateRun(ScriptRun run) override {
    if (evaluator) co_return co_await RebuildHost::evaluateRun(std::move(run));
    scripts.push_back(scriptWithTextsInline(run));
    co_return co_await evaluateScript(std::move(run));
  }
  QCoro::Task<Json> executeCommand(QString commandId) override {
    commands.push_back(commandId);
    if (commandHandler) co_return co_await commandHandler(commandId);
    co_return Json(nullptr);
  }
  int commandsInFlight() const override { return inFlight; }
  std::optional<std::int64_t> lastCommandAtMicros() const override { return lastCommandAt; }
  std::int64_t lastInteractionAtMicros() const override { return lastInteractionAt; }

  bool disposed = false;
  std::vector<HostPlugin> plugins;
  Json data = Json::object();
  Json definition;
  int publications = 0;
  std::vector<QString> scripts;
  std::vector<QString> commands;
  std::function<QCoro::Task<QString>(QString, QString)> evaluator;
  std::function<QCoro::Task<Json>(QString)> commandHandler;
  int inFlight = 0;
  std::optional<std::int64_t> lastCommandAt;
  std::int64_t lastInteractionAt = 0;
};

}  // namespace korvane::test
