/*
 * Connects the PluginAuthoring interface, through which the build flow reaches the assistant, to
 * the free functions that do the work. The adapter converts between QString and std::string and
 * turns a view into the store or prompt sources those functions take. One shared instance serves
 * callers of pluginAuthoring(); it is made on first use and can be replaced.
 */
#include "ai/plugin_build_services.h"

#include "ai/build_instructions.h"
#include "ai/build_prompts.h"
#include "ai/intent_contract.h"
#include "ai/openai_key.h"
#include "ai/plugin_validation.h"
#include "core/error.h"
#include "renderer/studio_view_state.h"
#include "workspace/workspace_store.h"

namespace korvane {
namespace {

// A closed view gives a null pointer, not an error.
QPointer<WorkspaceStore> storeOf(const QPointer<StudioViewState>& view) {
  return QPointer<WorkspaceStore>(view ? view->store() : nullptr);
}

// Keeps no state of its own. The korvane:: prefix on the calls is needed: inside the class the
// member of the same name hides the free function, so an unprefixed normalizePlacementId would
// call itself without end.
class AssistantAuthoring : public PluginAuthoring {
 public:
  QCoro::Task<bool> storeOpenAiKey(QString key) override { return korvane::storeOpenAiKey(key.toStdString()); }

  // Awaits here, instead of handing the task on, because the result must be converted; no key
  // stays nullopt and does not become an empty string.
  QCoro::Task<std::optional<QString>> readStoredOpenAiKey() override {
    const std::optional<std::string> key = co_await korvane::readStoredOpenAiKey();
    if (!key) co_return std::nullopt;
    co_return QString::fromStdString(*key);
  }

  QCoro::Task<bool> deleteStoredOpenAiKey() override { return korvane::deleteStoredOpenAiKey(); }

  // No error becomes an empty string, which buildAndLoadPlugin tests before it adds the error to
  // its notice.
  QString lastSecureStorageError() override {
    const std::optional<std::string> error = korvane::lastSecureStorageError();
    return error ? QString::fromStdString(*error) : QString();
  }

  QCoro::Task<QString> resolveOpenAiKey(QPointer<StudioViewState> view) override {
    const std::string key = co_await korvane::resolveOpenAiKey(storeOf(view));
    co_return QString::fromStdString(key);
  }

  QString defaultBuildInstructions() override { return QString::fromStdString(korvane::defaultBuildInstructions()); }

  QCoro::Task<std::optional<QString>> readUserBuildInstructions() override {
    const std::optional<std::string> text = co_await korvane::readUserBuildInstructions();
    if (!text) co_return std::nullopt;
    co_return QString::fromStdString(*text);
  }

  QCoro::Task<> writeUserBuildInstructions(QPointer<StudioViewState> view, QString text) override {
    return korvane::writeUserBuildInstructions(storeOf(view), text.toStdString());
  }

  QCoro::Task<std::string> requestPluginBuild(QPointer<StudioViewState> view, PluginBuildRequest request) override {
    return korvane::requestPluginBuild(std::move(request.key), std::move(request.instructions), std::move(request.name),
                                       std::move(request.placement), std::move(request.prompt), promptSources(view));
  }

  // Arguments go by position, with the source ahead of the issue; keep that order when changing
  // either side.
  QCoro::Task<std::string> requestPluginRepair(QPointer<StudioViewState> view, PluginRepairRequest request) override {
    return korvane::requestPluginRepair(std::move(request.key), std::move(request.name), std::move(request.placement),
                                        std::move(request.prompt), std::move(request.runtimeError),
                                        std::move(request.source), std::move(request.issue), promptSources(view),
                                        std::move(request.console));
  }

  // The inference itself does not wait; co_return only wraps its result in the task the interface
  // asks for.
  QCoro::Task<Json> inferIntentContract(QPointer<StudioViewState> view, std::string prompt) override {
    co_return korvane::inferIntentContract(prompt, promptSources(view).ui);
  }

  // The view is unused, so validation does not depend on it still being open.
  QCoro::Task<Json> validateGeneratedPlugin(QPointer<StudioViewState>, Json contract, std::string name,
                                            std::string placement, std::string prompt, std::string source) override {
    return korvane::validateGeneratedPlugin(std::move(contract), std::move(name), std::move(placement),
                                            std::move(prompt), std::move(source));
  }

  std::string normalizePlacementId(std::string placement) override { return korvane::normalizePlacementId(placement); }

 private:
  // The view's UI inventory and target search; none once the view is gone.
  static PluginPromptSources promptSources(const QPointer<StudioViewState>& view) {
    PluginPromptSources sources;
    if (view) sources.ui = studioUiSources(*view);
    return sources;
  }
};

// Returned by reference so that the two functions below can replace the pointer itself. It is null
// until one of them fills it.
std::shared_ptr<PluginAuthoring>& installedAuthoring() {
  static std::shared_ptr<PluginAuthoring> authoring;
  return authoring;
}

}  // namespace

std::shared_ptr<PluginAuthoring> realPluginAuthoring() { return std::make_shared<AssistantAuthoring>(); }

// After the swap the parameter holds the previous instance, null if there was none, so a caller
// can put it back later. Installing null makes the next pluginAuthoring() create a real one.
std::shared_ptr<PluginAuthoring> setPluginAuthoring(std::shared_ptr<PluginAuthoring> authoring) {
  std::swap(installedAuthoring(), authoring);
  return authoring;
}

// Gives a shared copy, so a flow already running keeps its instance when another is installed.
std::shared_ptr<PluginAuthoring> pluginAuthoring() {
  if (!installedAuthoring()) installedAuthoring() = realPluginAuthoring();
  return installedAuthoring();
}

}  // namespace korvane
