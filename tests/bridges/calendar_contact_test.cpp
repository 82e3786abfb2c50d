// iCalendar events and vCard contacts, compared byte for byte with fixture files, and where they are
// written: a private directory of this user, never a shared one under fixed names.
#include "bridge_fakes.h"

#include "core/clock.h"
#include "support/fake_clock.h"
#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// 2025-03-01T09:40:00Z.
constexpr std::int64_t kNow = 1740822000LL * 1000000;

// The file opens without the Text flag, so the CRLF line ends reach the comparison unchanged.
// EXPECT does not stop the test: a fixture that cannot be opened is reported by name and an empty
// string comes back, so the comparison that follows fails too.
std::string fixture(const char* name) {
  QFile file(QString(KORVANE_FIXTURES_DIR "/bridges/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll().toStdString();
}

// The runtime directory of one test: the files have fixed names, and test programs running side by
// side would otherwise write each other's files between a write and its check.
class PrivateRuntimeDir {
 public:
  // Members are built in the order they are declared: dir_ must stay above variable_, because its
  // path is read here. They go in reverse, so the directory is deleted last.
  PrivateRuntimeDir() : variable_("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit()) {}

 private:
  QTemporaryDir dir_;
  ScopedEnvironment variable_;
};

// Reads back what is on disk at the envelope's own path. Without a path the name is empty, the
// open fails and the whole envelope is printed with the failure.
std::string fileText(const Json& envelope) {
  QFile file(QString::fromStdString(envelope.value("path", "")));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << dumpCompact(envelope);
  return file.readAll().toStdString();
}

TEST(CalendarEvent, TheEventIsWrittenExactlyWithItsTextsEscaped) {
  PrivateRuntimeDir runtime;
  FakeClock clock(kNow);
  BridgeStudio bridge;
  bridge.run({{"operation", "calendar.ics"}, {"title", "Launch; review, final"}, {"start", "2025-03-01T09:30:00Z"},
              {"description", "Line one\r\nLine two \\ end"}, {"location", "Room 4"}, {"uid", "evt-1@example.test"}});
  const Json event = bridge.result("calendar.ics");
  ASSERT_EQ(event.value("ok", false), true) << dumpCompact(event);
  // The vectors compare in order, so this fixes the sequence of the envelope's keys as well as
  // their names.
  EXPECT_EQ(keysOf(event), (std::vector<std::string>{"ok", "operation", "title", "start", "end", "path", "content",
                                                     "opened", "updatedAt"}));
  EXPECT_EQ(event["content"], fixture("event_escaped.ics"));
  EXPECT_EQ(fileText(event), fixture("event_escaped.ics"));
  EXPECT_EQ(event["start"], "2025-03-01T09:30:00.000Z");
  // No end was given: it lands one hour after the start, 09:30 to 10:30. The clock stands at
  // 09:40, so neither time can have come from it.
  EXPECT_EQ(event["end"], "2025-03-01T10:30:00.000Z");
  // This operation only writes the file; openCalendarEvent, further down, is the one that reports
  // it as opened.
  EXPECT_EQ(event["opened"], false);
  EXPECT_TRUE(bridge.uris->opened.empty());
}

TEST(CalendarEvent, DefaultsTitlesAndDates) {
  PrivateRuntimeDir runtime;
  FakeClock clock(kNow);
  struct Case {
    const char* what;
    Json action;
    std::vector<std::string> lines;  // lines the content holds
    std::vector<std::string> absent;
  };
  // With the clock at 09:40 and no start, the event runs from 09:40 to 10:40. 15:00 at +05:30 is
  // 09:30 UTC. The absent "\\n" is a backslash and an n: line breaks in a title become one space
  // and are not escaped.
  const std::vector<Case> cases{
      {"no fields",
       {{"operation", "calendarEvent"}},
       {"UID:korvane-" + std::to_string(kNow) + "@korvane.local", "DTSTART:20250301T094000Z", "DTEND:20250301T104000Z",
        "SUMMARY:Korvane event"},
       {"DESCRIPTION:", "LOCATION:"}},
      {"a title over two lines", {{"operation", "calendarEvent"}, {"title", " Two\r\n\nlines "}}, {"SUMMARY:Two lines"}, {"\\n"}},
      {"a start that is no date starts now", {{"operation", "calendarEvent"}, {"start", "tomorrow"}}, {"DTSTART:20250301T094000Z"}, {}},
      {"an offset is UTC", {{"operation", "calendarEvent"}, {"start", "2025-03-01 15:00+05:30"}}, {"DTSTART:20250301T093000Z"}, {}},
      {"an end before the start stays", {{"operation", "calendarEvent"}, {"start", "2025-03-02T10:00Z"}, {"end", "2025-03-01T10:00Z"}},
       {"DTSTART:20250302T100000Z", "DTEND:20250301T100000Z"}, {}},
  };
  for (const Case& c : cases) {
    // The cases share one operation key, so each gets its own studio; a result left by an earlier
    // case could otherwise pass for the current one.
    BridgeStudio bridge;
    bridge.run(c.action);
    const std::string content = bridge.result("calendarEvent").value("content", "");
    // The added CRLF pins the end of the line, so "SUMMARY:Two lines" would not match a longer
    // title. The absent texts are searched without it, as parts of a line.
    for (const std::string& line : c.lines) EXPECT_NE(content.find(line + "\r\n"), std::string::npos) << c.what << ": " << content;
    for (const std::string& text : c.absent) EXPECT_EQ(content.find(text), std::string::npos) << c.what;
  }
  BridgeStudio bridge;
  bridge.run({{"operation", "calendarEvent"}});
  // Local times stay local in the envelope.
  EXPECT_EQ(bridge.result("calendarEvent")["start"], isoLocal(now()));
}

TEST(ContactCard, TheCardIsWrittenExactlyWithOnlyTheGivenProperties) {
  PrivateRuntimeDir runtime;
  BridgeStudio bridge;
  bridge.run({{"operation", "contactCard"}, {"phone", "+1 555 0100"}});
  EXPECT_EQ(bridge.result("contactCard")["content"], fixture("contact_phone_only.vcf"));
  // The same studio runs both operations. Results are kept under the operation's name, so the
  // envelope of the first card is still there to compare paths at the end.
  bridge.run({{"operation", "contact.open"}, {"name", "Ada Lovelace, Countess"}, {"organization", "Analytical; Engines"},
              {"email", "ada@example.test"}});
  const Json card = bridge.result("contact.open");
  EXPECT_EQ(card["content"], fixture("contact_escaped.vcf"));
  EXPECT_EQ(fileText(card), fixture("contact_escaped.vcf"));
  EXPECT_EQ(card["opened"], true);
  // One entry after two runs: contactCard opened nothing and contact.open opened its file once.
  ASSERT_EQ(bridge.uris->opened.size(), 1u);
  EXPECT_EQ(bridge.uris->opened[0], QUrl::fromLocalFile(QString::fromStdString(card["path"])).toString(QUrl::FullyEncoded));
  // The file of the first call now holds the second card.
  EXPECT_EQ(bridge.result("contactCard")["path"], card["path"]);
}

TEST(CalendarContactFiles, FilesGoToAPrivateDirectoryOfThisUser) {
  PrivateRuntimeDir runtime;
  BridgeStudio bridge;
  bridge.run({{"operation", "openCalendarEvent"}});
  const QFileInfo file(QString::fromStdString(bridge.result("openCalendarEvent").value("path", "")));
  ASSERT_TRUE(file.exists());
  EXPECT_EQ(file.fileName(), "korvane_event.ics");
  const QFileInfo directory(file.absolutePath());
  // Canonical paths are compared so that a symbolic link cannot make the shared temporary
  // directory look like a different one.
  EXPECT_NE(QDir(directory.absoluteFilePath()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
  // Only the read and write bits of group and others are kept by the mask: mode 0700 leaves
  // nothing and passes, 0750 leaves ReadGroup and fails.
  EXPECT_EQ(directory.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
  EXPECT_EQ(file.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
  EXPECT_EQ(bridge.result("openCalendarEvent")["opened"], true);
}

}  // namespace
