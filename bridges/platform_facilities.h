#pragma once
// The platform facilities behind the platform bridge, each a small interface: process runs, the
// system's URI handler, the file dialogs, the clipboard, the secure credential store and the user's
// consent. platform_facilities_qt.h gives the Qt implementations; tests hand in fakes.

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

struct ProcessOutcome {
  int exitCode = 0;
  QString standardOutput;
  QString standardError;
};

// Runs an executable directly (no shell) in the current directory with the application's
// environment. Fails with the platform's text when it cannot start or outlives the limit, which
// stops it.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual QCoro::Task<ProcessOutcome> run(QString program, QStringList arguments, std::chrono::milliseconds limit) = 0;
};

// Hands a URI to the system's handler for it and answers whether the handler accepted it.
class UriOpener {
 public:
  virtual ~UriOpener() = default;
  virtual QCoro::Task<bool> openWithSystem(QUrl uri) = 0;
};

// The native file dialogs; each answers nothing when the user cancels.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Extensions without their dot; empty for any file.
  virtual QCoro::Task<std::optional<QStringList>> pickFiles(QStringList extensions, bool multiple) = 0;
  virtual QCoro::Task<std::optional<QString>> pickDirectory() = 0;
  virtual QCoro::Task<std::optional<QString>> pickSavePath(QString title, QString suggestedName,
                                                           QStringList extensions) = 0;
};

class ClipboardAccess {
 public:
  virtual ~ClipboardAccess() = default;
  virtual QString text() const = 0;  // the plain text, empty when there is none
  virtual void setText(const QString& text) = 0;
};

// Key-value texts in the secure credential store. Failures carry the store's own text.
class SecureStore {
 public:
  virtual ~SecureStore() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  virtual QCoro::Task<> remove(QString key) = 0;
};

// Asks the user whether something may happen: their answer, or nothing when they cannot be asked
// (no view on screen to ask in).
class ConsentPrompt {
 public:
  virtual ~ConsentPrompt() = default;
  virtual QCoro::Task<std::optional<bool>> ask(QString title, QString question) = 0;
};

struct PlatformFacilities {
  std::shared_ptr<ProcessRunner> processes;
  std::shared_ptr<UriOpener> uris;
  std::shared_ptr<FileDialogs> dialogs;
  std::shared_ptr<ClipboardAccess> clipboard;
  std::shared_ptr<SecureStore> secrets;
};

// A private per-user directory for the files the bridge writes (never a shared one such as /tmp
// itself), created readable by its owner only. Throws AppException when it cannot be made.
QString privateTemporaryDirectory();

}  // namespace korvane
