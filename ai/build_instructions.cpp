/*
 * Finds the instruction text for a plugin build in two separate ways and leaves the choice between
 * them to the caller. The default lookup counts a file that cannot be read as absent, moves on to
 * the next place and ends at the built-in text, so it yields text in either case. The user's copy
 * is stricter: only an absent or blank file gives nothing, and a failed read throws. Saving writes
 * the file before its path goes into the store.
 */
#include "ai/build_instructions.h"

#include "core/error.h"
#include "core/support_directory.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane {

namespace {

constexpr const char* kUnreadableInstructions = "The build instructions file could not be read: ";

// The text of a file when it exists and holds more than white space; nothing otherwise (also when it
// cannot be read).
std::optional<std::string> nonBlankFileText(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString text = QString::fromUtf8(file.readAll());
  // readAll() hands back what it got even when reading fails, so the error state is checked after
  // it. Trimming serves the blank test only.
  if (file.error() != QFileDevice::NoError || text.trimmed().isEmpty()) return std::nullopt;
  return text.toStdString();
}

}  // namespace

std::string builtInBuildInstructions() {
  // Adjacent literals without a comma between them form one sentence; a lost comma would merge two
  // entries without the joining space.
  const std::string sentences[] = {
      "You are building one complete JavaScript plugin for the Korvane runtime.",
      "Return only executable CommonJS JavaScript starting with module.exports =.",
      "Use transformApp(app, api) for visible UI and commands for button behavior.",
      "Containers use children, text nodes use value, buttons use text and command.",
      "Commands are synchronous functions for a sandboxed JavaScript runtime; do not use async, Promise, fetch, "
      "require, browser DOM APIs, or Node APIs.",
      "Use ctx.setPluginData/getPluginData for state.",
      std::string("Use the public developer docs as the source of truth for plugin structure, runtime APIs, selectors, "
                  "actions, hooks, the plugin bus, and examples: ") +
          kPluginDeveloperDocsUrl + ".",
      "For a button that only clicks Send, return { __action: \"triggerTarget\", targetId: "
      "\"core.request.sendButton\" }; Send does not open a modal by default.",
      "If the user explicitly asks for a plugin that sends and then echoes/shows/displays/returns the response, or "
      "puts the response in a window/popup/modal, return { __action: \"runCommand\", command: "
      "\"core.request.send\", payload: { afterSendCommand: \"pluginId.showResponse\" } } and define that response "
      "command to read ctx.responseBody/ctx.payload.response/ctx.response.body.",
      "If the user asks to put the response in a window, popup, or modal, the after-send response command must "
      "return showModal.",
      "Only return showModal when the user explicitly asks for a window, modal, or popup.",
      "Do not mutate request.url or activeRequest.url unless the user explicitly asks to edit the request.",
  };
  std::string text;
  // Puts a space before each sentence but the first: "A." and "B." become "A. B.", and the line
  // break follows once at the end.
  for (const std::string& sentence : sentences) text += (text.empty() ? "" : " ") + sentence;
  return text + "\n";
}

std::string defaultBuildInstructions() {
  const QString name = QString::fromLatin1(kBuildInstructionsFileName);
  for (const QString& candidate : {name, QStringLiteral("../") + name}) {
    if (std::optional<std::string> text = nonBlankFileText(QDir::current().filePath(candidate))) return *text;
  }
  return builtInBuildInstructions();
}

QString userBuildInstructionsFile() {
  return QDir(resolveSupportDirectory()).filePath(QString::fromLatin1(kBuildInstructionsFileName));
}

QCoro::Task<std::optional<std::string>> readUserBuildInstructions() {
  const QString path = userBuildInstructionsFile();
  // Absence is settled here, so that a failure of open() below means something is there but
  // unreadable, and throws.
  if (!QFileInfo::exists(path)) co_return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw AppException(kUnreadableInstructions + file.errorString().toStdString());
  const QString text = QString::fromUtf8(file.readAll());
  if (file.error() != QFileDevice::NoError)
    throw AppException(kUnreadableInstructions + file.errorString().toStdString());
  if (text.trimmed().isEmpty()) co_return std::nullopt;
  co_return text.toStdString();
}

QCoro::Task<> writeUserBuildInstructions(QPointer<WorkspaceStore> store, std::string text) {
  const QString path = userBuildInstructionsFile();
  co_await writeUtf8FileAsync(path, QByteArray::fromStdString(text));
  // The store may be destroyed while the write is awaited, so the guarded pointer is tested only
  // now; the file then stays written with no path recorded. A failed write has already thrown,
  // leaving the old entry in place.
  if (!store) co_return;
  store->setPluginDataEntry(kBuildInstructionsPathEntry, QFileInfo(path).absoluteFilePath().toStdString());
}

}  // namespace korvane
