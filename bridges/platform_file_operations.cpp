// Picking files and directories through the native dialogs, and reading, inspecting and writing
// files by path.
#include "bridges/platform_fields.h"
#include "bridges/platform_operations.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/user_file_reading.h"
#include "core/support_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane {

namespace {

Json pickedFile(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  Json file = Json::object();
  file["name"] = name.toStdString();
  file["path"] = info.absoluteFilePath().toStdString();
  file["size"] = info.size();
  // Takes what follows the last dot, so "a.tar.gz" gives "gz"; a name without a dot, such as
  // "README", is given whole.
  file["extension"] = (dot < 0 ? name : name.mid(dot + 1)).toStdString();
  return file;
}

std::string typeName(mode_t mode) {
  if (S_ISREG(mode)) return "file";
  if (S_ISDIR(mode)) return "directory";
  if (S_ISLNK(mode)) return "link";
  if (S_ISFIFO(mode)) return "pipe";
  if (S_ISSOCK(mode)) return "unixDomainSock";
  return "notFound";
}

std::string localStamp(const struct timespec& time) {
  // The nanoseconds are cut, not rounded, to microseconds: 1999 ns becomes 1 µs.
  const auto micros = std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_nsec / 1000);
  return isoLocal(TimePoint(std::chrono::duration_cast<std::chrono::microseconds>(micros)));
}

// Gives the trimmed path or throws, so the operations that call it refuse a bad path before they
// touch the file system.
QString requiredPath(const Json& action) {
  const QString path = trimmedField(action, "path");
  if (path.isEmpty()) throw AppException(kPathRequired);
  if (path.contains(QChar(u'\0'))) throw AppException(kPathHasNul);
  return path;
}

}  // namespace

std::string fileTooLargeText(long long maxBytes) {
  return "file is larger than maxBytes (" + std::to_string(maxBytes) + ").";
}

// The facilities and the action are taken by value, so they live in the coroutine's own frame
// while the dialog is open, whatever the caller does with its copies.
QCoro::Task<Json> pickFileFields(PlatformFacilities facilities, Json action) {
  QStringList extensions;
  for (QString extension : listOrCsv(find(action, "allowedExtensions"))) {
    // One leading dot is removed, so ".png" and "png" both give "png"; a lone "." becomes empty
    // and is dropped, so it never reaches the dialog as a filter.
    if (extension.startsWith(u'.')) extension.remove(0, 1);
    if (!extension.isEmpty()) extensions << extension;
  }
  const std::optional<QStringList> picked =
      co_await facilities.dialogs->pickFiles(extensions, fieldFlag(action, "allowMultiple"));
  Json files = Json::array();
  if (picked)
    for (const QString& path : *picked) files.push_back(pickedFile(path));
  // No answer and an empty selection both count as cancelled, and `files` is then an empty list
  // rather than null.
  co_return Json{{"cancelled", !picked || picked->isEmpty()}, {"files", std::move(files)}};
}

QCoro::Task<Json> pickDirectoryFields(PlatformFacilities facilities) {
  const std::optional<QString> picked = co_await facilities.dialogs->pickDirectory();
  const bool cancelled = !picked || picked->isEmpty();
  co_return Json{{"cancelled", cancelled}, {"path", cancelled ? Json() : Json(picked->toStdString())}};
}

Json fileInfoFields(const Json& action) {
  const QString path = requiredPath(action);
  struct stat status {};
  // stat follows symbolic links, so the fields describe the target, and a link whose target is
  // gone is reported as not found.
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
    // ENOTDIR means that a parent part of the path is not a directory, so nothing can exist there;
    // other errors keep the system's own text.
    if (errno == ENOENT || errno == ENOTDIR) throw AppException(kPathNotFound);
    throw AppException(std::string(std::strerror(errno)));
  }
  Json fields = Json::object();
  fields["path"] = path.toStdString();
  fields["type"] = typeName(status.st_mode);
  fields["size"] = static_cast<long long>(status.st_size);
  fields["modified"] = localStamp(status.st_mtim);
  fields["accessed"] = localStamp(status.st_atim);
  fields["changed"] = localStamp(status.st_ctim);
  // The raw mode still holds the file type bits: a regular file with permissions 0644 gives 33188
  // (octal 100644), not 420.
  fields["mode"] = static_cast<long long>(status.st_mode);
  return fields;
}

Json readTextFileFields(const Json& action) {
  const QString path = requiredPath(action);
  // Absent gives 1048576, 0 or a negative number is raised to 1, and 10000000 is cut to 5242880.
  // The clamped value is also the one named in the error text.
  const long long maxBytes = std::clamp(intOrDefault(find(action, "maxBytes"), kDefaultMaxBytes), 1LL, kLargestMaxBytes);
  const UserFileContent content = readUserFile(path, maxBytes);
  // Each refusal throws, so the code after the switch runs only with content that was read.
  switch (content.refusal) {
    case UserFileRefusal::none: break;
    case UserFileRefusal::missing: throw AppException(kFileNotFound);
    case UserFileRefusal::tooLarge: throw AppException(fileTooLargeText(maxBytes));
    // A directory counts as no file; a FIFO or a device is not read at all.
    case UserFileRefusal::notRegular:
      if (QFileInfo(path).isDir()) throw AppException(kFileNotFound);
      throw AppException(userFileRefusalText(path, maxBytes, content));
    case UserFileRefusal::unreadable: throw AppException(content.error);
  }
  const QByteArray& bytes = content.bytes;
  const long long length = bytes.size();
  // A stateless decoder reports an incomplete sequence at the end as an error instead of keeping
  // it for a next call, so a file that ends in the middle of a character is refused too.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(bytes);
  if (decoder.hasError()) throw AppException(kFileNotUtf8);
  Json fields = Json::object();
  fields["path"] = path.toStdString();
  // This counts the bytes read, so it can be larger than the number of characters in `text`.
  fields["size"] = length;
  fields["text"] = text.toStdString();
  return fields;
}

Json writeTextFileFields(const Json& action) {
  const QString path = requiredPath(action);
  // An absent or null `text` becomes an empty one, so empty content is written rather than the
  // action refused.
  const QByteArray utf8 = QByteArray::fromStdString(fieldText(action, "text"));
  const QString parent = QFileInfo(path).absolutePath();
  // mkpath also succeeds when the directory is already there, so this throws only when the parent
  // can't be made. It must come before the write, which needs the directory.
  if (!QDir().mkpath(parent)) throw AppException("Could not create the directory " + parent.toStdString() + ".");
  writeUtf8File(path, utf8);
  Json fields = Json::object();
  fields["path"] = path.toStdString();
  fields["bytes"] = utf8.size();
  fields["written"] = true;
  return fields;
}

}  // namespace korvane
