/*
 * Turns a save action's JSON into a file name, content and extension list, asks for a path and
 * writes the content there as UTF-8. Everything is read from the action before the dialog opens,
 * so a malformed extension list fails without prompting the user.
 */
#include "bridges/file_save_action.h"

#include "bridges/platform_fields.h"
#include "commands/studio_view_access.h"
#include "core/error.h"
#include "core/support_directory.h"

namespace korvane {

namespace {

QString suggestedName(const Json& action) {
  std::optional<std::string> given = fieldTextIfGiven(action, "fileName");
  // "name" counts only when "fileName" yields no value; a blank "fileName" goes straight to the
  // default name.
  if (!given) given = fieldTextIfGiven(action, "name");
  const QString name = QString::fromStdString(given.value_or("")).trimmed();
  return name.isEmpty() ? QString::fromLatin1(kDefaultExportName) : name;
}

std::string contentOf(const Json& action) {
  for (const char* key : {"text", "content", "data"}) {
    const Json* value = find(action, key);
    // Null falls through to the next key, but an empty string wins: {"text": null, "content":
    // {"a":1}} saves {"a":1}.
    if (!value || value->is_null()) continue;
    return value->is_string() ? value->get<std::string>() : dumpCompact(*value);
  }
  return {};
}

QStringList extensionsOf(const Json& action) {
  QStringList extensions;
  const Json* given = find(action, "allowedExtensions");
  if (!given || !given->is_array()) return extensions;
  for (const Json& item : *given) {
    if (!item.is_string()) throw AppException(kExtensionsMustBeTexts);
    QString extension = QString::fromStdString(item.get<std::string>());
    // Only one leading dot goes: ".json" becomes "json", and "." is dropped as empty.
    if (extension.startsWith(u'.')) extension.remove(0, 1);
    if (!extension.trimmed().isEmpty()) extensions << extension;
  }
  return extensions;
}

}  // namespace

QCoro::Task<> saveFileAction(std::shared_ptr<FileDialogs> dialogs, std::shared_ptr<StudioViewAccess> view, Json action) {
  const QString name = suggestedName(action);
  const std::string content = contentOf(action);
  const QStringList extensions = extensionsOf(action);
  const QString title = QString::fromStdString(fieldText(action, "dialogTitle", kDefaultSaveTitle));
  const std::optional<QString> path = co_await dialogs->pickSavePath(title, name, extensions);
  if (!path || path->trimmed().isEmpty()) co_return;
  writeUtf8File(*path, QByteArray::fromStdString(content));
  // The view may have been unmounted while the dialog was open; the file is written regardless.
  if (view && view->mounted()) view->showNotice(QString::fromLatin1(kSavedNoticePrefix) + name);
}

}  // namespace korvane
