// The platform operations against the real facilities of this machine where they run here (processes
// through /bin/sh, the host name look-up, the network interfaces, a local HTTP server, the clipboard,
// the preference store in a private place) and fakes for the URI handler and the dialogs.
#include "bridge_fakes.h"

#include "bridges/platform_envelopes.h"
#include "bridges/platform_facilities_qt.h"
#include "bridges/platform_fields.h"
#include "bridges/platform_operations.h"
#include "core/support_directory.h"
#include "support/local_http_server.h"
#include "support/raw_http_peer.h"
#include "workspace/save_scheduler.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace korvane;
using namespace korvane::test;

namespace {

using Keys = std::vector<std::string>;

// A failed ASSERT leaves only this helper, not the calling test. The QFile closes on return, so
// the bytes are on disk before the caller goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// These readers decide how loosely typed action fields are understood, and the operations tested
// further down depend on the same rules.
TEST(PlatformFields, IntegersListsAndFlagsAreReadAsTheOperationsExpect) {
  const Json integers{{"text", "2048"}, {"real", 2048.9}, {"negativeReal", -3.7}, {"junk", "2k"}, {"null", nullptr}};
  EXPECT_EQ(intOrDefault(find(integers, "text"), 7), 2048);
  // Fractions are cut towards zero: 2048.9 gives 2048 and -3.7 gives -3, where rounding down would
  // give -4.
  EXPECT_EQ(intOrDefault(find(integers, "real"), 7), 2048);
  EXPECT_EQ(intOrDefault(find(integers, "negativeReal"), 7), -3);
  // The text has to be a number as a whole; "2k" yields the fallback and not its leading 2.
  EXPECT_EQ(intOrDefault(find(integers, "junk"), 1048576), 1048576);
  EXPECT_EQ(intOrDefault(find(integers, "null"), 7), 7);
  // A null pointer stands for a field that is absent, and is treated like a JSON null.
  EXPECT_EQ(intOrDefault(nullptr, 7), 7);

  const Json lists{{"csv", " a@x.test , ,b@y.test "}, {"list", Json::array({"c@z.test", nullptr, "", " d@w.test "})}};
  // The text splits into three parts at its commas; the parts are trimmed and the blank middle one
  // is dropped. The list form below drops its null and its empty entry in the same way.
  EXPECT_EQ(listOrCsv(find(lists, "csv")), (QStringList{"a@x.test", "b@y.test"}));
  EXPECT_EQ(listOrCsv(find(lists, "list")), (QStringList{"c@z.test", "d@w.test"}));
  EXPECT_TRUE(listOrCsv(nullptr).isEmpty());

  EXPECT_TRUE(fieldFlag(Json{{"f", true}}, "f"));
  // Only a JSON true counts as set. The text "true" and the number 1 do not, which matters for
  // requests such as showing environment values.
  EXPECT_FALSE(fieldFlag(Json{{"f", "true"}}, "f"));
  EXPECT_FALSE(fieldFlag(Json{{"f", 1}}, "f"));
}

TEST(PlatformSystemFacts, TheMachineIsDescribedAsItIs) {
  BridgeStudio bridge;
  bridge.run({{"operation", "systemInfo"}});
  const Json system = bridge.result("systemInfo");
  EXPECT_EQ(system["operatingSystem"], kPlatformName);
  // These two expectations are fixed, so the test passes only where the operation reports Linux.
  EXPECT_EQ(system["isLinux"], true);
  EXPECT_EQ(system["isMacOS"], false);
  EXPECT_GE(system["numberOfProcessors"].get<int>(), 1);

  // Plants a variable with a known name and value to look for; it is removed again below so that
  // later tests in this process do not inherit it.
  qputenv("KORVANE_BRIDGE_ZZ", "1");
  // Passes the flag as text, which does not count as set, so the answer lists names only and has
  // no `values` field.
  bridge.run({{"operation", "environment"}, {"includeValues", "true"}});
  const Json environment = bridge.result("environment");
  EXPECT_EQ(keysOf(environment), (Keys{"ok", "operation", "count", "keys", "updatedAt"}));
  std::vector<std::string> names = environment["keys"].get<std::vector<std::string>>();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(environment["count"].get<size_t>(), names.size());
  EXPECT_NE(std::find(names.begin(), names.end(), "KORVANE_BRIDGE_ZZ"), names.end());
  // With a real true the values are included. The answer is filed under the alias that was used,
  // here `env`, so results have to be fetched by the requested name.
  bridge.run({{"operation", "env"}, {"includeValues", true}});
  EXPECT_EQ(bridge.result("env")["values"]["KORVANE_BRIDGE_ZZ"], "1");
  qunsetenv("KORVANE_BRIDGE_ZZ");

  bridge.run({{"operation", "time"}});
  const Json locale = bridge.result("time");
  EXPECT_EQ(keysOf(locale), (Keys{"ok", "operation", "localeName", "now", "utcNow", "timeZoneName",
                                  "timeZoneOffsetMinutes", "updatedAt"}));
  // The closing Z marks the time as UTC in ISO 8601 form.
  EXPECT_EQ(locale["utcNow"].get<std::string>().back(), 'Z');
}

TEST(PlatformSystemFacts, PathsNameTheDirectoriesAndTheBridgesOwnTemporaryOneIsPrivate) {
  BridgeStudio bridge;
  bridge.run({{"operation", "storagePaths"}});
  const Json paths = bridge.result("storagePaths");
  EXPECT_EQ(keysOf(paths), (Keys{"ok", "operation", "current", "systemTemp", "temporary", "applicationDocuments",
                                 "applicationSupport", "applicationCache", "downloads", "updatedAt"}));
  EXPECT_EQ(paths["applicationSupport"], bridge.studio.supportDir.path().toStdString());
  const QString temporary = QString::fromStdString(paths["temporary"].get<std::string>());
  // Canonical paths resolve symbolic links, so a link that leads back to the shared temporary
  // directory would not pass for a separate one.
  EXPECT_NE(QDir(temporary).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
  // Masks out the owner's bits and expects nothing left, so neither the group nor other users may
  // read, write or enter the directory.
  EXPECT_EQ(QFileInfo(temporary).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions());
}

// Relies only on what the machine itself offers: its interfaces, the name localhost and a server
// inside this process.
TEST(PlatformNetwork, InterfacesLookUpsAndProbes) {
  BridgeStudio bridge;
  bridge.run({{"operation", "interfaces"}});
  const Json interfaces = bridge.result("interfaces");
  EXPECT_EQ(interfaces["note"], kNetworkNote);
  for (const Json& interface : interfaces["interfaces"])
    for (const Json& address : interface["addresses"]) {
      EXPECT_EQ(keysOf(address), (Keys{"address", "host", "type", "isLoopback", "isLinkLocal", "isMulticast"}));
      // Loopback addresses are left out of the list. A machine that has nothing else gives an
      // empty list, and the loops then check nothing.
      EXPECT_FALSE(address["isLoopback"].get<bool>()) << dumpCompact(address);
    }

  // The blanks around the name have to be trimmed before the look-up, and the answer repeats the
  // trimmed form.
  bridge.run({{"operation", "dns"}, {"host", "  localhost "}});
  const Json dns = bridge.result("dns");
  ASSERT_EQ(dns.value("ok", false), true) << dumpCompact(dns);
  EXPECT_EQ(dns["host"], "localhost");
  // The resolver may answer localhost with the IPv4 or the IPv6 loopback address, so finding
  // either one is enough.
  bool loopback = false;
  for (const Json& address : dns["addresses"]) {
    EXPECT_EQ(keysOf(address), (Keys{"address", "host", "type"}));
    loopback = loopback || address["address"] == "127.0.0.1" || address["address"] == "::1";
  }
  EXPECT_TRUE(loopback) << dumpCompact(dns);

  LocalHttpServer server;
  server.route("/probe", HttpRoute{200, {}, {{"X-Probe", "Yes"}}, "hello"});
  struct Case {
    Json method;
    std::string sent;
  };
  // The method is matched without regard to case. Anything not accepted, here "post", and a null
  // both turn into HEAD, so a probe cannot be used to post.
  for (const Case& c : std::vector<Case>{{"get", "GET"}, {"post", "HEAD"}, {nullptr, "HEAD"}}) {
    Json action{{"operation", "httpProbe"}, {"url", server.url("/probe").toStdString()}, {"httpMethod", c.method}};
    bridge.run(action);
    const Json probe = bridge.result("httpProbe");
    ASSERT_EQ(probe.value("ok", false), true) << dumpCompact(probe);
    EXPECT_EQ(server.lastRequest().method, QByteArray::fromStdString(c.sent));
    EXPECT_EQ(probe["method"], c.sent);
    EXPECT_EQ(probe["statusCode"], 200);
    // The header was served as X-Probe; its name is reported in lower case while its value keeps
    // its spelling.
    EXPECT_EQ(probe["headers"]["x-probe"], "Yes");
    // A HEAD reply carries no body, so the count appears only for GET, where "hello" makes 5
    // bytes.
    EXPECT_EQ(probe.contains("bodyBytes"), c.sent == "GET");
    if (c.sent == "GET") EXPECT_EQ(probe["bodyBytes"], 5);
  }
  // The three addresses fail differently: one has no scheme, one has a scheme but no host, and one
  // is empty. All get the same error.
  for (const char* url : {"/just/a/path", "mailto:someone@example.test", ""}) {
    bridge.run({{"operation", "http"}, {"url", url}});
    EXPECT_EQ(bridge.result("http")["error"], kAbsoluteUrlRequired) << url;
  }
}

// The most memory this process has held at once, in bytes.
qint64 peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in units of 1024 bytes. It is a high-water mark that never falls, so
  // only the difference between two readings says anything about the work in between.
  return static_cast<qint64>(usage.ru_maxrss) * 1024;
}

// The body is large enough that holding it would stand out in the process's peak memory, which is
// measured before and after the probe.
TEST(PlatformSystemFacts, AProbedDownloadIsCountedWithoutBeingKept) {
  // 128 MB served in 1 MB pieces, as fast as the probe takes them.
  constexpr qint64 kBodyBytes = 128LL * 1024 * 1024;
  constexpr qint64 kPiece = 1024 * 1024;
  // The counter lives behind a shared pointer because the lambda captures by value; copies of the
  // lambda then go on counting in the same place.
  auto served = std::make_shared<qint64>(0);
  RawReply reply;
  // Announces the exact length in advance, so the body has to be that long for the transfer to be
  // complete.
  reply.steps = {{"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(kBodyBytes) + "\r\n\r\n"}};
  // Called for one piece after another: 128 calls of 1 MB bring the counter to the full size, and
  // the next one returns an empty array to end the body.
  reply.endless = [served] {
    if (*served >= kBodyBytes) return QByteArray();
    *served += kPiece;
    return QByteArray(kPiece, 'x');
  };
  RawHttpPeer peer(reply);
  const qint64 peakBefore = peakResidentBytes();

  BridgeStudio bridge;
  bridge.run({{"operation", "httpProbe"}, {"url", peer.url("/download").toStdString()}, {"httpMethod", "GET"}});
  const Json probe = bridge.result("httpProbe");
  ASSERT_EQ(probe.value("ok", false), true) << dumpCompact(probe);
  EXPECT_EQ(probe["bodyBytes"], kBodyBytes);
  // Keeping the body would raise the peak by about 128 MB. Half of that leaves room for the
  // buffers of the probe and of the peer, which runs in this same process.
  EXPECT_LT(peakResidentBytes() - peakBefore, kBodyBytes / 2);
}

// Compares the reported URI with the one that reached the handler, so the envelope cannot claim
// something other than what was opened.
TEST(PlatformLaunchers, EachLauncherHandsItsUriToTheSystem) {
  struct Case {
    const char* what;
    Json action;
    std::string uri;
  };
  // The schemes are encoded differently. Mail fields use form encoding, with a plus for a space
  // and %40 for the at sign, while the recipients stay as they are; message bodies and phone
  // numbers use %20. A message body follows "&" even when no recipient precedes it.
  const std::vector<Case> cases{
      {"a mail with only recipients", {{"operation", "email"}, {"to", " a@x.test , ,b@y.test "}}, "mailto:a@x.test,b@y.test"},
      {"a subject of two words",
       {{"operation", "composeEmail"}, {"to", Json::array({"a@x.test"})}, {"subject", "Hello world"}, {"cc", "c@z.test"}},
       "mailto:a@x.test?subject=Hello+world&cc=c%40z.test"},
      {"a body in form encoding", {{"operation", "mail.compose"}, {"body", "50% off & more"}},
       "mailto:?body=50%25+off+%26+more"},
      {"a message to two numbers", {{"operation", "sms"}, {"to", "+15550100, +15550101"}}, "sms:+15550100,+15550101"},
      {"a message body without recipients", {{"operation", "sms.compose"}, {"body", "hi there"}}, "sms:&body=hi%20there"},
      {"a number from `to`", {{"operation", "tel"}, {"to", "+1 555 0100"}}, "tel:+1%20555%200100"},
  };
  for (const Case& c : cases) {
    // A new studio for each case keeps the handler's list at exactly one URI.
    BridgeStudio bridge;
    bridge.run(c.action);
    const Json envelope = bridge.result(c.action["operation"]);
    ASSERT_EQ(envelope.value("ok", false), true) << c.what << ": " << dumpCompact(envelope);
    EXPECT_EQ(keysOf(envelope), (Keys{"ok", "operation", "uri", "launched", "note", "updatedAt"})) << c.what;
    EXPECT_EQ(envelope["uri"], c.uri) << c.what;
    ASSERT_EQ(bridge.uris->opened.size(), 1u) << c.what;
    EXPECT_EQ(bridge.uris->opened[0].toStdString(), c.uri) << c.what;
  }

  BridgeStudio bridge;
  // Makes the handler decline. That is still an ordinary answer with `launched` false, and its
  // fields include no error.
  bridge.uris->answer = false;
  // The outer blanks and the space inside the path do not make the address invalid.
  bridge.run({{"operation", "launchUrl"}, {"url", " https://example.test/a b "}});
  EXPECT_EQ(keysOf(bridge.result("launchUrl")), (Keys{"ok", "operation", "url", "launched", "updatedAt"}));
  EXPECT_EQ(bridge.result("launchUrl")["launched"], false);
  bridge.run({{"operation", "openUri"}, {"url", "/just/a/path"}});
  EXPECT_EQ(bridge.result("openUri")["error"], kUriWithSchemeRequired);
  // A number made only of blanks counts as none.
  bridge.run({{"operation", "phoneDial"}, {"number", "  "}});
  EXPECT_EQ(bridge.result("phoneDial")["error"], kNumberRequired);
}

// A small script stands in for the desktop's opener, so both the argument it receives and the use
// of its exit status can be observed.
TEST(PlatformLaunchers, TheSystemOpenerProgramAnswersWhetherItOpenedTheUri) {
  QTemporaryDir dir;
  const QString log = dir.filePath("opened");
  const QString opener = dir.filePath("opener");
  // The script appends its first argument to the log and ends with a comparison, whose result
  // becomes the exit status: 0 for most URIs and 1 for "bad:x".
  writeBytes(opener, ("#!/bin/sh\necho \"$1\" >> '" + log + "'\n[ \"$1\" != \"bad:x\" ]\n").toUtf8());
  // The file needs the execute permission, which writing it does not give.
  QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  ProgramUriOpener uris(opener);
  EXPECT_TRUE(waitForTask(uris.openWithSystem(QUrl("https://example.test/?q=a b"))));
  // A non-zero exit is an answer of false and not an exception.
  EXPECT_FALSE(waitForTask(uris.openWithSystem(QUrl("bad:x"))));
  QFile written(log);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // Both URIs are in the log, so the refused one did reach the program. The space in the first
  // arrived as %20.
  EXPECT_EQ(written.readAll(), "https://example.test/?q=a%20b\nbad:x\n");
  ProgramUriOpener missing(dir.filePath("no-such-opener"));
  // A program that cannot be started throws, which keeps "could not ask" apart from "was refused".
  EXPECT_THROW(waitForTask(missing.openWithSystem(QUrl("https://example.test/"))), AppException);
}

// Uses real programs to check the argument list, the separate output streams, the output limit and
// the time limit.
TEST(PlatformProcessRun, ProcessesRunDirectlyWithTheirOutputAndTheirOwnLimit) {
  BridgeStudio bridge;
  bridge.run({{"operation", "process.run"}, {"executable", " /bin/sh "},
              {"arguments", Json::array({"-c", "printf out; printf err >&2; exit 3", nullptr})}});
  const Json run = bridge.result("process.run");
  EXPECT_EQ(keysOf(run), (Keys{"ok", "operation", "executable", "arguments", "exitCode", "stdout", "stderr", "updatedAt"}));
  EXPECT_EQ(run["executable"], "/bin/sh");
  // The null argument is passed as an empty text, not dropped, so the arguments after such an
  // entry would keep their positions.
  EXPECT_EQ(run["arguments"], Json::array({"-c", "printf out; printf err >&2; exit 3", ""}));
  EXPECT_EQ(run["exitCode"], 3);
  EXPECT_EQ(run["stdout"], "out");
  EXPECT_EQ(run["stderr"], "err");

  // A single text is no argument list; no shell sees the arguments.
  bridge.run({{"operation", "processRun"}, {"executable", "/bin/echo"}, {"arguments", "-l"}});
  EXPECT_EQ(bridge.result("processRun")["arguments"], Json::array());
  // With "-l" ignored, echo runs without arguments and prints just a newline.
  EXPECT_EQ(bridge.result("processRun")["stdout"], "\n");
  // A shell would expand the variable and the star and end the command at the semicolon; here echo
  // prints them literally.
  bridge.run({{"operation", "processRun"}, {"executable", "/bin/echo"}, {"arguments", Json::array({"$HOME;", "*"})}});
  EXPECT_EQ(bridge.result("processRun")["stdout"], "$HOME; *\n");

  // A program that writes more than is kept: the first 5 MB of its output, and its end is waited for.
  bridge.run({{"operation", "processRun"}, {"executable", "/bin/sh"},
              {"arguments", Json::array({"-c", "head -c 12000000 /dev/zero | tr '\\0' a; printf done >&2; exit 4"})},
              {"timeoutSeconds", 30}});
  // The program writes 12,000,000 letters, more than is kept. Its output has to be read to the end
  // all the same, or the pipe would fill up and the program would never get to "done" and its
  // exit.
  const Json flood = bridge.result("processRun");
  // Here `ok` means that the program ran to its end, not that it succeeded, since it exits with 4.
  // The failure message is cut to 300 characters because the envelope holds megabytes.
  ASSERT_EQ(flood.value("ok", false), true) << dumpCompact(flood).substr(0, 300);
  const std::string kept = flood["stdout"].get<std::string>();
  EXPECT_EQ(kept.size(), static_cast<size_t>(kProcessOutputKeptBytes));
  EXPECT_EQ(kept.find_first_not_of('a'), std::string::npos);
  EXPECT_EQ(flood["stderr"], "done");
  EXPECT_EQ(flood["exitCode"], 4);

  // A limit below one second waits one second, and the process is stopped.
  bridge.run({{"operation", "processRun"}, {"executable", "/bin/sh"}, {"arguments", Json::array({"-c", "sleep 5"})},
              {"timeoutSeconds", 0}});
  // The error names the one second that was really waited, not the 0 that was asked for.
  EXPECT_EQ(bridge.result("processRun")["error"], processTimedOutText(1));

  bridge.run({{"operation", "processRun"}, {"executable", ""}});
  EXPECT_EQ(bridge.result("processRun")["error"], kExecutableRequired);
  bridge.run({{"operation", "processRun"}, {"executable", "/no/such/program"}});
  // The default is true, so an envelope without an `ok` field fails the check as well.
  EXPECT_EQ(bridge.result("processRun").value("ok", true), false);
  // Asks only for some text, as the wording of a failed start is not fixed here.
  EXPECT_FALSE(bridge.result("processRun").value("error", "").empty());
}

TEST(PlatformFiles, ReadingKeepsToTheSizeLimitAndTextMustBeUtf8) {
  QTemporaryDir dir;
  writeBytes(dir.filePath("one"), "a");
  writeBytes(dir.filePath("two"), "ab");
  // A lone Latin-1 é: in UTF-8 the byte E9 opens a longer sequence, which the end of the file cuts
  // short.
  writeBytes(dir.filePath("latin1"), "caf\xe9");
  // The blank after \xff also ends the hex escape, which would otherwise take in the letter b.
  writeBytes(dir.filePath("broken"), "a\xff b");
  struct Case {
    const char* what;
    Json action;
    std::string error;  // empty: read
  };
  const auto at = [&dir](const char* name) { return dir.filePath(name).toStdString(); };
  // A limit of 0 is raised to 1, so one byte is read and two are refused with the 1 in the
  // message. The limit is inclusive, as two bytes pass with "2", and a value above 5 MiB is
  // accepted rather than refused.
  const std::vector<Case> cases{
      {"a limit of 0 reads one byte", {{"path", at("one")}, {"maxBytes", 0}}, ""},
      {"and refuses two, naming the limit 1", {{"path", at("two")}, {"maxBytes", 0}}, fileTooLargeText(1)},
      {"a limit given as text", {{"path", at("two")}, {"maxBytes", "2"}}, ""},
      {"a huge limit is cut to 5 MiB", {{"path", at("two")}, {"maxBytes", 10000000}}, ""},
      {"a directory is no file", {{"path", dir.path().toStdString()}}, kFileNotFound},
      {"a missing file", {{"path", at("none")}}, kFileNotFound},
      {"no path", {{"path", "  "}}, kPathRequired},
      {"text that is not UTF-8", {{"path", at("latin1")}}, kFileNotUtf8},
      {"a byte that is never UTF-8", {{"path", at("broken")}}, kFileNotUtf8},
  };
  for (const Case& c : cases) {
    if (c.error.empty()) {
      const Json fields = readTextFileFields(c.action);
      EXPECT_EQ(keysOf(fields), (Keys{"path", "size", "text"})) << c.what;
    } else {
      // Caught by hand because the sentence is compared too; if nothing is thrown, ADD_FAILURE
      // reports the case.
      try {
        readTextFileFields(c.action);
        ADD_FAILURE() << c.what;
      } catch (const AppException& error) {
        EXPECT_EQ(error.sentence(), c.error) << c.what;
      }
    }
  }
}

TEST(PlatformFiles, WritingCreatesTheFoldersAndInfoDescribesWhatIsThere) {
  QTemporaryDir dir;
  // Neither `new` nor `deeper` exists yet, so the write has to create both before the file.
  const QString path = dir.filePath("new/deeper/notes.txt");
  const Json written = writeTextFileFields(Json{{"path", " " + path.toStdString() + " "}, {"text", "hé"}});
  // The count is in UTF-8 bytes: one for h and two for é make 3. The returned path has lost the
  // blanks around it.
  EXPECT_EQ(written, (Json{{"path", path.toStdString()}, {"bytes", 3}, {"written", true}}));
  EXPECT_EQ(readTextFileFields(Json{{"path", path.toStdString()}})["text"], "hé");

  const Json info = fileInfoFields(Json{{"path", dir.filePath("new").toStdString()}});
  EXPECT_EQ(keysOf(info), (Keys{"path", "type", "size", "modified", "accessed", "changed", "mode"}));
  EXPECT_EQ(info["type"], "directory");
  EXPECT_EQ(fileInfoFields(Json{{"path", path.toStdString()}})["type"], "file");
  // Asking about a missing path is an error and not a description with empty fields.
  EXPECT_THROW(fileInfoFields(Json{{"path", dir.filePath("none").toStdString()}}), AppException);
}

// The fake dialogs return a prepared choice and record what they were asked to show, so the
// request and the answer are both checked.
TEST(PlatformFiles, PickersReportTheChoiceOrTheCancel) {
  BridgeStudio bridge;
  QTemporaryDir dir;
  writeBytes(dir.filePath("report.final.csv"), "1,2");
  writeBytes(dir.filePath("README"), "r");
  bridge.dialogs->files = QStringList{dir.filePath("report.final.csv"), dir.filePath("README")};
  bridge.run({{"operation", "file.pick"}, {"allowedExtensions", ".csv, txt"}, {"allowMultiple", true}});
  // The leading dot and the blank after the comma are removed before the dialog sees the
  // extensions.
  EXPECT_EQ(bridge.dialogs->shown.back().extensions, (QStringList{"csv", "txt"}));
  EXPECT_TRUE(bridge.dialogs->shown.back().multiple);
  const Json picked = bridge.result("file.pick");
  EXPECT_EQ(picked["cancelled"], false);
  EXPECT_EQ(picked["files"][0], (Json{{"name", "report.final.csv"}, {"path", dir.filePath("report.final.csv").toStdString()},
                                      {"size", 3}, {"extension", "csv"}}));
  // The extension is the text after the last dot, so report.final.csv gives csv, and a name
  // without a dot is returned whole.
  EXPECT_EQ(picked["files"][1]["extension"], "README");

  // An empty optional stands for a cancelled dialog, unlike a list with no files in it.
  bridge.dialogs->files.reset();
  bridge.run({{"operation", "pickFile"}, {"allowedExtensions", ""}});
  EXPECT_TRUE(bridge.dialogs->shown.back().extensions.isEmpty());
  EXPECT_EQ(bridge.result("pickFile")["cancelled"], true);
  // A cancelled file choice still gives a list, so a caller can loop over it unchecked; a
  // cancelled directory choice gives a null path instead.
  EXPECT_EQ(bridge.result("pickFile")["files"], Json::array());
  bridge.run({{"operation", "pickDirectory"}});
  EXPECT_EQ(bridge.result("pickDirectory")["cancelled"], true);
  EXPECT_TRUE(bridge.result("pickDirectory")["path"].is_null());
}

TEST(PlatformPreferences, ValuesKeepTheirKindAndKeysListThePluginsOwn) {
  BridgeStudio bridge;
  struct Case {
    Json value;
    std::string valueType;
  };
  // The position of a row becomes its key, so the reads below depend on this order: plugin.pref1
  // holds 3 and plugin.pref3 the list.
  const std::vector<Case> cases{{true, "bool"}, {3, "int"}, {2.5, "double"}, {Json::array({1, nullptr}), "List"},
                                {Json{{"a", 1}}, "Map"}, {"text", "String"}, {nullptr, "Null"}};
  int index = 0;
  for (const Case& c : cases) {
    const std::string key = "plugin.pref" + std::to_string(index++);
    bridge.run({{"operation", "preferences.write"}, {"key", key}, {"value", c.value}});
    EXPECT_EQ(bridge.result("preferences.write")["valueType"], c.valueType) << key;
    EXPECT_EQ(bridge.result("preferences.write")["written"], true) << key;
  }
  bridge.run({{"operation", "preferencesRead"}, {"key", "plugin.pref3"}});
  // A list is kept as a list of texts, so the number 1 comes back as "1" and the null as an empty
  // text.
  EXPECT_EQ(bridge.result("preferencesRead")["value"], Json::array({"1", ""}));
  bridge.run({{"operation", "preferencesRead"}, {"key", "plugin.pref1"}});
  // Compares the text form, so the check does not depend on whether the value comes back as a
  // number or as text.
  EXPECT_EQ(textForm(bridge.result("preferencesRead")["value"]), "3");
  bridge.run({{"operation", "preferencesRead"}, {"key", "never.written"}});
  // A key that was never written is not an error; `exists` tells it apart from a stored value.
  EXPECT_EQ(bridge.result("preferencesRead")["exists"], false);
  EXPECT_TRUE(bridge.result("preferencesRead")["value"].is_null());

  // Saving puts the application's entries into the store first; otherwise the list below would
  // hold only plugin keys for want of anything else.
  waitForTask(saveNow(bridge.studio.store));  // the application's own keys are in the same store
  bridge.run({{"operation", "preferencesKeys"}});
  const std::vector<std::string> keys = bridge.result("preferencesKeys")["keys"].get<std::vector<std::string>>();
  // All seven keys are listed, including plugin.pref6, whose value was null: writing a null does
  // not remove the key.
  EXPECT_EQ(keys, (Keys{"plugin.pref0", "plugin.pref1", "plugin.pref2", "plugin.pref3", "plugin.pref4", "plugin.pref5",
                        "plugin.pref6"}))
      << "the plugin's own keys as it named them, sorted, and nothing of the application's";
  EXPECT_EQ(bridge.result("preferencesKeys")["count"], 7);

  bridge.run({{"operation", "preferencesDelete"}, {"key", "plugin.pref0"}});
  bridge.run({{"operation", "preferencesRead"}, {"key", "plugin.pref0"}});
  EXPECT_EQ(bridge.result("preferencesRead")["exists"], false);
  bridge.run({{"operation", "preferencesRead"}, {"key", " "}});
  EXPECT_EQ(bridge.result("preferencesRead")["error"], kKeyRequired);
}

TEST(PlatformClipboard, TextGoesToTheSystemClipboardAndComesBack) {
  BridgeStudio bridge;
  bridge.run({{"operation", "clipboard.set"}, {"text", " héllo "}});
  // Counts characters, blanks included: the seven here would be eight bytes in UTF-8, because é
  // takes two.
  EXPECT_EQ(bridge.result("clipboard.set")["textLength"], 7);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(" héllo "));
  bridge.run({{"operation", "clipboardRead"}});
  EXPECT_EQ(bridge.result("clipboardRead")["text"], " héllo ");
  EXPECT_EQ(bridge.result("clipboardRead")["hasText"], true);

  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  // Replaces the text with an image, so the clipboard is not empty but has no text to offer; the
  // read answers with an empty text and `hasText` false.
  QGuiApplication::clipboard()->setImage(image);
  bridge.run({{"operation", "clipboardRead"}});
  EXPECT_EQ(bridge.result("clipboardRead")["text"], "");
  EXPECT_EQ(bridge.result("clipboardRead")["hasText"], false);
}

}  // namespace
