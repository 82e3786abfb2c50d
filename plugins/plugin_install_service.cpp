/*
 * Turns plugin sources into entries of the host's installed list, then brings commands, saved
 * plugins, app definition and published list into line with it. A source is parsed before the list
 * changes or a question is asked, so a question can name the plugin and a bad source leaves the
 * list as it was. Entry points for commands add consent and directory checks, then share the
 * install and scan steps with the user's own controls. The canonical directories kept here decide
 * what may be scanned or read. Coroutines test a QPointer after waits, because the host, and this
 * service with it, may be gone.
 */
#include "plugins/plugin_install_service.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "plugins/builtin_plugin_sync.h"
#include "plugins/plugin_directory_scan.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_source.h"
#include "plugins/plugin_timers.h"
#include "plugins/workspace_plugin_set.h"
#include "workspace/starter_modes.h"
#include "workspace/workspace_saving.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace korvane {

namespace {

// The worker a host runs the code it is given on (none: the shared one).
CommandWorker* workerOf(const QPointer<PluginHost>& host) { return host ? &host->scriptWorker() : nullptr; }

// The constructor sets this name and pluginInstallsFor searches by it; if the two differed, every
// call would make another service.
constexpr const char* kServiceObjectName = "korvanePluginInstalls";
constexpr int kConsoleEntriesKept = 30;
// Counted in UTF-16 units, as QString::size does, not in bytes.
constexpr int kSourcePreviewUnits = 1200;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The logs' "bytes" and the console's inlineBytes and sourceBytes carry this count: "é" is 1 here
// but two bytes in UTF-8, and an emoji outside the basic plane is 2 but four bytes.
long long utf16Length(const std::string& text) { return QString::fromStdString(text).size(); }

Json installMessage(const std::string& message) {
  return Json{{"__action", "showMessage"}, {"title", kInstallPluginTitle}, {"message", message}};
}

// A source of 1200 units comes back whole; one of 1201 becomes its first 1200 units plus "...".
std::string sourcePreview(const std::string& source) {
  const QString text = QString::fromStdString(source);
  if (text.size() <= kSourcePreviewUnits) return source;
  return (text.left(kSourcePreviewUnits) + QStringLiteral("...")).toStdString();
}

// Resolves links and ".." and gives an empty text for a path that does not exist. Callers take
// empty as "no such place", so they test for it before comparing two results.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// Drops null entries as well. Calling it before an append is what keeps an id from being listed
// twice.
void removeById(std::vector<InstalledPluginPtr>& plugins, const std::string& id) {
  std::erase_if(plugins, [&](const InstalledPluginPtr& p) { return !p || p->manifest.id == id; });
}

// A whole-word search of the raw text, comments and strings included: "module.exports.manifest"
// matches, "manifests" does not.
bool declaresManifest(const std::string& source) {
  static const QRegularExpression word(QStringLiteral("\\bmanifest\\b"));
  return word.match(QString::fromStdString(source)).hasMatch();
}

// The text of a JSON value that is a text or null; empty for null.
std::optional<std::string> optionalText(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return value.is_string() ? value.get<std::string>() : textForm(value);
}

}  // namespace

QString generatedPluginsDirectory() { return supportDirectory() + QLatin1Char('/') + kGeneratedPluginsFolder; }

// The host is the Qt parent and deletes the service with itself, so nobody else may own or delete
// it.
PluginInstallService::PluginInstallService(PluginHost& host) : QObject(&host), host_(&host) {
  setObjectName(QLatin1String(kServiceObjectName));
  // The user's last pick stays theirs across starts; plugin data never adds to it.
  Preferences preferences;
  if (auto picked = preferences.getString(profilePreferenceKey(kPickedPluginDirectoryPreference)))
    if (!picked->trimmed().isEmpty()) {
      // A remembered directory that has since been removed resolves to empty and is not accepted
      // again.
      const QString dir = canonical(picked->trimmed());
      if (!dir.isEmpty()) pickedDirectories_.insert(dir);
    }
}

PluginInstallService& pluginInstallsFor(PluginHost& host) {
  // Direct children only, so a service that belongs to an object nested deeper is not taken for
  // this host's own.
  if (auto* existing = host.findChild<PluginInstallService*>(kServiceObjectName, Qt::FindDirectChildrenOnly))
    return *existing;
  return *new PluginInstallService(host);
}

// ---- guarded entry points of commands ----

QCoro::Task<bool> PluginInstallService::confirm(QString message) {
  if (!consent_) co_return false;
  // The local copy keeps the consent object alive while its question is open, even if setConsent
  // replaces it or the service is destroyed meanwhile. No member is touched after the wait, so no
  // guard is needed here.
  std::shared_ptr<PluginInstallConsent> consent = consent_;
  QString title = QString::fromUtf8(kInstallPluginTitle);
  const bool allowed = co_await consent->confirmInstall(std::move(title), std::move(message));
  co_return allowed;
}

// Null when no plugin has the id or the host is gone. The shared pointer keeps the plugin alive if
// the list changes afterwards.
InstalledPluginPtr PluginInstallService::installedWithId(const std::string& id) const {
  if (host_)
    for (const InstalledPluginPtr& installed : host_->installedPlugins())
      if (installed && installed->manifest.id == id) return installed;
  return nullptr;
}

// The replacement sentence names the installed plugin, whose name can differ from the new one's
// under the same id. With "Clock" (clock) installed, the opening is followed by: It replaces the
// installed plugin "Clock" (clock) and everything it shows. Install it?
QString PluginInstallService::installQuestion(QString opening, const InstalledPlugin& plugin) const {
  QString question = std::move(opening);
  if (const InstalledPluginPtr replaced = installedWithId(plugin.manifest.id))
    question += QString::fromUtf8(kConfirmReplaces).arg(q(replaced->manifest.name), q(replaced->manifest.id));
  return question + QString::fromUtf8(kConfirmInstallIt);
}

// Installs the very object that the question described, without parsing the source a second time.
// A bad source, a refusal or a lost host leaves as an exception, whereas installPluginFromPath
// answers most failures with a message.
QCoro::Task<std::string> PluginInstallService::installPluginSource(std::string source,
                                                                   std::optional<PluginAsker> asker) {
  QPointer<PluginInstallService> self(this);
  logLine(QStringLiteral("PLUGIN INSTALL SINGLE START bytes=%1").arg(utf16Length(source)));
  InstalledPlugin plugin = co_await parsePluginSource(source, workerOf(host_));
  if (!self) throw AppException(std::string(kPluginHostGoneText));
  logLine(QStringLiteral("PLUGIN INSTALL PACKAGE PARSED id=%1").arg(q(plugin.manifest.id)));
  // All values go into one arg() call, which fills the places in a single pass: a plugin named
  // "%2" is shown as it is and cannot shift the other values.
  QString opening = asker ? QString::fromUtf8(kConfirmSourceInstallByPlugin)
                                .arg(q(plugin.manifest.name), q(plugin.manifest.id), q(asker->name), q(asker->id))
                          : QString::fromUtf8(kConfirmSourceInstall).arg(q(plugin.manifest.name), q(plugin.manifest.id));
  QString question = installQuestion(std::move(opening), plugin);
  const bool allowed = co_await confirm(std::move(question));
  if (!self) throw AppException(std::string(kPluginHostGoneText));
  if (!allowed) throw AppException(std::string(kInstallDeclined));
  // Copied before the plugin is moved into the install, because the id is still needed for the
  // answer.
  const std::string id = plugin.manifest.id;
  co_await installParsed(std::move(plugin), true);
  co_return id;
}

QCoro::Task<Json> PluginInstallService::installPluginFromPath(Json mainJs, Json path,
                                                             std::optional<PluginAsker> asker) {
  return installFromPath(std::move(mainJs), std::move(path), PathInstallAsk::always, std::move(asker));
}

QCoro::Task<Json> PluginInstallService::scanDirectoryForPlugins(Json directoryPath) {
  const auto given = optionalText(directoryPath);
  const QString trimmedGiven = given ? q(*given).trimmed() : QString();
  // A directory named by plugin code is listed only when the user picked it.
  const QString generated = canonical(generatedPluginsDirectory());
  // An empty directory passes, leaving the choice to the scan. The test for an empty `generated`
  // matters while that folder does not exist: a missing directory given here also resolves to
  // empty, and the two would compare as equal.
  if (!trimmedGiven.isEmpty() && !isUserPickedDirectory(trimmedGiven) &&
      (generated.isEmpty() || canonical(trimmedGiven) != generated))
    co_return Json{{"__action", "showMessage"},
                   {"title", kPluginDirectoryScanTitle},
                   {"message", std::string(kScanNotPicked) + trimmedGiven.toStdString()}};
  co_return co_await runScan(std::move(directoryPath), true);
}

QCoro::Task<Json> PluginInstallService::scanPickedDirectory(Json directoryPath) {
  if (auto given = optionalText(directoryPath); given && !q(*given).trimmed().isEmpty())
    rememberPickedDirectory(q(*given).trimmed());
  co_return co_await runScan(std::move(directoryPath), true);
}

// An untrusted scan lists the directory but leaves the root of path installs as it was.
QCoro::Task<Json> PluginInstallService::runScan(Json directoryPath, bool trusted) {
  QPointer<PluginInstallService> self(this);
  if (!host_) throw AppException(std::string(kPluginHostGoneText));
  const auto given = optionalText(directoryPath);
  QString givenText;
  if (given) givenText = q(*given);
  // A copy of the list, since installs and deletes may change the host's own while the scan waits;
  // the shared pointers keep its plugins alive.
  std::vector<InstalledPluginPtr> installed = host_->installedPlugins();
  PluginScan scan = co_await scanPluginDirectory(std::move(installed), std::move(givenText));
  // Only this write needs the service, so the scan's action is still returned when the service is
  // gone.
  if (self && trusted && !scan.scannedDirectory.isEmpty()) lastScanned_ = scan.scannedDirectory;
  co_return scan.action;
}

QCoro::Task<> PluginInstallService::applyStarterMode(std::string mode) {
  // Qualified to reach the free function; the plain name would find this member.
  co_await korvane::applyStarterMode(host_, std::move(mode));
}

QCoro::Task<> PluginInstallService::togglePluginEnabled(std::string pluginId) {
  co_await setPluginEnabledFlipped(std::move(pluginId));
}

// ---- the roots of installs from a path ----

void PluginInstallService::rememberPickedDirectory(const QString& directory) {
  const QString dir = canonical(directory.trimmed());
  if (dir.isEmpty()) return;
  // The set grows during a session while the preference holds one directory. After picking A and
  // then B both are accepted, but after a restart only B is.
  pickedDirectories_.insert(dir);
  Preferences preferences;
  preferences.setString(profilePreferenceKey(kPickedPluginDirectoryPreference), dir);
}

// Matches a picked directory itself, not what lies below it: with /home/p picked, /home/p/sub is
// not a match. Both sides are canonical, so a link to /home/p does match.
bool PluginInstallService::isUserPickedDirectory(const QString& directory) const {
  const QString dir = canonical(directory.trimmed());
  return !dir.isEmpty() && pickedDirectories_.count(dir) > 0;
}

// A picked directory is no root until a scan has made it lastScanned_. That one is tested again on
// each call, so a directory removed since its scan stops counting.
QStringList PluginInstallService::allowedRoots() const {
  QStringList roots;
  if (!lastScanned_.isEmpty() && QFileInfo(lastScanned_).isDir()) roots << lastScanned_;
  const QString generated = canonical(generatedPluginsDirectory());
  if (!generated.isEmpty()) roots << generated;
  return roots;
}

bool PluginInstallService::isInAllowedPluginRoot(const QString& path) const {
  // Resolved before the comparison, so that neither ".." nor a link can make a file elsewhere look
  // as if it lay under a root.
  const QString resolved = canonical(path);
  if (resolved.isEmpty()) return false;
  for (const QString& root : allowedRoots())
    if (resolved == root || resolved.startsWith(root + QLatin1Char('/'))) return true;
  return false;
}

// ---- the install console ----

QCoro::Task<> PluginInstallService::logPluginInstallConsole(std::string level, std::string message,
                                                            std::optional<Json> details) {
  // Without a host the entry is dropped quietly, so a log call cannot turn an install's answer
  // into a host-gone error.
  if (!host_) co_return;
  WorkspaceStore& store = host_->store();
  // Rebuilt from plugin data that may hold anything: a value that is not an array counts as an
  // empty console, and entries that are not objects are left out.
  Json entries = Json::array();
  if (const Json* console = find(store.pluginData, "aiPluginConsole"); console && console->is_array())
    for (const Json& entry : *console)
      if (entry.is_object()) entries.push_back(entry);
  Json entry = Json::object();
  entry["level"] = level;
  entry["message"] = message;
  if (details) entry["details"] = *details;
  entry["createdAt"] = isoLocal(now());
  entry["source"] = "pluginInstall";
  // Newest first, so the trimming below drops the oldest. With 30 entries stored, this makes 31
  // and the last one goes.
  entries.insert(entries.begin(), std::move(entry));
  while (entries.size() > kConsoleEntriesKept) entries.erase(entries.end() - 1);
  store.setPluginDataEntry("aiPluginConsole", std::move(entries));
  StoreSaving saving(store);
  co_await saving.saveNow();
}

// ---- installs ----

QCoro::Task<> PluginInstallService::installParsed(InstalledPlugin parsed, bool persist) {
  // Members are read only before the first wait; from then on the coroutine uses this local
  // pointer, because the service goes with the host.
  QPointer<PluginHost> host = host_;
  if (!host) throw AppException(std::string(kPluginHostGoneText));
  const std::string id = parsed.manifest.id;
  // A plugin installed over an old one moves to the end of the list, unlike in updatePluginSource,
  // which keeps its place.
  removeById(host->installedPlugins(), id);
  host->installedPlugins().push_back(std::make_shared<InstalledPlugin>(std::move(parsed)));
  co_await host->registerAllPluginCommands();
  // A host lost halfway ends the install without an error, so callers that need the service
  // afterwards must check for themselves.
  if (!host) co_return;
  logLine(QStringLiteral("PLUGIN INSTALL COMMANDS REGISTERED id=%1").arg(q(id)));
  // Without `persist` the plugin joins the running list, but this install does not save it.
  if (persist) {
    co_await host->savePlugins();
    if (!host) co_return;
    logLine(QStringLiteral("PLUGIN INSTALL SAVED id=%1").arg(q(id)));
  } else {
    logLine(QStringLiteral("PLUGIN INSTALL SAVE SKIPPED id=%1").arg(q(id)));
  }
  co_await host->rebuildAppDefinition();
  if (!host) co_return;
  logLine(QStringLiteral("PLUGIN INSTALL REBUILT id=%1").arg(q(id)));
  host->publishPluginList();
}

// Installs without a question, so the caller must already have the user's agreement. Replacing a
// plugin of the same id is not announced either.
QCoro::Task<std::string> PluginInstallService::installSource(std::string source, bool persist) {
  QPointer<PluginInstallService> self(this);
  logLine(QStringLiteral("PLUGIN INSTALL SINGLE START bytes=%1").arg(utf16Length(source)));
  InstalledPlugin plugin = co_await parsePluginSource(source, workerOf(host_));
  if (!self) throw AppException(std::string(kPluginHostGoneText));
  const std::string id = plugin.manifest.id;
  logLine(QStringLiteral("PLUGIN INSTALL PACKAGE PARSED id=%1").arg(q(id)));
  co_await installParsed(std::move(plugin), persist);
  co_return id;
}

QCoro::Task<> PluginInstallService::installPluginFromManifestFile(std::string source, std::string manifestText) {
  QPointer<PluginHost> host = host_;
  const auto decoded = parseJson(manifestText);
  // Text that is not JSON and JSON of another kind, such as an array, end in the same error.
  if (!decoded || !decoded->is_object()) throw AppException(std::string(kManifestNotObject));
  InstalledPlugin plugin{manifestFromJson(*decoded), std::move(source), true};
  // Comes before the list is touched, so a plugin that fails validation does not push out the
  // installed one of the same id.
  validatePlugin(plugin);
  if (!host) throw AppException(std::string(kPluginHostGoneText));
  removeById(host->installedPlugins(), plugin.manifest.id);
  // The list and the registration share this one object. Unlike installParsed, only the new
  // plugin's commands are registered here.
  auto added = std::make_shared<InstalledPlugin>(std::move(plugin));
  host->installedPlugins().push_back(added);
  co_await host->registerPluginCommands(added);
  if (!host) co_return;
  co_await host->savePlugins();
  if (!host) co_return;
  co_await host->rebuildAppDefinition();
  if (!host) co_return;
  host->publishPluginList();
}

QCoro::Task<> PluginInstallService::installPluginFromPickedFiles() {
  QPointer<PluginInstallService> self(this);
  if (!picker_) throw AppException(std::string(kNoPluginFilePicker));
  // Keeps the picker alive while its dialog is open, whatever happens to the service.
  std::shared_ptr<PluginFilePicker> picker = picker_;
  const QStringList files = co_await picker->pickPluginFiles();
  if (!self || files.isEmpty()) co_return;
  // One .js file must carry its own manifest. A single .json file goes on to the pairing below and
  // fails there for want of a source.
  if (files.size() == 1 && files.first().toLower().endsWith(QStringLiteral(".js"))) {
    std::string text = co_await readPluginFile(files.first());
    if (!self) co_return;
    logLine(QStringLiteral("PLUGIN INSTALL SINGLE START bytes=%1").arg(utf16Length(text)));
    InstalledPlugin plugin = co_await parsePluginSource(text, workerOf(host_));
    if (!self) co_return;
    // A file that declares no manifest is no plugin, even though a pasted source would get one.
    if (!declaresManifest(text)) throw AppException(std::string(kNoUsableUpload));
    logLine(QStringLiteral("PLUGIN INSTALL PACKAGE PARSED id=%1").arg(q(plugin.manifest.id)));
    co_await installParsed(std::move(plugin), true);
    co_return;
  }
  // The files are told apart by ending and content, so their order does not matter. When several
  // qualify, the last one wins; files with other endings are read but ignored.
  std::optional<std::string> manifestText;
  std::optional<std::string> sourceText;
  for (const QString& file : files) {
    std::string text = co_await readPluginFile(file);
    if (!self) co_return;
    const QString name = file.toLower();
    if (name.endsWith(QStringLiteral(".json"))) {
      const auto decoded = parseJson(text);
      // Broken JSON stops the install at once, while valid JSON without "id" and "version" is
      // merely passed over.
      if (!decoded) throw AppException(std::string(kManifestNotJson));
      if (decoded->is_object() && decoded->contains("id") && decoded->contains("version")) manifestText = text;
    } else if (name.endsWith(QStringLiteral(".js"))) {
      if (text.find("module.exports") != std::string::npos) sourceText = text;
    }
  }
  // Both halves are required: main.js with a second script, for instance, leaves manifestText
  // empty and ends here.
  if (!manifestText || !sourceText) throw AppException(std::string(kNoUsableUpload));
  co_await installPluginFromManifestFile(std::move(*sourceText), std::move(*manifestText));
}

QCoro::Task<Json> PluginInstallService::refuseInstall(const char* consoleMessage, std::optional<Json> details,
                                                     std::string message) {
  // The entry is written before the answer is given. Nothing after the wait uses the service, so
  // the message comes back even if the host went away.
  co_await logPluginInstallConsole(std::string("error"), std::string(consoleMessage), std::move(details));
  co_return installMessage(message);
}

namespace {

// Who asks to install what: the file's plugin of a scan, else the asking plugin when the host marked
// one, else a plugin or page. An inline source is no file's: the question names none then.
QString pathInstallOpening(const InstalledPlugin& plugin, const std::string& path, PathInstallAsk ask, bool hasInline,
                           const std::optional<PluginAsker>& asker) {
  const QString name = q(plugin.manifest.name);
  const QString id = q(plugin.manifest.id);
  // Tested first because here the user pressed the file in a list, so no asking plugin is named
  // even if one was passed.
  if (ask == PathInstallAsk::beforeReplacing) return QString::fromUtf8(kConfirmScannedInstall).arg(name, id, q(path));
  if (hasInline && asker)
    return QString::fromUtf8(kConfirmSourceInstallByPlugin).arg(name, id, q(asker->name), q(asker->id));
  if (hasInline) return QString::fromUtf8(kConfirmSourceInstall).arg(name, id);
  // The file takes %3 in these texts, which moves the asking plugin to %4 and %5; in the source
  // texts it is %3 and %4.
  if (asker)
    return QString::fromUtf8(kConfirmPathInstallByPlugin).arg(name, id, q(path), q(asker->name), q(asker->id));
  return QString::fromUtf8(kConfirmPathInstall).arg(name, id, q(path));
}

}  // namespace

// Refusals and failures are answered with a message and a console entry; a null Json means that
// the service or host went away. An inline source needs a .js path too, since the path is used for
// the messages and for the rescan, but that file is then neither checked nor read.
QCoro::Task<Json> PluginInstallService::installFromPath(Json mainJs, Json path, PathInstallAsk ask,
                                                      std::optional<PluginAsker> asker) {
  QPointer<PluginInstallService> self(this);
  const auto givenSource = optionalText(mainJs);
  // Trimmed first, so an inline source of nothing but spaces counts as none and the file is read
  // instead.
  const std::string inlineSource = givenSource ? q(*givenSource).trimmed().toStdString() : std::string();
  const auto givenPath = optionalText(path);
  // The console keeps the difference between no path (null) and a blank one (""); both are refused
  // below.
  const Json pathValue = givenPath ? Json(q(*givenPath).trimmed().toStdString()) : Json(nullptr);
  const std::string trimmedPath = pathValue.is_string() ? pathValue.get<std::string>() : "";
  const bool hasInline = !inlineSource.empty();

  Json clicked = Json{{"path", pathValue}, {"hasInlineMainJs", hasInline}, {"inlineBytes", utf16Length(inlineSource)}};
  // Logged before the checks, so that a refused attempt also shows what was asked for.
  co_await logPluginInstallConsole(std::string("info"), std::string(kConsoleInstallClicked), std::move(clicked));
  if (!self) co_return Json();
  Json onlyPath = Json{{"path", pathValue}};
  if (trimmedPath.empty()) co_return co_await refuseInstall(kConsoleNoPath, std::nullopt, kNoPluginPath);
  if (!q(trimmedPath).toLower().endsWith(QStringLiteral(".js")))
    co_return co_await refuseInstall(kConsoleNotJs, onlyPath, kOnlyJsFromList);

  std::string source = inlineSource;
  if (!hasInline) {
    // Must come before the root check: a missing file has no canonical path and would be reported
    // as lying outside the roots.
    if (!QFileInfo::exists(q(trimmedPath)))
      co_return co_await refuseInstall(kConsoleMissingFile, onlyPath, kPluginFileNotFound + trimmedPath);
    // Must come before the read, so that a file outside the roots is not opened.
    if (!isInAllowedPluginRoot(q(trimmedPath))) {
      // What plugin data claims as the scanned directory is reported, never trusted.
      Json scanDirectory = nullptr;
      if (const Json* scan = host_ ? find(host_->store().pluginData, kPluginDirectoryScanKey) : nullptr;
          scan && scan->is_object())
        if (const Json* directory = find(*scan, "directory")) scanDirectory = *directory;
      Json details = Json{{"path", pathValue}, {"scanDirectory", scanDirectory}};
      co_return co_await refuseInstall(kConsoleOutsideRoots, std::move(details), kOutsideAllowedRoots);
    }
    // The error is carried out of the handler as text because C++ does not allow co_await inside a
    // catch block, and the refusal has to be awaited. `failure` below serves the same purpose.
    std::string readError;
    try {
      QString file = q(trimmedPath);
      source = co_await readPluginFile(std::move(file));
    } catch (...) {
      readError = currentErrorText();
    }
    if (!self) co_return Json();
    if (!readError.empty()) {
      Json details = Json{{"path", pathValue}, {"error", readError}};
      co_return co_await refuseInstall(kConsoleUnreadable, std::move(details),
                                       std::string(kCouldNotReadPluginFile) + "\n\nPath: " + trimmedPath +
                                           "\n\nError: " + readError);
    }
  }

  // Parsed first, so that a question names the plugin; then what was parsed is installed.
  std::string failure;
  // Kept apart from `failure`, as a refusal by the user gets its own console entry and message.
  bool declined = false;
  try {
    logLine(QStringLiteral("PLUGIN INSTALL SINGLE START bytes=%1").arg(utf16Length(source)));
    InstalledPlugin plugin = co_await parsePluginSource(source, workerOf(host_));
    if (!self) co_return Json();
    logLine(QStringLiteral("PLUGIN INSTALL PACKAGE PARSED id=%1").arg(q(plugin.manifest.id)));
    // With beforeReplacing, the first press on a file whose plugin is "clock" installs it unasked;
    // a second press finds that id installed and asks.
    if (ask == PathInstallAsk::always || (ask == PathInstallAsk::beforeReplacing && installedWithId(plugin.manifest.id))) {
      QString question = installQuestion(pathInstallOpening(plugin, trimmedPath, ask, hasInline, asker), plugin);
      const bool allowed = co_await confirm(std::move(question));
      if (!self) co_return Json();
      declined = !allowed;
    }
    if (!declined) co_await installParsed(std::move(plugin), true);
  } catch (...) {
    failure = currentErrorText();
  }
  if (!self) co_return Json();
  if (declined) co_return co_await refuseInstall(kConsoleInstallDeclined, onlyPath, kPluginInstallCancelled);
  if (!failure.empty()) {
    Json details = Json{{"path", pathValue},
                        {"hasInlineMainJs", hasInline},
                        {"sourceBytes", utf16Length(source)},
                        {"error", failure},
                        {"sourcePreview", sourcePreview(source)}};
    co_return co_await refuseInstall(kConsoleInstallFailed, std::move(details), kPluginInstallFailed + failure);
  }
  // The rescan of the file's directory. It becomes a root of later path installs only when it already
  // was one or the user picked it: a path named with an inline source proves nothing about its directory.
  const QString directory = QFileInfo(q(trimmedPath)).path();
  // Worked out before runScan, which may itself change lastScanned_. A file installed from a
  // folder below the root makes that folder trusted, so the root can move down to it.
  const bool trusted = isUserPickedDirectory(directory) || isInAllowedPluginRoot(directory);
  Json directoryValue = directory.toStdString();
  const Json scan = co_await runScan(std::move(directoryValue), trusted);
  if (!self || !host_) co_return Json();
  // The caller receives the install message, not the scan's action, so the fresh listing has to be
  // stored here. Other actions, such as a message from the scan, are dropped.
  if (textOf(scan, "__action") == "setPluginData") {
    const std::string key = scan.contains("key") && scan["key"].is_string() ? scan["key"].get<std::string>()
                                                                             : std::string(kPluginDirectoryScanKey);
    host_->store().setPluginDataEntry(key, scan.contains("value") ? scan["value"] : Json(nullptr));
  }
  const long long count = host_ ? static_cast<long long>(host_->installedPlugins().size()) : 0;
  Json succeeded = Json{{"path", pathValue}, {"pluginCount", count}};
  co_await logPluginInstallConsole(std::string("info"), std::string(kConsoleInstallSucceeded), std::move(succeeded));
  co_return installMessage(kInstalledPluginFrom + trimmedPath);
}

// ---- update, delete, toggle ----

QCoro::Task<> PluginInstallService::updatePluginSource(std::string pluginId, std::string source) {
  QPointer<PluginHost> host = host_;
  if (!host) throw AppException(std::string(kPluginHostGoneText));
  auto& plugins = host->installedPlugins();
  auto found = std::find_if(plugins.begin(), plugins.end(),
                            [&](const InstalledPluginPtr& p) { return p && p->manifest.id == pluginId; });
  // An unknown id fails before its source is evaluated.
  if (found == plugins.end()) throw AppException(std::string(kPluginNotFound) + ": " + pluginId);
  InstalledPlugin parsed = co_await parsePluginSource(source, workerOf(host_));
  if (!host) throw AppException(std::string(kPluginHostGoneText));
  // The id ties a plugin to its commands and timers, which are removed by it, so an update may not
  // change it.
  if (parsed.manifest.id != pluginId)
    throw AppException("Updated plugin manifest id must remain \"" + pluginId + "\". Found \"" + parsed.manifest.id +
                       "\".");
  // The list may have changed while the source was evaluated: find the plugin again.
  auto& now = host->installedPlugins();
  auto at = std::find_if(now.begin(), now.end(),
                         [&](const InstalledPluginPtr& p) { return p && p->manifest.id == pluginId; });
  if (at == now.end()) throw AppException(std::string(kPluginNotFound) + ": " + pluginId);
  // A plugin that was switched off stays off after its update.
  parsed.enabled = (*at)->enabled;
  *at = std::make_shared<InstalledPlugin>(std::move(parsed));
  co_await host->registerAllPluginCommands();
  if (!host) co_return;
  co_await host->savePlugins();
  if (!host) co_return;
  co_await host->rebuildAppDefinition();
  if (!host) co_return;
  host->publishPluginList();
}

// Deleting an id that is not installed is no error: the removals find nothing and the rest runs as
// usual.
QCoro::Task<> PluginInstallService::deletePlugin(std::string pluginId) {
  QPointer<PluginHost> host = host_;
  if (!host) co_return;
  removeById(host->installedPlugins(), pluginId);
  // Commands and timers go before the first wait, so the deleted plugin cannot act through them
  // during the rebuild.
  host->removeCommandsOf(pluginId);
  host->pluginTimers().stopTimersOf(pluginId);
  co_await host->rebuildAppDefinition();
  if (!host) co_return;
  co_await host->savePlugins();
  if (!host) co_return;
  host->publishPluginList();
}

QCoro::Task<> PluginInstallService::setPluginEnabledFlipped(std::string pluginId) {
  QPointer<PluginHost> host = host_;
  if (!host) throw AppException(std::string(kPluginHostGoneText));
  // The shared pointer keeps the plugin alive through the waits, even if it is deleted or replaced
  // in the list meanwhile.
  InstalledPluginPtr plugin;
  for (const auto& candidate : host->installedPlugins())
    if (candidate && candidate->manifest.id == pluginId) plugin = candidate;
  if (!plugin) throw AppException(std::string(kPluginNotFound));
  plugin->enabled = !plugin->enabled;
  try {
    co_await host->savePlugins();
  } catch (...) {
    // The save failed, so the flag goes back and the list is published again. The plugin outlives
    // the host through its shared pointer; only publishing needs the host check.
    plugin->enabled = !plugin->enabled;
    if (host) host->publishPluginList();
    throw;
  }
  if (!host) co_return;
  // A plugin switched off stops at once: its timers do not wait for the next rebuild.
  if (!plugin->enabled) host->pluginTimers().stopTimersOf(pluginId);
  // Published before the slower steps, so the switch shows at once instead of after the rebuild.
  host->publishPluginList();
  // The theme plugin switched off takes its styling with it.
  if (!plugin->enabled && pluginId == kThemePluginId) {
    co_await stripThemeStyling(QPointer<WorkspaceStore>(&host->store()));
    if (!host) co_return;
  }
  co_await host->rebuildAppDefinition();
}

}  // namespace korvane
