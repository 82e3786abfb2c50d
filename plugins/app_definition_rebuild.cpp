#include "plugins/app_definition_rebuild.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "core/tasks.h"
#include "plugins/plugin_script.h"
#include "plugins/plugin_state.h"
#include "plugins/transform_script.h"
#include "plugins/app_definition.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QMetaObject>
#include <QPromise>

#include <coroutine>
#include <vector>

namespace korvane {

namespace {

// Resumes the awaiting coroutine from a queued call: work already posted to the event loop runs first.
struct QueuedResume {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle) const {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;  // no event loop to yield to: go on at once
    QMetaObject::invokeMethod(
        app, [handle]() mutable { handle.resume(); }, Qt::QueuedConnection);
    return true;
  }
  void await_resume() const noexcept {}
};

constexpr const char* kRebuildUnusable = "App definition rebuild produced no usable definition; the last one stays.";

bool isOverlayNode(const Json& value) {
  if (!value.is_object()) return false;
  const std::string type = textOf(value, "type");
  return type == "panel" || type == "card" || type == "modal" || type == "dialog";
}

}  // namespace

bool isRobotRunActive(const Json& pluginData) {
  const Json* run = find(pluginData, "uiRobotLastRun");
  return run && run->is_object() && textOf(*run, "status") == "running";
}

QCoro::Task<> yieldToQueuedWork() { co_await QueuedResume{}; }

void appendPluginDataOverlays(const Json& pluginData, Json& definition) {
  Json* children = rightPanelChildren(definition);
  if (!children || !pluginData.is_object()) return;
  for (const auto& [key, value] : pluginData.items()) {
    if (!isOverlayNode(value)) continue;
    Json overlay = value;
    const Json* id = find(overlay, "id");
    const std::string overlayId = (id && !id->is_null()) ? idText(*id) : key;
    const auto sameId = hasIdEqualTo(overlayId);
    bool present = false;
    for (const Json& child : *children) present = present || sameId(child);
    if (present) continue;
    overlay["id"] = overlayId;
    children->push_back(std::move(overlay));
  }
}

AppDefinitionRebuild::AppDefinitionRebuild(RebuildHost& host, QObject* parent)
    : QObject(parent), host_(host) {}

std::shared_ptr<const TransformPassInputs> AppDefinitionRebuild::passInputs() const {
  return std::make_shared<const TransformPassInputs>(pluginDataForTransform(host_.pluginData()), host_.busState(),
                                                     host_.stateSnapshot());
}

QCoro::Task<std::optional<QString>> AppDefinitionRebuild::runTransformText(
    HostPlugin plugin, QString definitionText, std::shared_ptr<const TransformPassInputs> pass) {
  QPointer<AppDefinitionRebuild> self(this);
  if (quarantine_.isQuarantined(plugin.id)) co_return std::nullopt;
  QString script = buildTransformScript(plugin.source, definitionText, *pass);
  definitionText.clear();

  std::string failure;
  QString resultText;
  try {
    resultText = co_await host_.evaluate(std::move(script), pluginSourceUrl(plugin.id));
  } catch (...) {
    failure = currentErrorText();
  }
  if (!self) co_return std::nullopt;
  quarantine_.noteOutcome(plugin.id, plugin.name, failure);
  // The tail has checked the shape of the answer; only its size is left to check here. The answer
  // holds the plugin's definition only: the host values it was handed are not counted.
  if (failure.empty() && static_cast<std::size_t>(resultText.size()) > kTransformResultLimit)
    failure = AppException(std::string(kTransformTooLarge)).textForm();
  if (failure.empty() && !resultText.startsWith(QLatin1Char('{')))
    failure = AppException(std::string(kTransformNotAMap)).textForm();
  if (!failure.empty()) {
    reportFailure(plugin, failure);
    co_return std::nullopt;
  }
  reportedFailures_.erase(plugin.id);
  co_return resultText;
}

Json AppDefinitionRebuild::withTransformKeys(Json definition, const TransformPassInputs& pass) {
  definition["pluginData"] = pass.pluginData();
  definition["appData"] = pass.pluginData();
  definition["pluginBus"] = pass.pluginBus();
  definition["state"] = pass.state();
  return definition;
}

QCoro::Task<Json> AppDefinitionRebuild::runTransformApp(HostPlugin plugin, Json definition) {
  QPointer<AppDefinitionRebuild> self(this);
  auto pass = passInputs();
  std::optional<QString> text =
      co_await runTransformText(plugin, QString::fromStdString(definitionTextForTransform(definition)), pass);
  if (!self) co_return definition;
  if (text) {
    TransformOutcome outcome = decodeTransformResult(text->toStdString(), *pass);
    if (outcome.definition) co_return std::move(*outcome.definition);
    reportFailure(plugin, AppException(outcome.error).textForm());
  }
  co_return withTransformKeys(std::move(definition), *pass);
}

void AppDefinitionRebuild::reportFailure(const HostPlugin& plugin, const std::string& error) {
  // A plugin that fails the same way on every rebuild is reported once, until it works again.
  auto it = reportedFailures_.find(plugin.id);
  if (it != reportedFailures_.end() && it->second == error) return;
  reportedFailures_[plugin.id] = error;
  logLine(QStringLiteral("transformApp failed for %1: %2")
              .arg(QString::fromStdString(plugin.name), QString::fromStdString(error)));
  emit transformFailed(QString::fromStdString(plugin.id), QString::fromStdString(error));
}

QCoro::Task<> AppDefinitionRebuild::rebuildAppDefinition() {
  if (host_.isDisposed()) co_return;
  QPointer<AppDefinitionRebuild> self(this);

  Json definition = deepCopyJson(defaultAppDefinition());
  const Json workspaceLayout = mapOf(host_.pluginData(), "workspaceLayout");
  const Json* columns = find(workspaceLayout, "columns");
  definition["layout"]["columns"] = parseColumnCount(columns ? *columns : Json(nullptr));

  // Between plugins the definition stays in the JSON text that the engine hands back; it is decoded
  // once, after the last transform. The plugin data, the bus and the state snapshot are read once per
  // pass and turned into script text once; no answer carries them back.
  const auto pass = passInputs();
  QString text = QString::fromStdString(dumpCompact(definition));
  definition = Json();
  std::vector<HostPlugin> enabled = host_.sortedPlugins();
  std::erase_if(enabled, [](const HostPlugin& plugin) { return !plugin.enabled; });
  bool lastFailed = false;
  bool anyApplied = false;
  for (const HostPlugin& plugin : enabled) {
    std::optional<QString> result = co_await runTransformText(plugin, text, pass);
    if (!self) co_return;
    lastFailed = !result;
    if (result) {
      text = std::move(*result);
      anyApplied = true;
    }
    co_await yieldToQueuedWork();
    if (!self || host_.isDisposed()) co_return;
  }
  std::optional<Json> decoded = parseJson(text.toStdString());
  text.clear();
  if (!decoded || !decoded->is_object() || !find(*decoded, "layout") || !(*decoded)["layout"].is_object()) {
    logLine(QString::fromLatin1(kRebuildUnusable));
    co_return;
  }
  definition = std::move(*decoded);
  restoreTransformKeys(definition, *pass);
  if (lastFailed) {
    // As the failed transform was handed it: the keys it adds, and the `appdata` an earlier one left.
    definition = withTransformKeys(std::move(definition), *pass);
    if (anyApplied) definition["appdata"] = definition["appData"];
  }

  appendPluginDataOverlays(host_.pluginData(), definition);
  wrapRightPanelPlugins(definition);
  applyPanelWidths(host_.pluginData(), definition);
  host_.publishAppDefinition(std::move(definition));
  if (afterPublish_) afterPublish_();
}

QCoro::Task<> AppDefinitionRebuild::runAppRebuildLoop() {
  if (host_.isDisposed()) co_return;
  if (rebuildRun_) {
    QFuture<void> running = *rebuildRun_;
    co_await running;
    co_return;
  }
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  rebuildRun_ = future;
  const int run = ++runCounter_;
  QPointer<AppDefinitionRebuild> self(this);
  std::exception_ptr error;
  try {
    co_await loopBody();
  } catch (...) {
    error = std::current_exception();
  }
  if (self && runCounter_ == run) rebuildRun_.reset();
  if (error) promise->setException(error);
  promise->finish();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<> AppDefinitionRebuild::loopBody() {
  QPointer<AppDefinitionRebuild> self(this);
  do {
    rebuildRequested_ = false;
    co_await rebuildAppDefinition();
    if (!self) co_return;
  } while (rebuildRequested_ && !host_.isDisposed());
}

}  // namespace korvane
