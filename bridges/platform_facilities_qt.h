#pragma once
// The Qt implementations of the platform facilities: QProcess, the system's URI opener program,
// the Qt file dialogs, the application clipboard, QtKeychain, and a consent question shown through a
// studio view's dialogs.

#include "bridges/platform_facilities.h"

#include <memory>

namespace korvane {

class StudioViewAccess;

inline constexpr const char* kUriOpenerProgram = "xdg-open";
inline constexpr const char* kSecureStoreService = "Korvane";
inline constexpr const char* kConsentAllowText = "Allow";
inline constexpr const char* kConsentDenyText = "Deny";

// The most of each output stream of a run program that is kept; the rest is read and dropped, so a
// program that writes without end neither fills memory nor blocks on a full pipe.
inline constexpr qsizetype kProcessOutputKeptBytes = 5 * 1024 * 1024;

// Ends every program run still under way, with all it started (its process group); the
// application calls it when it quits.
void endUnfinishedProcessRuns();

class QtProcessRunner final : public ProcessRunner {
 public:
  QCoro::Task<ProcessOutcome> run(QString program, QStringList arguments, std::chrono::milliseconds limit) override;
};

// Runs the opener program with the URI as its only argument; the exit code 0 means it was opened.
class ProgramUriOpener final : public UriOpener {
 public:
  explicit ProgramUriOpener(QString program = QString::fromLatin1(kUriOpenerProgram)) : program_(std::move(program)) {}
  QCoro::Task<bool> openWithSystem(QUrl uri) override;

 private:
  QString program_;
};

class QtFileDialogs final : public FileDialogs {
 public:
  QCoro::Task<std::optional<QStringList>> pickFiles(QStringList extensions, bool multiple) override;
  QCoro::Task<std::optional<QString>> pickDirectory() override;
  QCoro::Task<std::optional<QString>> pickSavePath(QString title, QString suggestedName, QStringList extensions) override;
};

class QtClipboardAccess final : public ClipboardAccess {
 public:
  QString text() const override;
  void setText(const QString& text) override;
};

// The Secret Service through QtKeychain, without its plaintext fallback.
class KeychainSecureStore final : public SecureStore {
 public:
  explicit KeychainSecureStore(QString service = QString::fromLatin1(kSecureStoreService)) : service_(std::move(service)) {}
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;

 private:
  QString service_;
};

// A question with Allow and Deny buttons in a dialog of the view; closing it declines.
class DialogConsentPrompt final : public ConsentPrompt {
 public:
  explicit DialogConsentPrompt(std::weak_ptr<StudioViewAccess> view) : view_(std::move(view)) {}
  QCoro::Task<std::optional<bool>> ask(QString title, QString question) override;

 private:
  std::weak_ptr<StudioViewAccess> view_;
};

// The facilities of the running application.
PlatformFacilities qtPlatformFacilities();

}  // namespace korvane
