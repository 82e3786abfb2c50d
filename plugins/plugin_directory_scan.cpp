/*
 * Turns a requested directory into one host action. The first candidate that is a directory is
 * listed, its .js files are each opened and checked, and the rows go by path into a setPluginData
 * value. A file that cannot be read becomes a row carrying its error text, so one bad file does
 * not end the scan, while an unreadable directory throws. When no candidate is a directory, the
 * action shows a message instead.
 */
#include "plugins/plugin_directory_scan.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/user_file_reading.h"
#include "plugins/plugin_install_service.h"
#include "plugins/plugin_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace korvane {

QStringList pluginScanCandidates(const QString& given) {
  QStringList candidates;
  const QString trimmedGiven = given.trimmed();
  if (!trimmedGiven.isEmpty()) candidates << trimmedGiven;
  const QString current = QDir::currentPath();
  // The first match is used as spelled here in the reported directory and file paths, so a match
  // on "plugins" gives relative paths.
  candidates << generatedPluginsDirectory() << QStringLiteral("plugins") << QStringLiteral("./plugins")
             << QStringLiteral("../plugins") << QStringLiteral("../../plugins") << current + QStringLiteral("/plugins")
             << current + QStringLiteral("/../plugins") << current + QStringLiteral("/../../plugins");
  return candidates;
}

bool isInstalledPluginFile(const QString& path, const std::vector<InstalledPluginPtr>& installed) {
  const QString name = QFileInfo(path).fileName();
  // Null records are passed over. Only the file name is compared, so the file counts as installed
  // whatever directory it lies in.
  for (const auto& plugin : installed)
    if (plugin && name.compare(QString::fromStdString(plugin->manifest.id) + QStringLiteral(".js"), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

namespace {

// Why a plugin file cannot be read (as reading it for an install would fail), or nothing.
Json readErrorOf(const QString& path) {
  const UserFileContent content = readUserFile(path, kMaxPluginFileBytes);
  // fileEntry checks the size first; this still refuses a file that grew past the limit since,
  // with the same text.
  if (content.refusal == UserFileRefusal::tooLarge) return kPluginFileExceedsLimit;
  if (content.refusal != UserFileRefusal::none)
    return AppException("Could not read plugin file " + path.toStdString() + ": " +
                        userFileRefusalText(path, kMaxPluginFileBytes, content))
        .textForm();
  // The decoded text is dropped: decoding is what sets hasError, for example on a lone 0xFF byte.
  QStringDecoder decoder(QStringDecoder::Utf8);
  (void)decoder.decode(content.bytes);
  if (decoder.hasError())
    return AppException("Could not read plugin file " + path.toStdString() + ": not valid UTF-8.").textForm();
  return nullptr;
}

// One listed file: its size and whether it reads as a plugin file.
Json fileEntry(const QString& path, const std::vector<InstalledPluginPtr>& installed) {
  Json readError = nullptr;
  Json sizeBytes = nullptr;
  const QFileInfo info(path);
  // A file can vanish between the listing and this check. Its row stays, with a null size and the
  // error.
  if (!info.exists()) {
    readError = AppException("Could not read plugin file " + path.toStdString() + ": file not found.").textForm();
  } else {
    sizeBytes = static_cast<long long>(info.size());
    // An oversized file is refused by its size without being opened; one of exactly the limit is
    // still read.
    readError = info.size() > kMaxPluginFileBytes ? Json(kPluginFileExceedsLimit) : readErrorOf(path);
  }
  const QString name = info.fileName();
  Json entry = Json::object();
  entry["name"] = name.isEmpty() ? path.toStdString() : name.toStdString();
  entry["path"] = path.toStdString();
  entry["installed"] = isInstalledPluginFile(path, installed);
  entry["readable"] = readError.is_null();
  entry["readError"] = readError;
  entry["sizeBytes"] = sizeBytes;
  return entry;
}

PluginScan scanNow(const std::vector<InstalledPluginPtr>& installed, const QString& given) {
  QString directory;
  for (const QString& candidate : pluginScanCandidates(given))
    if (QFileInfo(candidate).isDir()) {
      directory = candidate;
      break;
    }
  if (directory.isEmpty()) {
    Json message = Json::object();
    message["__action"] = "showMessage";
    message["title"] = kPluginDirectoryScanTitle;
    message["message"] = kNoPluginsDirectory + QDir::currentPath().toStdString();
    return PluginScan{std::move(message), QString()};
  }

  QDir dir(directory);
  if (!dir.isReadable()) throw AppException("Could not list plugin directory " + directory.toStdString() + ".");
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  std::vector<Json> files;
  for (const QFileInfo& entry : entries) {
    // Lower-casing lets "Scan-One.JS" through, in line with the case-insensitive match in
    // isInstalledPluginFile.
    if (!entry.fileName().toLower().endsWith(QStringLiteral(".js"))) continue;
    // The listed path joins the directory as it was tried with the file name.
    const QString path = directory.endsWith('/') ? directory + entry.fileName() : directory + '/' + entry.fileName();
    files.push_back(fileEntry(path, installed));
  }
  // All paths share one directory prefix, so the file names decide the order.
  std::sort(files.begin(), files.end(), [](const Json& a, const Json& b) { return textOf(a, "path") < textOf(b, "path"); });

  Json list = Json::array();
  for (auto& file : files) list.push_back(std::move(file));
  Json value = Json::object();
  value["directory"] = directory.toStdString();
  // The count must be taken before the next line moves the list away.
  value["count"] = list.size();
  value["files"] = std::move(list);
  value["lastScannedAt"] = isoLocal(now());
  Json action = Json::object();
  action["__action"] = "setPluginData";
  action["key"] = kPluginDirectoryScanKey;
  action["value"] = std::move(value);
  // The canonical path has links and ".." resolved, while the action keeps the directory as it was
  // tried.
  return PluginScan{std::move(action), QFileInfo(directory).canonicalFilePath()};
}

}  // namespace

// Nothing is awaited, so the scan blocks its thread until done, and what scanNow throws reaches
// the awaiter.
QCoro::Task<PluginScan> scanPluginDirectory(std::vector<InstalledPluginPtr> installed, QString given) {
  co_return scanNow(installed, given);
}

}  // namespace korvane
