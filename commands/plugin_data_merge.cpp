#include "commands/plugin_data_merge.h"

#include "app/workspace_store.h"

#include <QString>

namespace korvane {

bool isVariableImporterDraftPath(const std::string& bindPath) {
  return bindPath.starts_with(kVariableImporterDraftPrefix);
}

void mergePluginDataEntry(WorkspaceStore& store, const std::string& rawKey, const Json& value, bool preserveInputs,
                          const BoundInputDisposer& disposeBoundInputsWhere) {
  const std::string key = QString::fromStdString(rawKey).trimmed().toStdString();
  if (!store.pluginData.is_object()) store.pluginData = Json::object();
  Json& data = store.pluginData;

  if (key == kVariableImporterEntry && value.is_object()) {
    data[key] = value;
    if (!preserveInputs && disposeBoundInputsWhere) disposeBoundInputsWhere(isVariableImporterDraftPath);
    return;
  }
  const Json* stored = find(data, key);
  if (stored && stored->is_object() && value.is_object()) {
    Json merged = *stored;
    for (auto it = value.begin(); it != value.end(); ++it) merged[it.key()] = it.value();
    data[key] = std::move(merged);
  } else {
    data[key] = value;
  }
}

}  // namespace korvane
