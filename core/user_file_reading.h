#pragma once
// Reading a file the user picked or a plugin named by path. Only regular files are read, after
// symbolic links are followed: opening a FIFO blocks until a writer comes, and a device such as
// /dev/zero never ends. The size limit is applied while the bytes come in, so a file that grows
// while it is read cannot fill the memory either.

#include <QByteArray>
#include <QString>

#include <string>

namespace korvane {

enum class UserFileRefusal {
  none,        // read whole
  missing,     // nothing at that path
  notRegular,  // a directory, FIFO, socket or device
  tooLarge,    // more bytes than the limit
  unreadable,  // the system refused it; `error` says why
};

struct UserFileContent {
  UserFileRefusal refusal = UserFileRefusal::none;
  QByteArray bytes;  // the whole file, when nothing refused it
  QString error;     // the system's text, for an unreadable file
};

// The file's bytes, or why it was not read. Never blocks on a special file.
UserFileContent readUserFile(const QString& path, qint64 limit);

// readUserFile, failing with a sentence that names the file (see userFileRefusalText).
QByteArray readUserFileOrThrow(const QString& path, qint64 limit);

// The sentence for a refusal: "<path> is not a regular file.", "<path> was not found.",
// "<path> is larger than <limit> bytes.", "Could not read <path>: <error>".
std::string userFileRefusalText(const QString& path, qint64 limit, const UserFileContent& content);

}  // namespace korvane
