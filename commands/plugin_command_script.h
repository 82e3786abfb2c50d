#pragma once
// The script around one plugin command: it hands the command its `ctx` (state, request, plugin data
// and bus functions, the selector engine over the UI targets) and completes with the JSON text of the
// result envelope {request, pluginDataUpdates, uiUpdates, needsRefresh, toast}.

#include <QString>

#include <optional>

namespace korvane {

struct PluginCommandScriptInputs {
  QString commandId;    // the registered id; checked safe before it gets here
  QString moduleKey;    // plugin id, ":" and a hash of its source
  QString stateJson;    // {collections, activeCollectionId, activeRequest, response, loading, pluginData}
  QString requestJson;  // the active request or "null"
  QString busJson;      // {variables, channels[, trace]}
  QString argsJson;     // commandArgs, whole
  // When set, the state is not pasted in: the script parses it from the global text of this name
  // (set in its context before it runs) and drops the global.
  std::optional<QString> stateGlobal;
  // When set, the state's plugin data is read from the plugin data texts set under this prefix (see
  // plugin_data_texts.h) in place of the one in the state.
  std::optional<QString> pluginDataPrefix;
  // In a test environment the plugin source is pasted in place of the worker's module cache.
  std::optional<QString> inlineSource;
};

QString buildPluginCommandScript(const PluginCommandScriptInputs& inputs);

}  // namespace korvane
