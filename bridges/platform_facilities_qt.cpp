/*
 * Implements the platform facilities with Qt and QtKeychain. Methods that must wait are
 * coroutines, so the event loop keeps running while a program, dialog or keychain job is under
 * way. Process runs share state: each records its process group in runningGroups(), and a quit
 * hook set up by the first run kills the groups still listed. That set has no lock, so runs and
 * the quit handler must stay on one thread.
 */
#include "bridges/platform_facilities_qt.h"

#include "bridges/platform_operations.h"
#include "commands/dialog_await.h"
#include "commands/message_dialogs.h"
#include "commands/studio_view_access.h"
#include "core/error.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

#include <set>

#include <signal.h>
#include <unistd.h>

namespace korvane {

namespace {

constexpr const char* kBridgeFolder = "korvane-files";
constexpr std::chrono::seconds kOpenerLimit{30};
constexpr const char* kTemporaryUnavailable = "No private temporary directory is available.";

// Turns {"png", "jpg"} into "*.png *.jpg"; an extension with a dot of its own would give "*..png".
QString nameFilter(const QStringList& extensions) {
  if (extensions.isEmpty()) return {};
  QStringList patterns;
  for (const QString& extension : extensions) patterns << "*." + extension;
  return patterns.join(u' ');
}

// The platform's file dialogs open over the window the user is working in.
QFileDialog* newFileDialog() { return new QFileDialog(QApplication::activeWindow()); }

// Runs a job owned by the caller. Auto-delete must be off, or the job would delete itself after
// finishing, while the caller still reads its error and its unique_ptr would delete it again. With
// the insecure fallback off, a missing secure store makes the job fail instead of storing plain
// text.
template <typename Job>
QCoro::Task<> runJob(Job* job) {
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}

QCoro::Task<> answered() { co_return; }

// Starting takes a fork and an exec: waited for here, so that a program that cannot start fails at
// once instead of after the whole limit.
constexpr int kStartLimitMs = 10000;
// Blocks the calling thread until the program has started or failed, at most 10 seconds. On false
// the callers take the reason from errorString().
bool startProcess(QProcess& process) {
  process.start(QIODevice::ReadOnly);
  return process.waitForStarted(kStartLimitMs);
}

// What a program wrote, each stream kept up to kProcessOutputKeptBytes.
struct KeptOutput {
  QByteArray standardOutput;
  QByteArray standardError;
};

// Bytes past the limit are dropped, though already drained from the process. With 10 bytes of room
// and 25 arriving, the first 10 are kept.
void keepUpToTheLimit(QByteArray& kept, const QByteArray& arrived) {
  const qsizetype room = kProcessOutputKeptBytes - kept.size();
  if (room > 0) kept.append(arrived.left(room));
}

// Reads both streams as they arrive, so that neither piles up inside QProcess.
void collectOutput(QProcess* process, const std::shared_ptr<KeptOutput>& kept) {
  QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, kept] {
    keepUpToTheLimit(kept->standardOutput, process->readAllStandardOutput());
  });
  QObject::connect(process, &QProcess::readyReadStandardError, process, [process, kept] {
    keepUpToTheLimit(kept->standardError, process->readAllStandardError());
  });
}

// The process groups of the program runs still under way; whatever of them is left when the
// application quits is ended with it.
std::set<pid_t>& runningGroups() {
  static std::set<pid_t> groups;
  return groups;
}

void endRunningGroupsAtQuit() {
  static bool hooked = false;
  // Without an application object the flag stays unset, so a later run tries again; once set,
  // further runs add no second connection.
  if (hooked || !QCoreApplication::instance()) return;
  hooked = true;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { endUnfinishedProcessRuns(); });
}

// A run program leads a process group of its own (the child starts a new session), so that a run
// which does not finish takes everything it started with it: on a time-out, and at quit. A run that
// finishes lets go of its group untouched.
class ProcessGroup {
 public:
  explicit ProcessGroup(const QProcess& process) : group_(static_cast<pid_t>(process.processId())) {
    // An id of 0 means no running process. It must not reach kill(), where 0 stands for the
    // application's own process group.
    if (group_ <= 0) return;
    runningGroups().insert(group_);
    endRunningGroupsAtQuit();
  }
  // Also covers a run that is left by an exception or whose coroutine is destroyed while waiting.
  // After end() or release() the group is 0 and this does nothing.
  ~ProcessGroup() { end(); }
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  // The negative id addresses the whole group: for process 4321, kill(-4321) also reaches the
  // children still in it.
  void end() {
    if (group_ <= 0) return;
    ::kill(-group_, SIGKILL);
    release();
  }
  // Forgets the group without signalling it. A finished run must do this, so that a later quit
  // cannot hit a group id the system has reused.
  void release() {
    runningGroups().erase(group_);
    group_ = 0;
  }

 private:
  pid_t group_;
};

}  // namespace

void endUnfinishedProcessRuns() {
  for (pid_t group : runningGroups()) ::kill(-group, SIGKILL);
  runningGroups().clear();
}

QString privateTemporaryDirectory() {
  // The session's runtime directory when there is one (private to the user by its rules), else a
  // folder of the user's cache.
  QString base = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
                     ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                     : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) throw AppException(kTemporaryUnavailable);
  const QString path = QDir(base).filePath(QString::fromLatin1(kBridgeFolder));
  if (!QDir().mkpath(path)) throw AppException("Could not create the directory " + path.toStdString() + ".");
  // mkpath() also succeeds when the directory was already there, so its kind and owner are checked
  // before use. isDir() follows links, hence the separate isSymLink() test.
  const QFileInfo info(path);
  if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid()) throw AppException(kTemporaryUnavailable);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

QCoro::Task<ProcessOutcome> QtProcessRunner::run(QString program, QStringList arguments, std::chrono::milliseconds limit) {
  auto process = std::make_unique<QProcess>();
  process->setProgram(program);
  process->setArguments(arguments);
  process->setWorkingDirectory(QDir::currentPath());
  // Runs in the child between fork and exec, so once startProcess() succeeds the process id is
  // also the group id that ProcessGroup signals.
  process->setChildProcessModifier([] { ::setsid(); });
  auto kept = std::make_shared<KeptOutput>();
  collectOutput(process.get(), kept);
  if (!startProcess(*process)) throw AppException(process->errorString());
  // Declared after `process`, so it is destroyed first and the group is ended before QProcess
  // cleans up.
  ProcessGroup group(*process);
  if (!co_await qCoro(process.get()).waitForFinished(limit)) {
    group.end();
    process->kill();
    process->waitForFinished(1000);
    // The cast drops fractions of a second: a limit of 2500 ms is reported as 2.
    throw AppException(processTimedOutText(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
  }
  group.release();
  // Picks up what arrived without its read signal having been handled yet.
  keepUpToTheLimit(kept->standardOutput, process->readAllStandardOutput());
  keepUpToTheLimit(kept->standardError, process->readAllStandardError());
  ProcessOutcome outcome;
  // A program ended by a signal has no meaningful exit code and is reported as -1.
  outcome.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  outcome.standardOutput = QString::fromLocal8Bit(kept->standardOutput);
  outcome.standardError = QString::fromLocal8Bit(kept->standardError);
  co_return outcome;
}

// There is no ProcessGroup here: on a time-out only the opener itself is killed, and what it
// launched is not signalled. A failed start throws, while a time-out, a crash or a non-zero exit
// answers false.
QCoro::Task<bool> ProgramUriOpener::openWithSystem(QUrl uri) {
  auto process = std::make_unique<QProcess>();
  process->setProgram(program_);
  process->setArguments({uri.toString(QUrl::FullyEncoded)});
  if (!startProcess(*process)) throw AppException(process->errorString());
  if (!co_await qCoro(process.get()).waitForFinished(kOpenerLimit)) {
    process->kill();
    process->waitForFinished(1000);
    co_return false;
  }
  co_return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

QCoro::Task<std::optional<QStringList>> QtFileDialogs::pickFiles(QStringList extensions, bool multiple) {
  QPointer<QFileDialog> dialog = newFileDialog();
  dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!extensions.isEmpty()) dialog->setNameFilter(nameFilter(extensions));
  co_return co_await openAndAwaitFiles(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickDirectory() {
  QPointer<QFileDialog> dialog = newFileDialog();
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  const std::optional<QStringList> picked = co_await openAndAwaitFiles(dialog);
  // A cancel and an empty selection both count as no answer.
  if (!picked || picked->isEmpty()) co_return std::nullopt;
  co_return picked->front();
}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickSavePath(QString title, QString suggestedName,
                                                                 QStringList extensions) {
  QPointer<QFileDialog> dialog = newFileDialog();
  dialog->setWindowTitle(title);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(suggestedName);
  if (!extensions.isEmpty()) dialog->setNameFilter(nameFilter(extensions));
  const std::optional<QStringList> picked = co_await openAndAwaitFiles(dialog);
  if (!picked || picked->isEmpty()) co_return std::nullopt;
  co_return picked->front();
}

QString QtClipboardAccess::text() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
}

void QtClipboardAccess::setText(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
  std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service_));
  job->setKey(key);
  co_await runJob(job.get());
  // A missing entry is an answer, not a failure; an entry holding empty text gives an empty string
  // instead.
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) throw AppException(job->errorString());
  co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
  std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service_));
  job->setKey(key);
  job->setTextData(value);
  co_await runJob(job.get());
  if (job->error() != QKeychain::NoError) throw AppException(job->errorString());
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
  std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service_));
  job->setKey(key);
  co_await runJob(job.get());
  // Removing a key that is not there counts as done, so a removal can be repeated.
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
    throw AppException(job->errorString());
}

QCoro::Task<std::optional<bool>> DialogConsentPrompt::ask(QString title, QString question) {
  // A view that is already gone gives no answer, which callers can tell apart from a refusal.
  std::shared_ptr<StudioViewAccess> view = view_.lock();
  if (!view || !view->mounted()) co_return std::nullopt;
  std::shared_ptr<DialogService> dialogs = view->dialogs();
  if (!dialogs) co_return std::nullopt;
  NodeModalSetup setup;
  setup.title = title.toStdString();
  setup.width = 480;
  setup.height = 160;
  setup.children = Json::array({Json{{"type", "text"}, {"value", question.toStdString()}}});
  setup.actions = Json::array({Json{{"text", kConsentDenyText}, {"allow", false}},
                              Json{{"text", kConsentAllowText}, {"allow", true}}});
  // Shared because the button runner is moved out of this frame into the dialog service. The
  // runner holds the service weakly, so it cannot keep the service alive through itself.
  auto answer = std::make_shared<bool>(false);
  std::weak_ptr<DialogService> weakDialogs = dialogs;
  // The pressed button gives the answer and closes the dialog; closing it otherwise declines.
  ModalButtonRunner press = [answer, weakDialogs](Json element, DialogHandle handle) {
    *answer = boolOf(element, "allow").value_or(false);
    if (std::shared_ptr<DialogService> service = weakDialogs.lock()) service->closeDialogWith(handle);
    return answered();
  };
  co_await dialogs->showNodeModal(std::move(setup), std::move(press));
  co_return std::optional<bool>(*answer);
}

// Each call makes new objects, though their process runs still share the one set of groups.
PlatformFacilities qtPlatformFacilities() {
  PlatformFacilities facilities;
  facilities.processes = std::make_shared<QtProcessRunner>();
  facilities.uris = std::make_shared<ProgramUriOpener>();
  facilities.dialogs = std::make_shared<QtFileDialogs>();
  facilities.clipboard = std::make_shared<QtClipboardAccess>();
  facilities.secrets = std::make_shared<KeychainSecureStore>();
  return facilities;
}

}  // namespace korvane
