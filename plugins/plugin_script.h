#pragma once
// Assembly of plugin scripts: the CommonJS module prologue, the plugin's source exactly as installed,
// and a tail that computes what the host wants and ends with the result expression. Host values
// enter a tail only as JSON literals (`var <name> = <JSON>;`); plugin ids and texts only ever as
// JSON string literals.

#include "core/json.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace korvane {

// "var module = { exports: {} };" and "var exports = module.exports;", each on its own line.
QString modulePrologue();

// prologue + source + a blank line + tail.
QString assemblePluginScript(const QString& source, const QString& tail);

// `var <name> = <JSON text>;` for each value, one per line, in the given order.
QString jsonVarStatements(const std::vector<std::pair<std::string, Json>>& values);

// A JSON string literal of a text, safe to paste into a script.
QString jsLiteral(const std::string& text);

// The source URL under which a plugin's scripts run, so stack traces name the plugin.
QString pluginSourceUrl(const std::string& pluginId);

}  // namespace korvane
