/*
 * Reads a whole file of limited size and turns failures into refusal values. readUserFile checks
 * the path, opens it, checks the open descriptor and then reads in pieces; the throwing variant
 * calls it and converts a refusal into a sentence. The descriptor is closed by its wrapper, so the
 * early returns need no cleanup.
 */
#include "core/user_file_reading.h"

#include "core/error.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

constexpr qint64 kReadPieceBytes = 256 * 1024;

// The bytes stay empty, so a refusal never carries part of a file.
UserFileContent refused(UserFileRefusal refusal, QString error = {}) {
  UserFileContent content;
  content.refusal = refusal;
  content.error = std::move(error);
  return content;
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

UserFileContent readUserFile(const QString& path, qint64 limit) {
  const QByteArray local = QFile::encodeName(path);
  // The kind is looked at before opening (stat follows links), so no special file is ever opened.
  struct stat before {};
  // ENOTDIR means that a parent in the path is not a directory, so nothing can exist there either.
  if (::stat(local.constData(), &before) != 0)
    return errno == ENOENT || errno == ENOTDIR ? refused(UserFileRefusal::missing)
                                                : refused(UserFileRefusal::unreadable, systemError(errno));
  if (!S_ISREG(before.st_mode)) return refused(UserFileRefusal::notRegular);
  // An early answer from the reported size; the loop below applies the limit to what is really
  // read.
  if (before.st_size > limit) return refused(UserFileRefusal::tooLarge);

  // Not blocking, and looked at again once open: the path may have been swapped for a FIFO between.
  Descriptor file(::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return refused(UserFileRefusal::unreadable, systemError(errno));
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return refused(UserFileRefusal::unreadable, systemError(errno));
  if (!S_ISREG(opened.st_mode)) return refused(UserFileRefusal::notRegular);

  UserFileContent content;
  while (true) {
    // Room for one byte beyond the limit tells a full file from a larger one. With a limit of 10,
    // a 10-byte file leaves room 1 and the next read returns 0; an 11-byte one leaves room 0 and
    // is refused.
    const qint64 room = limit + 1 - content.bytes.size();
    const qint64 piece = std::min(room, kReadPieceBytes);
    if (piece <= 0) return refused(UserFileRefusal::tooLarge);
    const qsizetype start = content.bytes.size();
    content.bytes.resize(start + piece);
    const ssize_t got = ::read(file.get(), content.bytes.data() + start, static_cast<size_t>(piece));
    if (got < 0) {
      if (errno == EINTR) {
        // An interrupted read brought nothing, so the growth is undone before trying again.
        content.bytes.resize(start);
        continue;
      }
      return refused(UserFileRefusal::unreadable, systemError(errno));
    }
    content.bytes.resize(start + got);
    if (got == 0) break;
  }
  if (content.bytes.size() > limit) return refused(UserFileRefusal::tooLarge);
  return content;
}

std::string userFileRefusalText(const QString& path, qint64 limit, const UserFileContent& content) {
  const std::string name = path.toStdString();
  switch (content.refusal) {
    case UserFileRefusal::none: return {};
    case UserFileRefusal::missing: return name + " was not found.";
    case UserFileRefusal::notRegular: return name + " is not a regular file.";
    case UserFileRefusal::tooLarge: return name + " is larger than " + std::to_string(limit) + " bytes.";
    case UserFileRefusal::unreadable: return "Could not read " + name + ": " + content.error.toStdString();
  }
  return {};
}

QByteArray readUserFileOrThrow(const QString& path, qint64 limit) {
  UserFileContent content = readUserFile(path, limit);
  if (content.refusal != UserFileRefusal::none) throw AppException(userFileRefusalText(path, limit, content));
  return std::move(content.bytes);
}

}  // namespace korvane
