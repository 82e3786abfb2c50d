/*
 * Resolves the support directory and the profile names from one environment variable, and writes,
 * appends to and compares the files kept there. The directory and the profile name both go through
 * trimmedVariable, so they agree on whether the variable is set. Write failures surface as
 * AppException, also from the asynchronous writer, which runs the blocking one on a worker thread
 * and carries its error text back.
 */
#include "core/support_directory.h"

#include "core/error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace korvane {

namespace {

const char kNoSupportDirectory[] = "No application support directory is available.";
const char kDirectoryNotCreated[] = "Could not create the directory %1.";
const char kFileNotWritten[] = "Could not write %1: %2";

// An unset variable and one holding only spaces both come out empty, which callers take as a
// request for the default.
QString trimmedVariable() { return QString::fromLocal8Bit(qgetenv(kSupportDirVariable)).trimmed(); }

// Creates the directory and its missing parents; a directory made here is readable by its owner only.
QString ensureDirectory(const QString& path) {
  QDir dir(path);
  if (!dir.exists()) {
    if (!QDir().mkpath(path)) throw AppException(QString::fromLatin1(kDirectoryNotCreated).arg(path));
    // Runs only for a directory made just now; an existing one keeps its permissions, which is why
    // ensurePrivateDirectory sets them again.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return path;
}

QString standardBase() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (base.isEmpty()) throw AppException(kNoSupportDirectory);
  return base;
}

}  // namespace

QString resolveSupportDirectory() {
  QString fromEnv = trimmedVariable();
  if (!fromEnv.isEmpty()) return ensureDirectory(fromEnv);
  // Only the default base gets a suffix; a directory named by the variable is used as given.
  return ensureDirectory(standardBase() + QStringLiteral("/profiles/") + QStringLiteral("release"));
}

QString supportDirectory() { return resolveSupportDirectory(); }

QString appStateFile() { return QDir(resolveSupportDirectory()).filePath(QString::fromLatin1(kAppStateFileName)); }

QString profileName() {
  QString value = trimmedVariable();
  if (value.isEmpty()) return QStringLiteral("release");
  // URL-safe Base64 contains no slash, so a path fits in a key: "/tmp/a" gives "release.L3RtcC9h".
  return QStringLiteral("release.") +
         QString::fromLatin1(value.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QString profilePreferenceKey(const QString& name) {
  return QStringLiteral("korvane.profile.") + profileName() + QLatin1Char('.') + name;
}

void writeUtf8File(const QString& path, const QString& text, bool flush) { writeUtf8File(path, text.toUtf8(), flush); }

void writeUtf8File(const QString& path, const QByteArray& utf8, bool flush) {
  QSaveFile file(path);
  auto fail = [&](const QString& why) {
    // Discards the temporary file, so the old contents stay in place when the exception leaves.
    file.cancelWriting();
    throw AppException(QString::fromLatin1(kFileNotWritten).arg(path, why));
  };
  if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  // A short write and the -1 of a failed one both differ from the size.
  if (file.write(utf8) != utf8.size()) fail(file.errorString());
  if (flush && !file.flush()) fail(file.errorString());
  // commit() syncs the temporary file to disk before it replaces the old one.
  if (!file.commit()) throw AppException(QString::fromLatin1(kFileNotWritten).arg(path, file.errorString()));
}

void appendPrivateFile(const QString& path, const QByteArray& bytes) {
  constexpr QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append, owner))
    throw AppException(QString::fromLatin1(kFileNotWritten).arg(path, file.errorString()));
  // The permissions passed to open count only when the file is created; this narrows an existing
  // one before bytes go in.
  if (!file.setPermissions(owner))
    throw AppException(QString::fromLatin1(kFileNotWritten).arg(path, file.errorString()));
  if (file.write(bytes) != bytes.size())
    throw AppException(QString::fromLatin1(kFileNotWritten).arg(path, file.errorString()));
}

QString ensurePrivateDirectory(const QString& path) {
  ensureDirectory(path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

QString identicalCopyOf(const QString& file, const QString& infix, const QByteArray& bytes) {
  const QFileInfo info(file);
  const QDir dir = info.absoluteDir();
  const QStringList copies = dir.entryList({info.fileName() + infix + QLatin1Char('*')}, QDir::Files | QDir::Hidden,
                                           QDir::Name);
  for (const QString& name : copies) {
    const QString path = dir.filePath(name);
    // The cheap size check spares reading copies that cannot match.
    if (QFileInfo(path).size() != bytes.size()) continue;
    QFile copy(path);
    if (copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes) return path;
  }
  return {};
}

// Parameters are taken by value because the coroutine may outlive the arguments of the call that
// started it.
QCoro::Task<> writeUtf8FileAsync(QString path, QByteArray utf8, bool flush) {
  // The worker hands back the error text; the failure is raised again on the caller's thread.
  QFuture<QString> done = QtConcurrent::run([path, utf8, flush]() -> QString {
    try {
      writeUtf8File(path, utf8, flush);
      // Empty text stands for success.
      return {};
    } catch (const AppException& error) {
      return QString::fromStdString(error.sentence());
    }
  });
  QString error = co_await done;
  if (!error.isEmpty()) throw AppException(error);
}

}  // namespace korvane
