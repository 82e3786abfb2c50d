// The workflow recorder's state and steps, bind writes, recording files and replay.
#include "commands/recorded_workflow_outputs.h"
#include "commands/workflow_recorder.h"
#include "core/clock.h"
#include "core/error.h"
#include "renderer/bind_paths.h"
#include "renderer/target_registry.h"
#include "renderer/ui_state_snapshot.h"
#include "support/fake_clock.h"
#include "workflow_recorder_fixture.h"
#include "workspace/app_state.h"
#include "workspace/records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace korvane {
namespace {

using test::RecorderFixture;

// Takes the recorder from captured steps to replayed actions. Interactions and bind writes become
// steps in one plugin data entry; a stop or a save adds a driver scenario, a load fills the same
// entry from a file, and a replay turns the steps into actions for the fixture's runner. Tests
// queue the answers of the picker and dialogs before they start a task, then read the entry, the
// notices and the noted actions. Comparing the entry before and after shows that a refused save or
// load changed nothing. This helper lists one key of every step, with "-" where it is absent.
std::vector<std::string> column(const Json& steps, const char* key) {
  std::vector<std::string> out;
  for (const Json& step : steps) out.push_back(step.contains(key) ? textForm(step[key]) : "-");
  return out;
}

// A failed assertion leaves this helper but not the calling test. The file is closed when the
// helper returns, so its bytes are written before the recorder reads it.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A file that cannot be opened gives null, which the caller's check for an object then reports
// together with the path; malformed JSON throws instead.
Json readJsonFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Json();
  return Json::parse(file.readAll().toStdString());
}

// ---- state and steps ----

TEST_F(RecorderFixture, ConsecutiveValueStepsOnOneTargetCoalesce) {
  struct Step {
    const char* kind;
    const char* target;  // "" for none
    const char* value;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> kinds;
    std::vector<std::string> values;
  };
  // Two steps merge if they are neighbours of the same value-setting kind on the same target, and
  // the later value stays: "a" then "ab" leaves one step with "ab". A different kind or a target
  // in between keeps them apart.
  const std::vector<Case> cases = {
      {"two setValue on urlInput keep the second",
       {{"setValue", "urlInput", "a"}, {"setValue", "urlInput", "ab"}},
       {"setValue"},
       {"ab"}},
      {"setValue then setText stay apart",
       {{"setValue", "urlInput", "a"}, {"setText", "urlInput", "b"}},
       {"setValue", "setText"},
       {"a", "b"}},
      {"another target in between keeps all",
       {{"setValue", "urlInput", "a"}, {"setValue", "other", "x"}, {"setValue", "urlInput", "b"}},
       {"setValue", "setValue", "setValue"},
       {"a", "x", "b"}},
      {"two absent targets count as equal", {{"setText", "", "a"}, {"setText", "", "b"}}, {"setText"}, {"b"}},
      {"clicks never coalesce", {{"click", "b", "1"}, {"click", "b", "2"}}, {"click", "click"}, {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting discards the steps of the previous row, so the rows can share one recorder.
    recorder->startRecording();
    for (const Step& s : c.steps) {
      Json values{{"value", s.value}};
      // An empty target leaves the key out altogether, which is how the row with two absent
      // targets gets steps without one.
      if (*s.target) values["targetId"] = s.target;
      recorder->recordInteraction(s.kind, values);
    }
    const Json steps = recorder->recordedSteps();
    EXPECT_EQ(column(steps, "kind"), c.kinds);
    EXPECT_EQ(column(steps, "value"), c.values);
  }
}

TEST_F(RecorderFixture, The251stStepDropsTheFirst) {
  recorder->startRecording();
  // Clicks valued 1 to 251 do not merge, so they exceed the limit of 250 by one. The oldest goes,
  // and the values left run from 2 to 251.
  recordClicks(251);
  const Json steps = recorder->recordedSteps();
  ASSERT_EQ(steps.size(), 250u);
  EXPECT_EQ(steps.front()["value"], "2");
  EXPECT_EQ(steps.back()["value"], "251");
}

TEST_F(RecorderFixture, OnlyTheBooleanTrueRecords) {
  // The text "true" is not the boolean, so the recorder counts as stopped and the click that
  // follows leaves no step.
  recorder->setRecorderState(Json{{"recording", "true"}, {"steps", Json::array()}});
  EXPECT_FALSE(recorder->isRecording());
  recordClicks(1);
  EXPECT_TRUE(recorder->recordedSteps().empty());
  // An entry of the wrong type reads as an empty object, so callers can look up keys in the state
  // without checking its type first.
  store.pluginData[kRecorderEntry] = Json::array();
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(recorder->recorderState(), Json::object());
}

TEST_F(RecorderFixture, StepKeysFollowTheirOrderAndResolveTheTarget) {
  recorder->startRecording();
  // No targetId is given, so the id comes from the node. The command is trimmed, and the null
  // payload leaves no key in the step.
  recorder->recordInteraction("click", Json{{"node", {{"type", "button"}, {"id", "sendButton"}, {"label", "Send"}}},
                                            {"command", " core.request.send "},
                                            {"payload", nullptr}});
  recorder->recordInteraction("setValue", Json::object());
  // Without a source, type, label and bind come from the live record of the target.
  TargetRegistry::instance().put("urlInput", Json{{"type", "input"}, {"label", "URL"}, {"bind", "activeRequest.url"}});
  // The padded id is trimmed before the live record is looked up. The empty list given as value is
  // kept as a key, unlike the null payload of the first step.
  recorder->recordInteraction("append", Json{{"targetId", " urlInput "},
                                             {"property", "p"},
                                             {"value", Json::array()},
                                             {"props", {{"a", 1}}},
                                             {"node", {{"type", "text"}}},
                                             {"payload", 1}});
  const Json steps = recorder->recordedSteps();
  ASSERT_EQ(steps.size(), 3u);
  std::vector<std::string> keys;
  // Iteration follows the order in which the keys were put in, so the comparison checks the order
  // of the keys as well as their presence.
  for (auto it = steps[0].begin(); it != steps[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "at", "targetId", "selector", "type", "label", "command"}));
  EXPECT_EQ(steps[0]["targetId"], "sendButton");
  EXPECT_EQ(steps[0]["selector"], "#sendButton");
  EXPECT_EQ(steps[0]["command"], "core.request.send");
  keys.clear();
  for (auto it = steps[1].begin(); it != steps[1].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "at"}));
  keys.clear();
  for (auto it = steps[2].begin(); it != steps[2].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "at", "targetId", "selector", "type", "label", "bind", "property",
                                            "value", "props", "node", "payload"}));
  EXPECT_EQ(steps[2]["targetId"], "urlInput");
  EXPECT_EQ(steps[2]["label"], "URL");
  EXPECT_EQ(steps[2]["bind"], "activeRequest.url");
}

TEST_F(RecorderFixture, StartDiscardsAndClearRemovesTheEntry) {
  // The loaded recording brings both a step and a driver scenario. Starting must drop both, or the
  // scenario of an earlier recording would stay beside the new steps.
  recorder->applyLoadedRecording(Json{{"steps", Json::array({Json{{"kind", "click"}, {"targetId", "x"}}})}});
  EXPECT_EQ(recorder->recordedSteps().size(), 1u);
  recorder->startRecording();
  EXPECT_TRUE(recorder->recordedSteps().empty());
  EXPECT_FALSE(entry().contains("driverScenario"));
  EXPECT_TRUE(recorder->isRecording());
  recorder->clearRecording();
  // The key itself is gone, not merely emptied; the two checks below show that a missing entry
  // reads as stopped and without steps.
  EXPECT_FALSE(store.pluginData.contains(kRecorderEntry));
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_TRUE(recorder->recordedSteps().empty());
}

TEST_F(RecorderFixture, CapturesNotifyOnlyWhenAskedAndAfterAFrame) {
  recorder->startRecording();
  // Counted after the start, so that a notification from starting the recording is not mistaken
  // for one from a capture.
  const int before = notifications;
  recorder->recordInteraction("setValue", Json{{"targetId", "a"}, {"value", "1"}});
  // Gives a queued notification the chance to arrive; without this the comparison could pass
  // merely because it came too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(notifications, before);
  recorder->recordInteraction("click", Json{{"targetId", "b"}, {"notify", true}});
  // Still unchanged right after the call, because the notification is deferred. The next line runs
  // the event loop until it arrives, for at most five seconds.
  EXPECT_EQ(notifications, before);
  QTRY_COMPARE_WITH_TIMEOUT(notifications, before + 1, 5000);
}

TEST_F(RecorderFixture, ReplayMarkersSuspendCapture) {
  recorder->startRecording();
  // The two markers are tried one at a time, first the flag of the view and then the entry in the
  // plugin data, so each is shown to suspend capture by itself.
  view->state().replayInProgress = true;
  recordClicks(1);
  view->state().replayInProgress = false;
  store.pluginData[kReplayActiveEntry] = true;
  recordClicks(1);
  EXPECT_TRUE(recorder->recordedSteps().empty());
}

TEST_F(RecorderFixture, RecorderEntriesAreNeverSaved) {
  recorder->startRecording();
  store.pluginData[kReplayActiveEntry] = true;
  // Both entries are in the live store at this point, so their absence from the result comes from
  // the filter and not from an empty store.
  const Json saved = persistablePluginData(store);
  EXPECT_FALSE(saved.contains(kRecorderEntry));
  EXPECT_FALSE(saved.contains(kReplayActiveEntry));
}

// ---- bind writes ----

TEST_F(RecorderFixture, BindWriteWithoutABoundNodeRecordsItsFixedTarget) {
  recorder->startRecording();
  // No node is bound to either path here. The request body has a fixed target id, while a plugin
  // data path serves as its own target id.
  setBoundValue(view->state(), "activeRequest.body", "{\"a\":1}");
  setBoundValue(view->state(), "pluginData.demo.x", "7");
  const Json steps = recorder->recordedSteps();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]["targetId"], "bodyEditor");
  EXPECT_EQ(steps[0]["bind"], "activeRequest.body");
  EXPECT_EQ(steps[0]["value"], "{\"a\":1}");
  EXPECT_EQ(steps[1]["targetId"], "pluginData.demo.x");
}

TEST_F(RecorderFixture, BindWritePrefersTheLiveTargetBoundToThePath) {
  // The live record is bound to the same path as the write below, so its id is recorded as the
  // target and its type goes into the step.
  TargetRegistry::instance().put("myUrl", Json{{"type", "input"}, {"id", "myUrl"}, {"bind", "activeRequest.url"}});
  store.activeRequest = std::make_shared<RequestRecord>();
  recorder->startRecording();
  setBoundValue(view->state(), "activeRequest.url", "http://x");
  const Json steps = recorder->recordedSteps();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]["targetId"], "myUrl");
  EXPECT_EQ(steps[0]["type"], "input");
}

// The flush before each command writes every bound input again; an unchanged value is no step.
TEST_F(RecorderFixture, RewritingTheSameValueRecordsNothing) {
  store.activeRequest = std::make_shared<RequestRecord>();
  recorder->startRecording();
  setBoundValue(view->state(), "activeRequest.url", "http://a");
  // The click separates the two URL writes. They could not merge across it, so a single setValue
  // step at the end shows that the second write was dropped for being unchanged.
  recorder->recordInteraction("click", Json{{"targetId", "sendButton"}});
  setBoundValue(view->state(), "activeRequest.url", "http://a");
  // A new request record already has this method, so the write changes nothing and leaves no step.
  setBoundValue(view->state(), "activeRequest.method", "GET");
  EXPECT_EQ(column(recorder->recordedSteps(), "kind"), (std::vector<std::string>{"setValue", "click"}));
}

// ---- stop ----

TEST_F(RecorderFixture, StopStoresTheScenarioAndThePromptDialogShowsIt) {
  recorder->startRecording();
  recorder->recordInteraction("click", Json{{"targetId", "sendButton"}});
  test::waitForTask(recorder->stopRecordingWithPrompt());
  const Json state = entry();
  EXPECT_EQ(state["recording"], false);
  EXPECT_TRUE(state.contains("stoppedAt"));
  // The scenario holds the full core id, while the recorded step keeps the short "sendButton".
  EXPECT_EQ(state["driverScenario"]["steps"][0]["targetId"], "core.request.sendButton");
  ASSERT_EQ(dialogs->workflows.size(), 1u);
  EXPECT_TRUE(dialogs->workflows[0].hasSteps);
  EXPECT_EQ(dialogs->workflows[0].prompt, recordingToPrompt(recorder->recordedSteps()));
  // What the prompt carries of a secret input is masked.
  markSecretInput("recorderPromptSecret");
  recorder->startRecording();
  recorder->recordInteraction("setValue", Json{{"targetId", "recorderPromptSecret"}, {"value", "pa55word"}});
  test::waitForTask(recorder->stopRecordingWithPrompt());
  ASSERT_EQ(dialogs->workflows.size(), 2u);
  EXPECT_EQ(dialogs->workflows[1].prompt.find("pa55word"), std::string::npos);
  // Looking for the mask as well rules out that the secret is missing merely because its whole
  // step was left out of the prompt.
  EXPECT_NE(dialogs->workflows[1].prompt.find(kRedactedStepValue), std::string::npos);
  // Nothing recorded: the entry holds only the three keys of a stop.
  recorder->clearRecording();
  // There is no entry after the clear, so the stop builds one from nothing. It adds its own three
  // keys and no "steps".
  recorder->stopRecording();
  const Json stopped = entry();
  std::vector<std::string> keys;
  for (auto it = stopped.begin(); it != stopped.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"recording", "stoppedAt", "driverScenario"}));
}

// ---- files ----

class RecorderFilesTest : public RecorderFixture {
 protected:
  // Each test gets its own directory, removed with its contents when the fixture is destroyed.
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.path() + "/" + name; }
};

TEST_F(RecorderFilesTest, FileNameComesFromTheNameAndTheUtcClock) {
  // 2025-03-04T09:20:30.123456Z
  test::FakeClock clock(1741080030123456);
  // The name holds local time and so depends on the time zone of the machine. The expected slug is
  // therefore computed here, while the stamp at the end of the file name is in UTC.
  const std::string name = "Recording " + isoLocal(now());
  std::string slug;
  // Every character outside a-z and 0-9 becomes a dash, and the loop after this one shrinks runs
  // of dashes to one.
  for (char c : QString::fromStdString(name).toLower().toStdString())
    slug += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '-';
  while (slug.find("--") != std::string::npos) slug.replace(slug.find("--"), 2, "-");
  EXPECT_EQ(recordingFileName(name), slug + "-20250304092030.json");
  // Nothing in this name survives the conversion, so the word "recording" takes its place and the
  // file name does not begin with a dash.
  EXPECT_EQ(recordingFileName(" !! "), "recording-20250304092030.json");
  // A name given as a literal makes the result independent of the time zone: "T" turns into "t",
  // and colons and the dot turn into dashes.
  EXPECT_EQ(recordingFileName("Recording 2025-03-04T10:20:30.123456"),
            "recording-2025-03-04t10-20-30-123456-20250304092030.json");
}

TEST_F(RecorderFilesTest, SaveWritesTheFileAndEndsTheRecording) {
  // With the clock held still, the name computed below matches the one the recorder computed
  // during the save.
  test::FakeClock clock(1741080030123456);
  store.activeRequest = std::make_shared<RequestRecord>();
  recorder->startRecording();
  recordClicks(2);
  // The third step carries a credential in a header; the search through the whole file further
  // down makes sure its text is nowhere in it.
  setBoundValue(view->state(), "activeRequest.headers.Authorization", "Bearer topsecret");
  QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
  // Neither of these two directories exists yet, so the save has to create the whole path before
  // it can write.
  directories->answers.push_back((dir.path() + "/nested/deeper").toStdString());
  test::waitForTask(recorder->saveRecordingToDirectory());

  const std::string written =
      (dir.path() + "/nested/deeper/").toStdString() + recordingFileName("Recording " + isoLocal(now()));
  const Json file = readJsonFile(QString::fromStdString(written));
  ASSERT_TRUE(file.is_object()) << written;
  std::vector<std::string> keys;
  for (auto it = file.begin(); it != file.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "recording"}));
  EXPECT_EQ(file["format"], "korvane.workflowRecording");
  EXPECT_EQ(file["version"], 1);
  // The id counts microseconds and the run id milliseconds, hence 1741080030123456 here and
  // 1741080030123 below.
  EXPECT_EQ(file["recording"]["id"], "recording-1741080030123456");
  EXPECT_EQ(file["recording"]["recording"], false);
  EXPECT_EQ(file["recording"]["steps"].size(), 3u);
  EXPECT_EQ(file["recording"]["driverScenario"]["runId"], "saved-recording-1741080030123");
  EXPECT_EQ(file.dump().find("topsecret"), std::string::npos);

  const Json state = entry();
  EXPECT_EQ(state["recording"], false);
  EXPECT_EQ(state["filePath"], written);
  EXPECT_TRUE(state.contains("savedToDirectoryAt"));
  // A save ends the recording in its own way: it notes when it saved and leaves out the time that
  // an ordinary stop stores.
  EXPECT_FALSE(state.contains("stoppedAt"));
  EXPECT_EQ(noticesOf(notices), (std::vector<std::string>{"Replay saved: " + written}));
}

TEST_F(RecorderFilesTest, SaveWithoutStepsOrDirectoryDoesNothing) {
  recorder->startRecording();
  test::waitForTask(recorder->saveRecordingToDirectory());  // no steps: the picker is not asked
  recordClicks(1);
  // An absent answer stands for a cancelled picker, and the spaces queued after it for a blank
  // path. Both leave the recording running and write nothing.
  directories->answers = {std::nullopt};
  test::waitForTask(recorder->saveRecordingToDirectory());
  directories->answers = {"  "};
  test::waitForTask(recorder->saveRecordingToDirectory());
  EXPECT_TRUE(recorder->isRecording());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(RecorderFilesTest, AFailedSaveSaysWhereAndWhyAndKeepsTheState) {
  // A regular file sits where a directory is needed, so creating anything below it fails whatever
  // the permissions are.
  writeFile(path("blocker"), "x");
  recorder->startRecording();
  recordClicks(1);
  const Json before = entry();
  QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
  directories->answers.push_back((dir.path() + "/blocker/sub").toStdString());
  test::waitForTask(recorder->saveRecordingToDirectory());
  EXPECT_EQ(entry(), before);
  const auto shown = noticesOf(notices);
  ASSERT_EQ(shown.size(), 1u);
  // A search from the end that may begin at position 0 alone is a test for a prefix: the notice
  // must start with its fixed text followed by the directory.
  EXPECT_EQ(shown[0].rfind(std::string(kReplaySaveFailedNotice) + (dir.path() + "/blocker/sub/").toStdString(), 0), 0u)
      << shown[0];
  EXPECT_NE(shown[0].find(kCannotCreateDirectory), std::string::npos);
}

// What the load would refuse is not saved: a recording larger than the file limit, or one holding a
// node nested deeper than recordings go. Nothing is written and the recording goes on.
TEST_F(RecorderFilesTest, ASaveTheLoadWouldRefuseIsNotWritten) {
  Json deepNode = Json::object();
  // Each pass adds two levels, an object and the list of its children, so the finished node is
  // well beyond the limit.
  for (size_t i = 0; i < kMaxRecordingNesting; ++i)
    deepNode = Json{{"type", "column"}, {"children", Json::array({deepNode})}};
  struct Case {
    const char* name;
    const char* kind;
    Json values;
    const char* reason;
  };
  // In the first row the value alone is as long as the file limit, and the JSON around it takes
  // the file past it. The second row is small but too deep, so each row meets its own reason.
  const std::vector<Case> cases = {
      {"too large", "setValue",
       Json{{"targetId", "bodyEditor"}, {"value", std::string(static_cast<size_t>(kMaxRecordingFileBytes), 'b')}},
       kRecordingFileTooLarge},
      {"too deep", "append", Json{{"targetId", "root"}, {"node", deepNode}}, kRecordingNestsTooDeeply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->startRecording();
    recorder->recordInteraction(c.kind, c.values);
    // Taken after the step is recorded, so the comparison shows that the refused save left both
    // the steps and the recording flag as they were.
    const Json before = entry();
    QTemporaryDir out;
    QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
    directories->answers.push_back(out.path().toStdString());
    test::waitForTask(recorder->saveRecordingToDirectory());
    EXPECT_EQ(entry(), before);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
    const auto shown = noticesOf(notices);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind(std::string(kReplaySaveFailedNotice) + out.path().toStdString(), 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find(c.reason), std::string::npos) << shown[0];
  }
}

TEST_F(RecorderFilesTest, OnlyLowerCaseJsonFilesAreListedAndASingleOneLoadsWithoutAsking) {
  // The text "junk" in the list is not a step object and is dropped on loading, which is why one
  // step is counted below.
  writeFile(path("a.json"), R"({"format":"korvane.workflowRecording","version":1,
                                "recording":{"name":"A","steps":[{"kind":"click","targetId":"x"},"junk"]}})");
  writeFile(path("b.JSON"), R"({"steps":[]})");
  // A directory with a matching name must not be offered. With the upper-case file left out too, a
  // single candidate remains and no dialog appears.
  QDir().mkpath(path("c.json"));
  directories->answers.push_back(dir.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  EXPECT_TRUE(dialogs->fileChoices.empty());
  const Json state = entry();
  EXPECT_EQ(state["name"], "A");
  EXPECT_EQ(state["recording"], false);
  EXPECT_EQ(state["filePath"], path("a.json").toStdString());
  EXPECT_TRUE(state.contains("loadedFromDirectoryAt"));
  EXPECT_TRUE(state.contains("loadedAt"));
  EXPECT_EQ(state["steps"].size(), 1u);
  // The file has no scenario of its own, so the load builds one from the steps.
  EXPECT_EQ(state["driverScenario"]["steps"][0]["targetId"], "x");
}

TEST_F(RecorderFilesTest, SeveralFilesAreOfferedNewestFirst) {
  writeFile(path("old.json"), R"({"steps":[{"kind":"click","targetId":"old"}]})");
  writeFile(path("new.json"), R"({"steps":[{"kind":"click","targetId":"new"}]})");
  QFile old(path("old.json"));
  ASSERT_TRUE(old.open(QIODevice::ReadWrite));
  // Set back by an hour, because two files written one after the other could otherwise have the
  // same time and no definite order.
  old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
  old.close();
  // The older file is chosen although it is listed second, so the loaded step shows that the
  // choice counts and not the first place in the list.
  dialogs->chosenFile = path("old.json").toStdString();
  directories->answers.push_back(dir.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  ASSERT_EQ(dialogs->fileChoices.size(), 1u);
  ASSERT_EQ(dialogs->fileChoices[0].size(), 2u);
  EXPECT_EQ(dialogs->fileChoices[0][0].path, path("new.json").toStdString());
  EXPECT_EQ(recorder->recordedSteps()[0]["targetId"], "old");
  // A cancelled dialog changes nothing.
  dialogs->chosenFile.reset();
  directories->answers.push_back(dir.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  EXPECT_EQ(recorder->recordedSteps()[0]["targetId"], "old");
}

// A directory of thousands of recordings: every one is offered, newest first, and the chosen one loads.
TEST_F(RecorderFilesTest, ADirectoryOfThousandsOfFilesOffersThemAll) {
  // Starting a day back, 3000 files one second apart cover 50 minutes and all lie in the past.
  // Each has its own time, so r2999 comes first and r0 last.
  const QDateTime base = QDateTime::currentDateTime().addDays(-1);
  for (int i = 0; i < 3000; ++i) {
    QFile file(path(("r" + std::to_string(i) + ".json").c_str()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("{\"steps\":[{\"kind\":\"click\",\"targetId\":\"t" + std::to_string(i) + "\"}]}").c_str());
    // The bytes must reach the file before its time is set, since a buffered write at closing
    // would move the time to the present.
    file.flush();
    file.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime);
  }
  dialogs->chosenFile = path("r17.json").toStdString();
  directories->answers.push_back(dir.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  ASSERT_EQ(dialogs->fileChoices.size(), 1u);
  ASSERT_EQ(dialogs->fileChoices[0].size(), 3000u);
  EXPECT_EQ(dialogs->fileChoices[0].front().path, path("r2999.json").toStdString());
  EXPECT_EQ(dialogs->fileChoices[0].back().path, path("r0.json").toStdString());
  EXPECT_EQ(recorder->recordedSteps()[0]["targetId"], "t17");
}

// A FIFO named like a recording is not offered: opening it would wait for a writer for ever.
TEST_F(RecorderFilesTest, OnlyRegularFilesAreOffered) {
  // Its name passes the filter for recordings, so the type of the file is what must keep it out.
  ASSERT_EQ(::mkfifo(path("pipe.json").toLocal8Bit().constData(), 0600), 0);
  writeFile(path("a.json"), R"({"steps":[{"kind":"click","targetId":"a"}]})");
  directories->answers.push_back(dir.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  EXPECT_TRUE(dialogs->fileChoices.empty());
  EXPECT_EQ(recorder->recordedSteps()[0]["targetId"], "a");
  // Now the pipe is the one entry left. The load finds nothing to open and returns, and the
  // recording started next goes on.
  QFile::remove(path("a.json"));
  recorder->startRecording();
  directories->answers.push_back(dir.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  EXPECT_TRUE(recorder->isRecording());
}

TEST_F(RecorderFilesTest, AFileWithoutARecordingFailsLoudlyAndKeepsTheState) {
  // The recording in progress survives every refused file and keeps recording.
  struct Case {
    const char* name;
    QByteArray content;
    const char* reason;
  };
  // Crafted files: larger than the limit (unread), more steps than a recording holds, nested deeper
  // than recordings go, and bytes that are not UTF-8.
  QByteArray manySteps = "{\"steps\":[";
  // The first step has no comma in front of it, and the others do, which keeps the text valid
  // JSON. The count of steps is then the reason for the refusal, not the syntax.
  for (int i = 0; i < 100000; ++i) manySteps += i ? ",{\"kind\":\"click\",\"targetId\":\"b\"}" : "{\"kind\":\"click\"}";
  manySteps += "]}";
  // Opens and closes 10,000 lists inside one value. The text is well formed, so the nesting alone
  // makes the load refuse it.
  const QByteArray deep = "{\"steps\":[{\"kind\":\"setValue\",\"value\":" + QByteArray(10000, '[') +
                          QByteArray(10000, ']') + "}]}";
  const std::vector<Case> cases = {
      {"a list", "[{\"kind\":\"click\"}]", kNoRecordingObject},
      {"not JSON", "{nope", kNotValidJson},
      {"50 MB", QByteArray(), kRecordingFileTooLarge},
      {"100,000 steps", manySteps, kRecordingHasTooManySteps},
      {"10,000 levels", deep, kRecordingNestsTooDeeply},
      {"not UTF-8", "{\"steps\":[{\"kind\":\"click\",\"targetId\":\"\xff\xfe\xc3\"}]}", kNotValidJson},
  };
  // Started once before the loop, so the same two steps have to survive every refused file in
  // turn.
  recorder->startRecording();
  recordClicks(2);
  const Json before = entry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has a directory with a single file, which the recorder loads without asking for a
    // choice.
    QTemporaryDir only;
    const QString file = only.path() + "/r.json";
    writeFile(file, c.content);
    // Empty content marks the row for the size limit, as no other row leaves its content empty.
    if (c.content.isEmpty()) {  // a sparse file: its size without writing it
      QFile big(file);
      ASSERT_TRUE(big.resize(50LL * 1024 * 1024));
    }
    QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
    directories->answers.push_back(only.path().toStdString());
    test::waitForTask(recorder->loadRecordingFromDirectory());
    EXPECT_EQ(entry(), before);
    EXPECT_TRUE(recorder->isRecording());
    // Comparing the whole list checks that exactly one notice appears, made of the fixed text, the
    // path and the reason.
    EXPECT_EQ(noticesOf(notices),
              (std::vector<std::string>{std::string(kReplayLoadFailedNotice) + file.toStdString() + ": " + c.reason}));
  }
}

TEST_F(RecorderFilesTest, MissingDirectoryOrNoFileLoadsNothing) {
  recorder->startRecording();
  // First a directory that does not exist, then one without files. Neither ends the recording that
  // is in progress.
  directories->answers = {path("absent").toStdString()};
  test::waitForTask(recorder->loadRecordingFromDirectory());
  directories->answers = {dir.path().toStdString()};
  test::waitForTask(recorder->loadRecordingFromDirectory());
  EXPECT_TRUE(recorder->isRecording());
}

// ---- replay ----

TEST_F(RecorderFixture, ReplaySetsAndClearsItsMarkersAndPlaysTheStepsActions) {
  // The stored scenario names "other" while the steps name "sendButton", so the action that runs
  // tells which of the two was played. The readValue step yields no action.
  recorder->applyLoadedRecording(
      Json{{"steps", Json::array({Json{{"kind", "click"}, {"targetId", "sendButton"}},
                                  Json{{"kind", "readValue"}, {"targetId", "r"}}})},
           {"driverScenario", {{"steps", Json::array({Json{{"__action", "triggerTarget"}, {"targetId", "other"}}})}}}});
  // Replayed from memory (not a file): no preview.
  Json state = entry();
  state.erase("loadedAt");
  recorder->setRecorderState(state);
  std::vector<bool> seenMarkers;
  QPointer<StudioViewState> viewState(&view->state());
  // Notes the markers when the step starts: both the flag of the view and the entry in the store
  // have to be set by then.
  onAction = [this, viewState, &seenMarkers](const Json&) -> QCoro::Task<> {
    seenMarkers.push_back(viewState->replayInProgress && store.pluginData.value(kReplayActiveEntry, false));
    return []() -> QCoro::Task<> { co_return; }();
  };
  test::waitForTask(recorder->replayRecording());
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], (Json{{"__action", "triggerTarget"}, {"targetId", "core.request.sendButton"}}));
  EXPECT_EQ(seenMarkers, std::vector<bool>{true});
  EXPECT_FALSE(view->state().replayInProgress);
  EXPECT_FALSE(store.pluginData.contains(kReplayActiveEntry));
  EXPECT_EQ(entry()["driverScenario"]["steps"][0]["targetId"], "other");  // the stored one is kept
}

TEST_F(RecorderFixture, AReplayOfOnlyReadStepsStillSetsAndClearsTheMarkers) {
  recorder->startRecording();
  recorder->recordInteraction("readValue", Json{{"targetId", "r"}});
  std::vector<bool> markers;
  QObject listening;
  // The list of markers is declared before the listening object and so outlives it.
  store.addListener([this, &markers] { markers.push_back(store.pluginData.contains(kReplayActiveEntry)); }, &listening);
  test::waitForTask(recorder->replayRecording());
  EXPECT_TRUE(actions.empty());
  // Two notifications are expected: one with the marker in the store and one after it was removed,
  // even though no action runs in between.
  EXPECT_EQ(markers, (std::vector<bool>{true, false}));
  EXPECT_EQ(entry()["recording"], false);
}

TEST_F(RecorderFixture, AFailedReplayClearsTheMarkersAndPassesTheFailureOn) {
  recorder->startRecording();
  recordClicks(2);
  // The co_return after the throw makes the inner lambda a coroutine, so the failure is carried by
  // its task and comes out where the runner awaits it.
  onAction = [](const Json&) -> QCoro::Task<> {
    return []() -> QCoro::Task<> {
      throw AppException("boom");
      co_return;
    }();
  };
  EXPECT_THROW(test::waitForTask(recorder->replayRecording()), AppException);
  // The failure ends the replay at the first step; the second is not tried, yet both stay in the
  // recording.
  EXPECT_EQ(actions.size(), 1u);
  EXPECT_FALSE(view->state().replayInProgress);
  EXPECT_FALSE(store.pluginData.contains(kReplayActiveEntry));
  EXPECT_EQ(entry()["recording"], false);
  EXPECT_EQ(recorder->recordedSteps().size(), 2u);
}

// Two recorded sends replay as two: the next step waits until the queue and the send are idle.
TEST_F(RecorderFixture, EachReplayedStepWaitsUntilTheStudioIsIdle) {
  recorder->startRecording();
  recordClicks(3);
  auto pending = std::make_shared<int>(0);
  std::vector<int> pendingAtStart;
  onAction = [pending, &pendingAtStart](const Json&) -> QCoro::Task<> {
    pendingAtStart.push_back(*pending);
    *pending = 3;  // the step's command and send are still busy for three looks
    return []() -> QCoro::Task<> { co_return; }();
  };
  // Compares first and subtracts afterwards: 3, 2 and 1 answer busy, then 0 answers idle and
  // leaves -1.
  busy = [pending] { return (*pending)-- > 0; };
  test::waitForTask(recorder->replayRecording());
  // The first step finds 0 since nothing has been asked yet. The later ones find -1, which means
  // that the probe had answered idle before they began; a step that did not wait would find a
  // larger number.
  EXPECT_EQ(pendingAtStart, (std::vector<int>{0, -1, -1}));
  EXPECT_EQ(actions.size(), 3u);
}

TEST_F(RecorderFixture, AStepThatNeverSettlesEndsTheReplayAtItsDeadline) {
  recorder->startRecording();
  recordClicks(2);
  // Short enough for a test, yet many times the poll interval of one millisecond that the fixture
  // sets, so the probe is asked repeatedly before time runs out.
  recorder->platform().settleDeadline = std::chrono::milliseconds(30);
  busy = [] { return true; };
  try {
    test::waitForTask(recorder->replayRecording());
    ADD_FAILURE() << "the replay should have failed";
  } catch (const AppException& error) {
    EXPECT_EQ(error.sentence(), kReplayStepTimedOut);
  }
  // The first action did run; the replay gives up while waiting for it to settle, so the second
  // one does not start.
  EXPECT_EQ(actions.size(), 1u);
  EXPECT_FALSE(store.pluginData.contains(kReplayActiveEntry));
}

TEST_F(RecorderFixture, ASecondPlayWhileReplayingIsIgnored) {
  recorder->startRecording();
  recordClicks(1);
  auto gate = std::make_shared<SharedResult<>>();
  // The gate is handed over as a parameter, so the waiting coroutine owns a share of it for as
  // long as it is suspended.
  onAction = [gate](const Json&) -> QCoro::Task<> {
    return [](std::shared_ptr<SharedResult<>> g) -> QCoro::Task<> { co_await SharedResult<>::wait(g); }(gate);
  };
  QCoro::Task<> first = recorder->replayRecording();
  // The second play must come while the first is held inside its step, so wait until that step has
  // reached the runner.
  QTRY_COMPARE_WITH_TIMEOUT(actions.size(), size_t(1), 5000);
  test::waitForTask(recorder->replayRecording());  // returns at once
  EXPECT_EQ(actions.size(), 1u);
  // The ignored call must not clear the marker that belongs to the replay still in progress.
  EXPECT_TRUE(view->state().replayInProgress);
  gate->complete();
  test::waitForTask(std::move(first));
  EXPECT_FALSE(view->state().replayInProgress);
  EXPECT_FALSE(store.pluginData.contains(kReplayActiveEntry));
}

TEST_F(RecorderFixture, ALoadedRecordingIsPreviewedAndNeverInstallsPlugins) {
  // Five steps, of which two may run: the URL value and the send. The install command, the upload
  // button and the platform command are refused.
  const Json steps = Json::array({
      Json{{"kind", "setValue"}, {"targetId", "urlInput"}, {"value", "http://a"}},
      Json{{"kind", "command"}, {"command", "core.plugin.installFromSource"}, {"payload", {{"source", "x"}}}},
      Json{{"kind", "click"}, {"targetId", "uploadPluginButton"}},
      Json{{"kind", "command"}, {"command", "demo.platformRun"}},
      Json{{"kind", "click"}, {"targetId", "sendButton"}},
  });
  recorder->applyLoadedRecording(Json{{"steps", steps}});
  // Declining comes first, to show that the preview is asked before any action runs and before the
  // marker is set.
  dialogs->agree = false;
  test::waitForTask(recorder->replayRecording());
  ASSERT_EQ(dialogs->previews.size(), 1u);
  EXPECT_TRUE(actions.empty());
  EXPECT_FALSE(store.pluginData.contains(kReplayActiveEntry));
  // This refers into the list of previews, so it is read before the second replay, which may add
  // to that list.
  const ReplayPreview& preview = dialogs->previews[0];
  EXPECT_EQ(preview.actions, (QStringList{"ui.setValue urlInput = http://a", "Press core.request.sendButton"}));
  ASSERT_EQ(preview.skipped.size(), 3);
  EXPECT_TRUE(preview.skipped[0].startsWith("Run command core.plugin.installFromSource"));
  EXPECT_TRUE(preview.skipped[0].contains(kRefusedInReplay));

  dialogs->agree = true;
  test::waitForTask(recorder->replayRecording());
  // Agreeing lets the two allowed steps run; the three that were listed as skipped stay out even
  // then.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0]["__action"], "ui.setValue");
  EXPECT_EQ(actions[1]["targetId"], "core.request.sendButton");
}

// Steps whose fields have the wrong types convert, describe and replay without failing, and a file's
// own driverScenario (here hostile) is kept as data but never run: Play builds its actions afresh.
TEST_F(RecorderFilesTest, WrongTypesAndAHostileScenarioLoadAndReplayOnlyTheSteps) {
  // None of these may run. The last one names an ordinary target, so its absence is due to the
  // scenario being ignored and not to a refusal.
  const Json hostile = Json::array({Json{{"__action", "platform.run"}, {"operation", "process.run"}},
                                    Json{{"__action", "runCommand"}, {"command", "core.plugin.installFromSource"}},
                                    Json{{"__action", "triggerTarget"}, {"targetId", "x"}}});
  // Each row puts a value of the wrong type where another is usual. All six steps are kept on
  // loading, but the one with a null kind yields no action, which leaves five.
  const Json steps = Json::array({
      Json{{"kind", 5}, {"targetId", Json{{"a", 1}}}, {"property", Json::array({1})}, {"value", 2.5}},
      Json{{"kind", "setProps"}, {"targetId", "x"}, {"props", "not a map"}},
      Json{{"kind", "append"}, {"targetId", 7}, {"node", Json::array({1, 2})}},
      Json{{"kind", "command"}, {"command", Json{{"nested", true}}}, {"payload", "text"}},
      Json{{"kind", Json()}, {"label", Json::array()}},
      Json{{"kind", "setValue"}, {"targetId", "urlInput"}, {"bind", 3}, {"value", Json{{"k", "v"}}}},
  });
  const Json file{{"format", 2},
                  {"version", "x"},
                  {"recording",
                   Json{{"name", Json::array({"n"})}, {"steps", steps}, {"driverScenario", {{"steps", hostile}}}}}};
  writeFile(path("r.json"), QByteArray::fromStdString(file.dump()));
  directories->answers.push_back(dir.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  ASSERT_EQ(recorder->recordedSteps().size(), steps.size());
  // The scenario of the file is stored unchanged, so what the replay runs cannot be explained by a
  // cleaned copy.
  EXPECT_EQ(entry()["driverScenario"]["steps"], hostile);

  test::waitForTask(recorder->replayRecording());
  ASSERT_EQ(dialogs->previews.size(), 1u);
  std::vector<std::string> played;
  for (const Json& action : actions) played.push_back(textOf(action, "__action"));
  // Only the steps' own actions run; the command step's command reads as JSON text and is allowed.
  EXPECT_EQ(played, (std::vector<std::string>{"ui.setProps", "ui.setProps", "ui.append", "runCommand", "ui.setValue"}));
  // The list given as property is turned into the text "[1]" and used as the key, and the number
  // 2.5 becomes text as well.
  EXPECT_EQ(actions[0]["props"], (Json{{"[1]", "2.5"}}));
  EXPECT_EQ(actions[1]["props"], "not a map");
  EXPECT_EQ(actions[2]["targetId"], "7");
  EXPECT_FALSE(store.pluginData.contains(kReplayActiveEntry));

  // The prompt and a save of the loaded recording work on the same steps.
  test::waitForTask(recorder->stopRecordingWithPrompt());
  ASSERT_EQ(dialogs->workflows.size(), 1u);
  EXPECT_NE(dialogs->workflows[0].prompt.find("Recorded steps:"), std::string::npos);
  // A second, empty directory keeps the loaded file out of the count, so the one file found there
  // is the one just saved.
  QTemporaryDir out;
  directories->answers.push_back(out.path().toStdString());
  test::waitForTask(recorder->saveRecordingToDirectory());
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1);
}

// A click on a target whose own action is refused, and a node inserted with such a button, are
// refused like the refused actions themselves.
TEST_F(RecorderFixture, ALoadedRecordingCannotReachARefusedActionThroughATargetOrANode) {
  const Json processRun{{"__action", "platform.run"}, {"operation", "process.run"}};
  TargetRegistry& live = TargetRegistry::instance();
  // The click step looks harmless by itself. The refused action is in the live record of its
  // target, so the replay has to look that up before it decides.
  live.put("runScript", Json{{"targetId", "runScript"}, {"type", "button"}, {"action", processRun}});
  live.put("harmless", Json{{"targetId", "harmless"}, {"type", "button"}, {"command", "plugin.x"}});
  // Refusal reaches an action in two ways here, through the clicked target and inside the inserted
  // node, and the third step shows that an ordinary button still passes.
  const Json steps = Json::array({
      Json{{"kind", "click"}, {"targetId", "runScript"}},
      Json{{"kind", "append"}, {"targetId", "root"},
           {"node", Json{{"type", "button"}, {"id", "inserted"}, {"action", processRun}}}},
      Json{{"kind", "click"}, {"targetId", "harmless"}},
  });
  recorder->applyLoadedRecording(Json{{"steps", steps}});
  test::waitForTask(recorder->replayRecording());
  ASSERT_EQ(dialogs->previews.size(), 1u);
  EXPECT_EQ(dialogs->previews[0].actions, QStringList{"Press harmless"});
  EXPECT_EQ(dialogs->previews[0].skipped.size(), 2);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["targetId"], "harmless");
  // The registry is one object shared by the whole test program, so these records would otherwise
  // still be there for the tests that follow.
  TargetRegistry::instance().clear();
}

TEST_F(RecorderFixture, RefusedActionsOfARecordingMadeHereAreSkippedWithANotice) {
  recorder->startRecording();
  // These steps were captured here and not loaded, so no preview is shown; the refusal applies all
  // the same and is reported by a notice.
  recorder->recordInteraction("command", Json{{"command", "core.plugin.scanDirectory"}});
  recorder->recordInteraction("click", Json{{"targetId", "b"}});
  QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
  test::waitForTask(recorder->replayRecording());
  EXPECT_TRUE(dialogs->previews.empty());
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["targetId"], "b");
  const auto shown = noticesOf(notices);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(kReplaySkippedNotice, 0), 0u);
}

// A preview line shows a long value's start only: a loaded file may hold megabytes of text per step.
TEST(ReplayPreviewTest, LongValuesAreCutInTheLine) {
  // Exactly as long as the limit: with "rest" added the line is cut and ends in three dots, while
  // the text by itself is shown whole.
  const std::string start(kReplayPreviewValueLimit, 'v');
  EXPECT_EQ(describeReplayAction(Json{{"__action", "ui.setValue"}, {"targetId", "t"}, {"value", start + "rest"}}),
            "ui.setValue t = " + start + "...");
  EXPECT_EQ(describeReplayAction(Json{{"__action", "ui.setValue"}, {"targetId", "t"}, {"value", start}}),
            "ui.setValue t = " + start);
}

TEST(ReplayRefusalTest, RefusesPluginPlatformProcessAndSecureStorageWork) {
  struct Case {
    Json action;
    bool refused;
  };
  // An ordinary plugin command such as "demo.run" passes, while "tools.processRun" and
  // "vault.secureStorageRead" are refused for what their names contain. The last row has no
  // operation, so the kind of action is enough.
  const std::vector<Case> cases = {
      {{{"__action", "triggerTarget"}, {"targetId", "core.request.sendButton"}}, false},
      {{{"__action", "ui.setValue"}, {"targetId", "urlInput"}, {"value", "x"}}, false},
      {{{"__action", "runCommand"}, {"command", "demo.run"}}, false},
      {{{"__action", "runCommand"}, {"command", "core.plugin.refreshCritical"}}, true},
      {{{"__action", "runCommand"}, {"command", "myPlugin.deleteAll"}}, true},
      {{{"__action", "runCommand"}, {"command", "tools.processRun"}}, true},
      {{{"__action", "runCommand"}, {"command", "vault.secureStorageRead"}}, true},
      {{{"__action", "triggerTarget"}, {"targetId", "installedPluginToggle.demo"}}, true},
      {{{"__action", "platform.run"}}, true},
  };
  // This checks whether there is a refusal and not its wording; a failing row is identified by its
  // action.
  for (const Case& c : cases) EXPECT_EQ(replayRefusal(c.action).has_value(), c.refused) << c.action.dump();
}

}  // namespace
}  // namespace korvane
