/*
 * Builds the text of plugin scripts by plain concatenation, with host values passing through the
 * JSON writer first so they arrive as literals.
 */
#include "plugins/plugin_script.h"

namespace korvane {

QString modulePrologue() {
  return QStringLiteral("var module = { exports: {} };\nvar exports = module.exports;\n");
}

QString assemblePluginScript(const QString& source, const QString& tail) {
  // The newlines after the source end a trailing line comment, which would otherwise swallow the
  // start of the tail.
  return modulePrologue() + source + QStringLiteral("\n\n") + tail;
}

QString jsonVarStatements(const std::vector<std::pair<std::string, Json>>& values) {
  QString out;
  for (const auto& [name, value] : values)
    out += QStringLiteral("var ") + QString::fromStdString(name) + QStringLiteral(" = ") +
           QString::fromStdString(dumpCompact(value)) + QStringLiteral(";\n");
  return out;
}

QString jsLiteral(const std::string& text) { return QString::fromStdString(jsonStringLiteral(text)); }

QString pluginSourceUrl(const std::string& pluginId) {
  // Only the characters of the id rule go into the URL; anything else becomes "_".
  QString id = QString::fromStdString(pluginId).trimmed();
  // "my plugin" becomes "my_plugin", so different ids can share a URL; it serves as a label, not
  // as a key.
  for (QChar& c : id)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'_' && c != u'-') c = u'_';
  return QStringLiteral("korvane-plugin://") + (id.isEmpty() ? QStringLiteral("plugin") : id);
}

}  // namespace korvane
