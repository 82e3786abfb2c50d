/*
 * Builds the source of one plugin command run as a function expression that is called at once. The
 * module key and command id come first, then the module, the state and the other JSON values, and
 * last the command body. All parts share one function scope, so each can use the variables
 * assigned before it.
 */
#include "commands/plugin_command_script.h"

#include "core/json.h"
#include "core/resource_text.h"
#include "plugins/plugin_data_texts.h"

namespace korvane {

namespace {

// Quotes and escapes the text, so that a quote or backslash in a key or name cannot end the
// literal early.
QString literal(const QString& text) { return QString::fromStdString(jsonStringLiteral(text.toStdString())); }

// The module part when the worker holds the evaluated module under its key.
constexpr const char* kCachedModule = ":/commands/plugin_command_cached_module.js";

constexpr const char* kInlineModuleStart = ":/commands/plugin_command_inline_module.js";

// Everything after the module and the five JSON texts: app, api, ctx, plugin data and bus functions,
// the selector engine, the command call and the envelope.
constexpr const char* kCommandBody = ":/commands/plugin_command_body.js";

}  // namespace

QString buildPluginCommandScript(const PluginCommandScriptInputs& in) {
  QString script;
  // Only an estimate to avoid repeated growth.
  script.reserve(in.stateJson.size() + in.argsJson.size() + in.busJson.size() + 24000 +
                 (in.inlineSource ? in.inlineSource->size() : 0));
  script += QStringLiteral("(function () {\n  var __moduleKey = ") + literal(in.moduleKey) + QStringLiteral(";\n");
  script += QStringLiteral("  var __commandId = ") + literal(in.commandId) + QStringLiteral(";\n");
  if (in.inlineSource) {
    script += resourceText(kInlineModuleStart);
    script += *in.inlineSource;
    // The newline ends a line comment on the source's last line, which would otherwise swallow the
    // text that follows; the semicolon closes an unfinished last statement.
    script += QStringLiteral("\n;\n");
  } else {
    script += resourceText(kCachedModule);
  }
  if (in.stateGlobal) {
    const QString global = QStringLiteral("globalThis[") + literal(*in.stateGlobal) + QStringLiteral("]");
    script += QStringLiteral("  var state = JSON.parse(") + global + QStringLiteral(");\n");
    // Comes after the parse, which needs the text. Where `delete` leaves the property in place,
    // undefined still releases the text.
    script += QStringLiteral("  delete ") + global + QStringLiteral(";\n  if (") + literal(*in.stateGlobal) +
              QStringLiteral(" in globalThis) ") + global + QStringLiteral(" = undefined;\n");
  } else {
    // Pasted as an expression, so without a state global an empty stateJson would be a syntax
    // error.
    script += QStringLiteral("  var state = ") + in.stateJson + QStringLiteral(";\n");
  }
  if (in.pluginDataPrefix) {
    // Runs once `state` is assigned and replaces its pluginData; a null state is left alone.
    script += QStringLiteral("  if (state !== null && typeof state === \"object\") state.pluginData = (") +
              pluginDataViewScript() + QStringLiteral(")(globalThis, ") + literal(*in.pluginDataPrefix) +
              QStringLiteral(");\n");
  }
  script += QStringLiteral("  var request = ") + in.requestJson + QStringLiteral(";\n");
  script += QStringLiteral("  var __busState = ") + in.busJson + QStringLiteral(";\n");
  script += QStringLiteral("  var __commandArgs = ") + in.argsJson + QStringLiteral(";\n");
  script += resourceText(kCommandBody);
  script += QStringLiteral("})()");
  return script;
}

}  // namespace korvane
