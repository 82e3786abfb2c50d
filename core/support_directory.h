#pragma once
// Where the workspace lives: the support directory (KORVANE_SUPPORT_DIR, or the platform's
// application data directory followed by "profiles/release"), the profile preference keys derived
// from the same variable, and the one text-file writer of the support directory.

#include <QCoro/QCoroTask>

#include <QString>

namespace korvane {

constexpr char kSupportDirVariable[] = "KORVANE_SUPPORT_DIR";
constexpr char kAppStateFileName[] = "app_state.json";

// The support directory, created with its missing parents. Nothing is cached: every call reads the
// variable again. Throws AppException when no directory can be found or created.
QString resolveSupportDirectory();
QString supportDirectory();
// <support directory>/app_state.json (the file itself is not created).
QString appStateFile();

// "release", or "release." + the URL-safe Base64 (with padding) of the trimmed variable's UTF-8.
QString profileName();
// "korvane.profile.<profile>.<name>".
QString profilePreferenceKey(const QString& name);

// Writes text as UTF-8, replacing the file's contents atomically (a temporary file renamed over the
// old one, so a failed write never leaves a half-written file) and readable by its owner only.
// With flush the data reaches the disk before the call returns. Throws AppException on failure.
void writeUtf8File(const QString& path, const QString& text, bool flush = false);
void writeUtf8File(const QString& path, const QByteArray& utf8, bool flush = false);

// Appends bytes to a file, creating it readable by its owner only; a file that exists with wider
// permissions is narrowed first. The append counterpart of writeUtf8File for logs kept beside the
// workspace. Throws AppException on failure.
void appendPrivateFile(const QString& path, const QByteArray& bytes);

// A folder inside the support directory, made with its missing parents and readable by its owner only.
// Throws AppException when it cannot be made.
QString ensurePrivateDirectory(const QString& path);

// The path of an existing copy "<file><infix>..." beside the file that holds exactly these bytes, or an
// empty text. Keepers of damaged files use it so that one damaged content is kept once.
QString identicalCopyOf(const QString& file, const QString& infix, const QByteArray& bytes);

// The same write on a worker thread; failures arrive through the task.
QCoro::Task<> writeUtf8FileAsync(QString path, QByteArray utf8, bool flush = false);

}  // namespace korvane
