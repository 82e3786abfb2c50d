/*
 * Drives the input diagnostics recorder and reads back what it leaves in its log file, its
 * in-memory history and the store's plugin data. Constructing a recorder already produces a start
 * event, so the expected counts are one higher than the events a test records. Events wait in a
 * pending list until an explicit flush, the delay timer or the destructor writes them. A
 * replaceable clock makes hold times exact.
 */
#include "workspace/input_diagnostics.h"

#include "core/clock.h"
#include "workspace/app_state.h"
#include "workspace/workspace_store.h"

#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::waitForTask;

class InputDiagnosticsTest : public ::testing::Test {
 protected:
  // The test clock outlives the fixture, so it has to be reset or later tests would run on a
  // frozen time.
  void TearDown() override { setClockForTesting({}); }
  // Time stands still at this value until the next call.
  void at(long long millis) {
    setClockForTesting([millis] { return TimePoint(std::chrono::milliseconds(millis)); });
  }
  // Parses the log as one JSON document per line, skipping the empty piece after the last newline.
  // A file that cannot be opened gives an empty list.
  std::vector<Json> fileLines(const InputDiagnostics& recorder) {
    QFile file(recorder.logFile());
    std::vector<Json> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) lines.push_back(Json::parse(line.toStdString()));
    return lines;
  }

  test::TempSupportDir support;
  WorkspaceStore store;
};

// A typed password once reached the file and the plugin data key by key.
TEST_F(InputDiagnosticsTest, KeysThatTypeTextAreRecordedWithoutTheirLabel) {
  InputDiagnostics recorder(store);
  struct Case {
    KeyDiagnostic key;
    Json logicalKey;
  };
  // The third field marks a key that types text, and its label is then written as null: "s" is
  // withheld, "Enter" is kept. An empty label also becomes null.
  const std::vector<Case> cases = {
      {{"key.down", "s", true, false}, nullptr},
      {{"key.repeat", "3", true, false}, nullptr},
      {{"key.up", " ", true, true}, nullptr},
      {{"key.down", "Enter", false, false}, "Enter"},
      {{"key", "", false, false}, nullptr},
  };
  for (const auto& c : cases) recorder.recordKeyEvent(c.key);
  waitForTask(recorder.flushDiagnostics());
  const auto lines = fileLines(recorder);
  ASSERT_EQ(lines.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Json& event = lines[i + 1];
    EXPECT_EQ(event["type"], cases[i].key.type);
    EXPECT_EQ(event["logicalKey"], cases[i].logicalKey) << i;
    EXPECT_TRUE(event["physicalKey"].is_null());
    EXPECT_EQ(event["synthesized"], cases[i].key.synthesized);
  }
  // Recent events are copied into the plugin data as well, so the label must be missing there too.
  const std::string data = dumpCompact(store.pluginData);
  EXPECT_EQ(data.find("\"s\""), std::string::npos);
}

TEST_F(InputDiagnosticsTest, DiagnosticsStayOutOfSavedDocuments) {
  InputDiagnostics recorder(store);
  store.pluginData["other"] = 1;
  // The flush puts the entry into the live store, so the checks below have something to filter
  // out.
  waitForTask(recorder.flushDiagnostics());
  ASSERT_TRUE(store.pluginData.contains(kInputDiagnosticsEntry));
  EXPECT_FALSE(exportAppState(store)["pluginData"].contains(kInputDiagnosticsEntry));
  EXPECT_FALSE(persistablePluginData(store).contains(kInputDiagnosticsEntry));
  EXPECT_TRUE(persistablePluginData(store).contains("other"));
}

TEST_F(InputDiagnosticsTest, PointerHoldTimesAndTheFlushEntry) {
  InputDiagnostics recorder(store);
  at(1000);
  // Coordinates are rounded to whole numbers: 10.4 gives 10 and 20.6 gives 21.
  recorder.recordPointerEvent({"pointer.down", 1, "mouse", 10.4, 20.6, 1});
  at(1250);
  recorder.recordPointerEvent({"pointer.up", 1, "mouse", 10, 20, 0});
  // Pointer 2 was never pressed, so there is no start to measure from and heldMs is left out
  // rather than set to 0.
  recorder.recordPointerEvent({"pointer.up", 2, "touch", 0, 0, 0});
  recorder.recordPointerEvent({"pointer.signal", 1, "mouse", 0, 0, 0});
  waitForTask(recorder.flushDiagnostics());
  const auto lines = fileLines(recorder);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1]["x"], 10);
  EXPECT_EQ(lines[1]["y"], 21);
  // Down at 1000, up at 1250.
  EXPECT_EQ(lines[2]["heldMs"], 250);
  EXPECT_FALSE(lines[3].contains("heldMs"));
  EXPECT_FALSE(lines[4].contains("heldMs"));
  const Json entry = store.pluginData[kInputDiagnosticsEntry];
  EXPECT_EQ(entry["enabled"], true);
  EXPECT_EQ(entry["path"], recorder.logFile().toStdString());
  EXPECT_EQ(entry["recentEvents"].size(), 5u);
}

TEST_F(InputDiagnosticsTest, SlowFramesOnlyAndABoundedHistory) {
  InputDiagnostics recorder(store);
  recorder.recordFrameTimings(100, 50, 40);
  recorder.recordFrameTimings(90, 85, 0);
  recorder.recordFrameTimings(120, 0, 0);
  // The start event and two of the three frames; the remaining one is not slow enough to be
  // recorded.
  EXPECT_EQ(recorder.recentEvents().size(), 3u);
  for (int i = 0; i < 302; ++i) recorder.recordDiagnosticEvent("n", {{"i", i}});
  ASSERT_EQ(recorder.recentEvents().size(), 300u);
  // 3 + 302 events exceed the limit of 300 by five. The three older ones and i = 0 and 1 drop out,
  // so the history starts at i = 2.
  EXPECT_EQ(recorder.recentEvents().front()["i"], 2);
}

TEST_F(InputDiagnosticsTest, EventsAreWrittenOnceAfterTheDelay) {
  InputDiagnostics recorder(store);
  recorder.recordDiagnosticEvent("late");
  waitForTask(recorder.flushDiagnostics());
  // The start event's timer is still pending: a later event joins it instead of restarting it.
  recorder.recordDiagnosticEvent("after");
  EXPECT_TRUE(recorder.flushPending());
  // No flush is called here; the wait runs the event loop so that the timer can fire.
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.pendingEvents().empty(); }, 5000));
  // Start, "late" and "after", each once: the timer did not write the flushed events again.
  EXPECT_EQ(fileLines(recorder).size(), 3u);
}

// The log sits beside the workspace: owner-only, also when an older run left it readable by others,
// and also for the last batch written as the recorder goes away.
TEST_F(InputDiagnosticsTest, TheLogIsReadableByItsOwnerOnly) {
  constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  const QString older = support.file("older.jsonl");
  {
    QFile file(older);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opens the file to group and others first, so a recorder that only sets permissions on files
    // it creates would fail below.
    file.setPermissions(file.permissions() | QFile::ReadGroup | QFile::ReadOther);
  }
  {
    InputDiagnostics fresh(store);
    waitForTask(fresh.flushDiagnostics());
    EXPECT_EQ(QFile(fresh.logFile()).permissions() & others, QFile::Permissions()) << fresh.logFile().toStdString();
    InputDiagnostics reopened(store, nullptr, older);
    waitForTask(reopened.flushDiagnostics());
  }
  EXPECT_EQ(QFile(older).permissions() & others, QFile::Permissions());
  const QString lastBatch = support.file("last-batch.jsonl");
  { InputDiagnostics recorder(store, nullptr, lastBatch); }
  // No flush was called on that recorder, so the file exists because its destructor wrote the
  // start event.
  ASSERT_TRUE(QFile::exists(lastBatch));
  EXPECT_EQ(QFile(lastBatch).permissions() & others, QFile::Permissions());
}

TEST_F(InputDiagnosticsTest, AFailedWriteIsLoggedAndRecordingGoesOn) {
  test::LogCapture log;
  // The parent directory does not exist, so the log cannot be opened for writing.
  InputDiagnostics recorder(store, nullptr, support.file("no-such-dir/diag.jsonl"));
  recorder.recordDiagnosticEvent("one");
  waitForTask(recorder.flushDiagnostics());
  EXPECT_TRUE(log.contains(kInputDiagnosticsFlushFailed));
  // The failed batch is dropped, not kept for another try, so the pending list cannot grow while
  // the log is out of reach.
  EXPECT_TRUE(recorder.pendingEvents().empty());
  recorder.recordDiagnosticEvent("two");
  // The history is independent of the file: start, "one" and "two" are all there.
  EXPECT_EQ(recorder.recentEvents().size(), 3u);
}

}  // namespace
}  // namespace korvane
