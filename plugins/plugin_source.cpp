/*
 * Turns source text into a validated plugin record. The text is first normalised by pattern
 * matching alone, then run once in a worker with a tail that returns the manifest as JSON, and
 * that JSON is read strictly and checked. The normalised text, not the original, is both what runs
 * and what is stored. Reading a file is a separate step that only yields the text for this path.
 */
#include "plugins/plugin_source.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/error_sentence.h"
#include "core/user_file_reading.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_script.h"
#include "plugins/plugin_state.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace korvane {

namespace {

const QString kFence = QStringLiteral("```");

// The block ends with a comma because it goes in directly after the opening brace, ahead of the
// members already there.
QString generatedManifestBlock(long long ms) {
  return QStringLiteral(
             "\n  manifest: {\n"
             "    id: \"generated-plugin-%1\",\n"
             "    name: \"Generated Plugin\",\n"
             "    version: \"1.0.0\",\n"
             "    priority: 500,\n"
             "    permissions: [\"ui.transform\", \"plugin.storage\", \"requests.send\"]\n"
             "  },\n  ")
      .arg(ms);
}

QString stripFences(QString text) {
  if (!text.startsWith(kFence)) return text;
  // Takes the language tag and the whitespace after it along with the fence, so "```js" and its
  // line break both go. A closing fence is optional.
  static const QRegularExpression opening(QStringLiteral("^```[A-Za-z0-9_-]*\\s*"));
  text.remove(opening);
  if (text.endsWith(kFence)) {
    text.chop(kFence.size());
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  }
  return text.trimmed();
}

}  // namespace

std::string normalizePluginSource(const std::string& source) {
  QString text = stripFences(QString::fromStdString(source).trimmed());

  // The wrapper comes first because the manifest step below looks for the "module.exports = {" it
  // may add. "{commands: {}}" only gets the assignment in front, a bare "commands: {}" also gets
  // braces, and text with neither a leading brace nor a known member stays as it is.
  if (!text.contains(QLatin1String("module.exports"))) {
    static const QRegularExpression member(
        QStringLiteral("\\b(transformApp|commands|hooks|beforeRequest|afterResponse|timers)\\s*:"));
    if (text.startsWith(u'{'))
      text.prepend(QStringLiteral("module.exports = "));
    else if (member.match(text).hasMatch())
      text = QStringLiteral("module.exports = {\n") + text + QStringLiteral("\n};");
  }

  // The lazy match spans lines and finds "manifest:" at any depth after the brace, not just among
  // the top-level members. A match leaves the text alone, so an author's manifest is not joined by
  // a second one.
  static const QRegularExpression manifestPresent(
      QStringLiteral("module\\.exports\\s*=\\s*\\{[\\s\\S]*?\\bmanifest\\s*:"));
  if (manifestPresent.match(text).hasMatch()) return text.toStdString();

  static const QRegularExpression exportsObject(QStringLiteral("module\\.exports\\s*=\\s*\\{"));
  const auto match = exportsObject.match(text);
  // Exports that are not assigned as an object literal, such as a function, offer no place for the
  // block. They pass unchanged, and the manifest check script supplies a default when it runs.
  if (!match.hasMatch()) return text.toStdString();
  text.insert(match.capturedEnd(), generatedManifestBlock(nowMillis()));
  return text.toStdString();
}

// The last expression is the script's result, so JSON.stringify has to stay at the end of the
// tail. The id is filled into the tail before the source is joined on, which keeps a "%1" inside
// the plugin's own code untouched; its quotes come from jsLiteral.
QString manifestCheckScript(const std::string& normalisedSource) {
  const std::string generatedId = "generated-plugin-" + std::to_string(nowMillis());
  const QString tail = QStringLiteral(
                           "if (!module.exports || (typeof module.exports !== \"object\" && typeof module.exports !== \"function\")) {\n"
                           "  throw new Error(\"Plugin must export an object\");\n"
                           "}\n"
                           "\n"
                           "if (!module.exports.manifest) {\n"
                           "  module.exports.manifest = {\n"
                           "    id: %1,\n"
                           "    name: \"Generated Plugin\",\n"
                           "    version: \"1.0.0\",\n"
                           "    priority: 500,\n"
                           "    permissions: [\"ui.transform\", \"plugin.storage\", \"requests.send\"]\n"
                           "  };\n"
                           "}\n"
                           "\n"
                           "JSON.stringify(module.exports.manifest);\n")
                           .arg(jsLiteral(generatedId));
  return assemblePluginScript(QString::fromStdString(normalisedSource), tail);
}

QCoro::Task<InstalledPlugin> parsePluginSource(std::string source, CommandWorker* worker) {
  const std::string normalised = normalizePluginSource(source);
  QString completion;
  try {
    ScriptRun run;
    run.code = manifestCheckScript(normalised);
    run.sourceUrl = QStringLiteral("korvane-plugin://install");
    run.freshRealm = true;  // no plugin owns this code yet
    completion = co_await evaluateScriptOn(worker ? *worker : CommandWorker::shared(), std::move(run));
  } catch (...) {
    // Covers whatever goes wrong while the script is built or run, including an error thrown by
    // the plugin itself. Later failures lie outside this block and keep their own messages without
    // the prefix.
    throw AppException(std::string(kInvalidPluginPrefix) + currentErrorSentence());
  }
  const auto decoded = parseJson(completion.toStdString());
  if (!decoded) throw AppException(std::string(kManifestNotJson));
  if (!decoded->is_object()) throw AppException(std::string(kManifestNotObject));
  InstalledPlugin plugin;
  plugin.manifest = manifestFromJson(*decoded);
  plugin.mainJs = normalised;
  plugin.enabled = true;
  // Validation trims the id for its own test only, so it accepts " my.plugin " and the record
  // still holds the spaces until the assignment below.
  validatePlugin(plugin);
  // The id is tested trimmed and kept trimmed, so lookups, cache keys and the registry agree.
  plugin.manifest.id = canonicalPluginId(plugin.manifest.id);
  co_return plugin;
}

bool isValidPluginId(const std::string& id) {
  // An id of blanks alone is empty after trimming and fails the minimum of one character; a space
  // inside, as in "my plugin", fails too.
  static const QRegularExpression rule(QStringLiteral("^[a-zA-Z0-9._-]{1,80}$"));
  return rule.match(QString::fromStdString(id).trimmed()).hasMatch();
}

void validatePlugin(const InstalledPlugin& plugin) {
  if (!isValidPluginId(plugin.manifest.id)) throw AppException(std::string(kInvalidPluginId));
  // The limit applies to the normalised text: exactly 524288 units pass and 524289 fail. A file
  // within the byte limit can therefore still fail here once the wrapper or the generated manifest
  // has been added.
  if (static_cast<long long>(utf16Length(plugin.mainJs)) > kMaxPluginSourceUnits)
    throw AppException(std::string(kPluginSourceTooLarge));
}

QCoro::Task<std::string> readPluginFile(QString path) {
  const UserFileContent content = readUserFile(path, kMaxPluginFileBytes);
  // Refusals are turned into messages before the bytes are used; those without a sentence of their
  // own here share the default one.
  switch (content.refusal) {
    case UserFileRefusal::none: break;
    case UserFileRefusal::missing:
      throw AppException("Could not read plugin file " + path.toStdString() + ": file not found.");
    case UserFileRefusal::tooLarge: throw AppException(std::string(kPluginFileTooLarge));
    default: throw AppException("Could not read plugin file " + path.toStdString() + ": " +
                                userFileRefusalText(path, kMaxPluginFileBytes, content));
  }
  const QByteArray& bytes = content.bytes;
  QStringDecoder decoder(QStringDecoder::Utf8);
  // Has to be a QString, not auto: the decoder does its work on conversion, and hasError tells
  // nothing about these bytes before that.
  const QString text = decoder.decode(bytes);
  if (decoder.hasError())
    throw AppException("Could not read plugin file " + path.toStdString() + ": not valid UTF-8.");
  co_return text.toStdString();
}

}  // namespace korvane
