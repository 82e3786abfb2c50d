#pragma once
// What the plugin builder, the build flow and the repair ask of the rest of the AI assistant: the
// OpenAI key in the secure store, the build instructions, the build and repair requests, the intent
// contract and the validation of a generated source. One small interface, so the panel and the flows
// read as the steps they are; realPluginAuthoring() serves it with the assistant's own operations.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace korvane {

class StudioViewState;

// One build request: the model is asked for a plugin of this name, placement and description.
struct PluginBuildRequest {
  std::string key;
  std::string instructions;
  std::string name;
  std::string placement;
  std::string prompt;
};

// One repair request of an existing source.
struct PluginRepairRequest {
  std::string key;
  std::string name;
  std::string placement;
  std::string prompt;
  Json runtimeError = Json::object();
  std::string source;
  std::optional<std::string> issue;
  Json console = Json::array();
};

class PluginAuthoring {
 public:
  virtual ~PluginAuthoring() = default;

  // --- the key ---
  virtual QCoro::Task<bool> storeOpenAiKey(QString key) = 0;
  virtual QCoro::Task<std::optional<QString>> readStoredOpenAiKey() = 0;
  virtual QCoro::Task<bool> deleteStoredOpenAiKey() = 0;
  // The text of the last failed key operation, empty when the last one succeeded.
  virtual QString lastSecureStorageError() = 0;
  // The stored key, else the plugin data copy, else empty.
  virtual QCoro::Task<QString> resolveOpenAiKey(QPointer<StudioViewState> view) = 0;

  // --- the build instructions ---
  virtual QString defaultBuildInstructions() = 0;
  virtual QCoro::Task<std::optional<QString>> readUserBuildInstructions() = 0;
  virtual QCoro::Task<> writeUserBuildInstructions(QPointer<StudioViewState> view, QString text) = 0;

  // --- the model and the checks of its answers ---
  virtual QCoro::Task<std::string> requestPluginBuild(QPointer<StudioViewState> view, PluginBuildRequest request) = 0;
  virtual QCoro::Task<std::string> requestPluginRepair(QPointer<StudioViewState> view, PluginRepairRequest request) = 0;
  virtual QCoro::Task<Json> inferIntentContract(QPointer<StudioViewState> view, std::string prompt) = 0;
  virtual QCoro::Task<Json> validateGeneratedPlugin(QPointer<StudioViewState> view, Json contract, std::string name,
                                                    std::string placement, std::string prompt, std::string source) = 0;
  virtual std::string normalizePlacementId(std::string placement) = 0;
};

// The assistant's own operations behind the interface.
std::shared_ptr<PluginAuthoring> realPluginAuthoring();

// The authoring the builder panels use: the real one unless another was installed. Answers the one
// replaced.
std::shared_ptr<PluginAuthoring> setPluginAuthoring(std::shared_ptr<PluginAuthoring> authoring);
std::shared_ptr<PluginAuthoring> pluginAuthoring();

}  // namespace korvane
