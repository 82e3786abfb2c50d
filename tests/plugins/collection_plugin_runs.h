#pragma once
// Runs the built-in collection import and export plugins' commands in the real engine, for the
// import and round-trip tests, and reads the Postman fixture files.

#include "core/json.h"
#include "plugins/js_worker.h"
#include "rebuild_fake_host.h"
#include "support/wait_task.h"

#include <QFile>

#include <string>

namespace korvane::test {

inline std::string postmanFixture(const char* name) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/postman/") + QString::fromUtf8(name));
  if (!file.open(QIODevice::ReadOnly)) return "missing fixture " + std::string(name);
  return file.readAll().toStdString();
}

// One command of a built-in plugin run with the given ctx; its answer as JSON.
inline Json runPluginCommand(const char* pluginFile, const std::string& command, const Json& ctx) {
  const std::string script = "var module = { exports: {} };\nvar exports = module.exports;\n" +
                             builtInPluginSource(QString::fromLatin1(pluginFile)) + "\nvar ctx = " + dumpCompact(ctx) +
                             ";\nJSON.stringify(module.exports.commands[" + jsonStringLiteral(command) + "](ctx));\n";
  const QString text = waitForTask(evaluateScript(QString::fromStdString(script)));
  return parseJson(text.toStdString()).value_or(Json("unparsable: " + text.toStdString()));
}

// The import command's answer for a chosen file, with the workspace holding `collections`.
inline Json importFile(const std::string& text, Json collections = Json::array()) {
  return runPluginCommand("collection-import-hierarchy-plugin.js", "collectionImport.fromFile",
                          Json{{"file", {{"name", "chosen.json"}, {"text", text}}},
                               {"state", {{"collections", std::move(collections)}}}});
}

// The collection an import adds, whether or not a notice follows it.
inline Json importedCollection(const Json& answer) {
  if (answer.value("__action", "") == "addCollection") return answer["collection"];
  if (answer.value("__action", "") == "multi") return answer["actions"][0]["payload"]["collection"];
  return Json();
}

}  // namespace korvane::test
