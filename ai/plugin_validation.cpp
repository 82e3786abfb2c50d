#include "ai/plugin_validation.h"

#include "core/error.h"
#include "plugins/app_definition_rebuild.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include <QRegularExpression>
#include <QString>

#include <memory>

namespace korvane {

namespace {

// The scratch workspace a generated plugin is tried in: an active request that can reach nothing
// and a finished response, so that send-and-show plugins find something to read.
constexpr const char* kScratchRequestUrl = "http://127.0.0.1:1/validation";
constexpr long long kScratchResponseStatus = 400;
constexpr const char* kScratchResponseBody = "validation response body";

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string withArg(const char* sentence, const std::string& value) {
  return QString::fromUtf8(sentence).arg(q(value)).toStdString();
}

// White space runs made one blank, then lower-cased: the form the intent tests read.
QString normalisedSource(const std::string& source) {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  return q(source).replace(whitespace, QStringLiteral(" ")).toLower();
}

bool matches(const QString& pattern, const QString& text) { return QRegularExpression(pattern).match(text).hasMatch(); }

// An id of an intent as text; "" when absent or null.
std::string idOf(const Json& intent, const char* key) {
  const Json* value = find(intent, key);
  return value && !value->is_null() ? textForm(*value) : std::string();
}

void checkSendThenShow(const QString& source, Json& errors) {
  if (!source.contains(QLatin1String("core.request.send"))) errors.push_back(kSendShowNoSend);
  if (!source.contains(QLatin1String("aftersendcommand"))) errors.push_back(kSendShowNoCallback);
  if (!source.contains(QLatin1String("showmodal")) && !source.contains(QLatin1String("lastresponsebody")) &&
      !source.contains(QLatin1String("lastresponse")))
    errors.push_back(kSendShowNoDisplay);
  if (!source.contains(QLatin1String("responsebody")) && !source.contains(QLatin1String("ctx.response")) &&
      !source.contains(QLatin1String("payload.response")) && !source.contains(QLatin1String("lastresponse")))
    errors.push_back(kSendShowNoRead);
}

void checkClickTarget(const Json& intent, const QString& source, Json& errors) {
  const std::string targetId = idOf(intent, "targetId");
  if (targetId.empty()) return;
  if (source.contains(q(targetId).toLower())) return;
  if (targetId == "core.request.sendButton" && source.contains(QLatin1String("core.request.send"))) return;
  errors.push_back(withArg(kClickNotTargeted, targetId));
}

void checkCopyValue(const Json& intent, const QString& source, Json& errors, Json& warnings) {
  const std::string sourceId = idOf(intent, "sourceTargetId");
  const std::string targetId = idOf(intent, "targetTargetId");
  if (sourceId.empty() || targetId.empty()) {
    warnings.push_back(kCopyTargetsUnknown);
    return;
  }
  const QString from = QLatin1Char('#') + q(sourceId).toLower();
  const QString into = QLatin1Char('#') + q(targetId).toLower();
  const bool reads =
      source.contains(from) &&
      (matches(QRegularExpression::escape(from) + QStringLiteral("[^;]{0,120}\\.val\\s*\\(\\s*\\)"), source) ||
       source.contains(QLatin1String(".val();")));
  if (!reads) errors.push_back(withArg(kCopyNotRead, sourceId));
  const bool writes =
      (source.contains(into) &&
       matches(QRegularExpression::escape(into) + QStringLiteral("[^;]{0,160}\\.val\\s*\\("), source)) ||
      (source.contains(QLatin1String("__action")) && source.contains(QLatin1String("ui.setvalue")) &&
       source.contains(q(targetId).toLower()));
  if (!writes) errors.push_back(withArg(kCopyNotWritten, targetId));
}

void checkSetValue(const Json& intent, const QString& source, Json& errors) {
  const std::string targetId = idOf(intent, "targetId");
  if (targetId.empty()) return;
  const QString id = q(targetId).toLower();
  if (!source.contains(QLatin1Char('#') + id) && !source.contains(id))
    errors.push_back(withArg(kSetNotTargeted, targetId));
  if (!source.contains(QLatin1String(".val(")) && !source.contains(QLatin1String("ui.setvalue")) &&
      !source.contains(QLatin1String("ui.settext")) && !source.contains(QLatin1String(".attr(")))
    errors.push_back(kSetNoWrite);
}

Json report(const Json& contract, const std::string& name, const std::string& placementId, const std::string& prompt,
            Json errors, Json warnings) {
  const bool passed = errors.empty();
  return Json{{"passed", passed},
              {"prompt", prompt},
              {"name", name},
              {"placementId", placementId},
              {"contract", contract},
              {"errors", std::move(errors)},
              {"warnings", std::move(warnings)}};
}

std::function<void(const CommandWorker&)>& scratchWorkerObserver() {
  static std::function<void(const CommandWorker&)> observer;
  return observer;
}

// The scratch store: one default collection, an unreachable active request and a finished response.
std::unique_ptr<WorkspaceStore> makeScratchStore() {
  auto store = std::make_unique<WorkspaceStore>();
  CollectionPtr collection = newDefaultCollection();
  store->collections = {collection};
  store->activeCollection = collection;
  store->activeRequest = collection->requests.front();
  store->activeRequest->url = kScratchRequestUrl;
  store->response = ResponseRecord{kScratchResponseStatus, Json::object(), kScratchResponseBody};
  store->pluginData =
      Json{{"lastResponseBody", kScratchResponseBody}, {"lastResponse", responseToJson(store->response)}};
  return store;
}

// Installs the source into a scratch host on a scratch store and answers what the install left:
// the errors of a plugin that did not register or registered no commands. The code the user has not
// confirmed yet runs on a scratch worker of its own, never on the worker of the user's plugins: a
// script that loops or leaves something behind costs the validation only. The scratch objects are
// disposed and gone when it returns (the worker's thread ends on its own). The scratch host starts no
// plugin timers: they would run the plugin's code after the validation ended, for a host that no
// longer exists.
QCoro::Task<Json> trialInstall(std::string source) {
  Json errors = Json::array();
  std::unique_ptr<WorkspaceStore> store = makeScratchStore();
  auto worker = std::make_unique<CommandWorker>();
  worker->setLimits(CommandWorker::shared().limits());
  std::unique_ptr<PluginHost> host = std::make_unique<PluginHost>(*store);
  host->setScriptWorker(worker.get());
  host->appRebuild().setAfterPublish({});
  struct Disposal {
    std::unique_ptr<PluginHost>& host;
    std::unique_ptr<WorkspaceStore>& store;
    std::unique_ptr<CommandWorker>& worker;
    ~Disposal() {
      if (host) host->disposePluginHost();
      host.reset();
      store.reset();
      if (scratchWorkerObserver()) scratchWorkerObserver()(*worker);
      worker->resetWorker();
      worker.reset();
    }
  } disposal{host, store, worker};
  QPointer<PluginHost> guard = host.get();
  co_await pluginInstallsFor(*host).installSource(std::move(source), false);
  if (!guard) throw AppException(std::string(kPluginHostGoneText));
  if (host->installedPlugins().empty()) {
    errors.push_back(kPluginDidNotRegister);
  } else if (host->commandRegistry().empty()) {
    errors.push_back(kPluginRegisteredNoCommands);
  }
  co_return errors;
}

}  // namespace

void setScratchWorkerObserverForTesting(std::function<void(const CommandWorker&)> observer) {
  scratchWorkerObserver() = std::move(observer);
}

Json validateGeneratedSource(const Json& contract, const std::string& name, const std::string& placementId,
                             const std::string& prompt, const std::string& source) {
  Json errors = Json::array();
  Json warnings = Json::array();

  // The file shape.
  if (!q(source).trimmed().startsWith(QLatin1String("module.exports"))) errors.push_back(kSourceMustStartWithExports);
  if (source.find("manifest") == std::string::npos) errors.push_back(kSourceMissingManifest);
  if (source.find("transformApp") == std::string::npos) errors.push_back(kSourceMissingTransform);
  if (source.find("commands") == std::string::npos) errors.push_back(kSourceMissingCommands);
  if (source.find(placementId) == std::string::npos) errors.push_back(withArg(kSourceMissingPlacement, placementId));

  // The intents of the description.
  const QString normalised = normalisedSource(source);
  const Json* intents = find(contract, "intents");
  if (intents && intents->is_array()) {
    for (const Json& intent : *intents) {
      if (!intent.is_object()) continue;
      const std::string type = textOf(intent, "type");
      if (type == "sendThenShowResponse")
        checkSendThenShow(normalised, errors);
      else if (type == "clickTarget")
        checkClickTarget(intent, normalised, errors);
      else if (type == "copyValue")
        checkCopyValue(intent, normalised, errors, warnings);
      else if (type == "setValue")
        checkSetValue(intent, normalised, errors);
    }
  }
  if (!intents || !intents->is_array() || intents->empty()) warnings.push_back(kNoIntentWarning);

  return report(contract, name, placementId, prompt, std::move(errors), std::move(warnings));
}

QCoro::Task<Json> validateGeneratedPlugin(Json contract, std::string name, std::string placementId, std::string prompt,
                                          std::string source) {
  const Json textReport = validateGeneratedSource(contract, name, placementId, prompt, source);
  Json errors = textReport["errors"];
  Json warnings = textReport["warnings"];
  try {
    Json loadErrors = co_await trialInstall(source);
    for (Json& error : loadErrors) errors.push_back(std::move(error));
  } catch (...) {
    errors.push_back(std::string(kPluginNotLoadable) + currentErrorText());
  }
  co_return report(contract, name, placementId, prompt, std::move(errors), std::move(warnings));
}

}  // namespace korvane
