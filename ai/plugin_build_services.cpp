#include "ai/plugin_build_services.h"

#include "ai/build_instructions.h"
#include "ai/openai_key.h"
#include "core/error.h"
#include "renderer/studio_view_state.h"
#include "workspace/workspace_store.h"

namespace korvane {
namespace {

QPointer<WorkspaceStore> storeOf(const QPointer<StudioViewState>& view) {
  return QPointer<WorkspaceStore>(view ? view->store() : nullptr);
}

class AssistantAuthoring : public PluginAuthoring {
 public:
  QCoro::Task<bool> storeOpenAiKey(QString key) override { return korvane::storeOpenAiKey(key.toStdString()); }

  QCoro::Task<std::optional<QString>> readStoredOpenAiKey() override {
    const std::optional<std::string> key = co_await korvane::readStoredOpenAiKey();
    if (!key) co_return std::nullopt;
    co_return QString::fromStdString(*key);
  }

  QCoro::Task<bool> deleteStoredOpenAiKey() override { return korvane::deleteStoredOpenAiKey(); }

  QString lastSecureStorageError() override {
    const std::optional<std::string> error = korvane::lastSecureStorageError();
    return error ? QString::fromStdString(*error) : QString();
  }

  QCoro::Task<QString> resolveOpenAiKey(QPointer<StudioViewState> view) override {
    const std::string key = co_await korvane::resolveOpenAiKey(storeOf(view));
    co_return QString::fromStdString(key);
  }

  QString defaultBuildInstructions() override { return QString(); }

  QCoro::Task<std::optional<QString>> readUserBuildInstructions() override {
    co_return std::nullopt;
  }

  QCoro::Task<> writeUserBuildInstructions(QPointer<StudioViewState> view, QString text) override {
    co_return;
  }

  QCoro::Task<std::string> requestPluginBuild(QPointer<StudioViewState> view, PluginBuildRequest request) override {
    throw AppException("Plugin builds are not available yet.");
    co_return std::string();
  }

  QCoro::Task<std::string> requestPluginRepair(QPointer<StudioViewState> view, PluginRepairRequest request) override {
    throw AppException("Plugin repairs are not available yet.");
    co_return std::string();
  }

  QCoro::Task<Json> inferIntentContract(QPointer<StudioViewState> view, std::string prompt) override {
    co_return Json::object();
  }

  QCoro::Task<Json> validateGeneratedPlugin(QPointer<StudioViewState> view, Json contract, std::string name,
                                            std::string placement, std::string prompt, std::string source) override {
    co_return Json{{"passed", false}, {"errors", Json::array({"Validation is not available yet."})}};
  }

  std::string normalizePlacementId(std::string placement) override { return placement; }
};

std::shared_ptr<PluginAuthoring>& installedAuthoring() {
  static std::shared_ptr<PluginAuthoring> authoring;
  return authoring;
}

}  // namespace

std::shared_ptr<PluginAuthoring> realPluginAuthoring() { return std::make_shared<AssistantAuthoring>(); }

std::shared_ptr<PluginAuthoring> setPluginAuthoring(std::shared_ptr<PluginAuthoring> authoring) {
  std::swap(installedAuthoring(), authoring);
  return authoring;
}

std::shared_ptr<PluginAuthoring> pluginAuthoring() {
  if (!installedAuthoring()) installedAuthoring() = realPluginAuthoring();
  return installedAuthoring();
}

}  // namespace korvane
