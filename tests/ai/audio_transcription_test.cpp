// The `openai.transcribeAudio` action against the fake OpenAI server: the multipart form (parsed as
// the server sees it), the result slot of each outcome, the failures that are raised instead, and the
// hand-over from a stopped microphone recording through the installed action families.
#include "ai/audio_transcription.h"

#include "ai/openai_key.h"
#include "ai/openai_responses_client.h"
#include "bridges/device_fakes.h"
#include "bridges/media_bridge.h"
#include "commands/fake_studio.h"
#include "commands/studio_action_wiring.h"
#include "renderer/studio_view.h"
#include "shell/subsystem_wiring.h"
#include "plugins/plugin_host.h"
#include "core/error.h"
#include "support/fake_openai_server.h"
#include "support/wait_task.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// The length is given because the fifth byte is zero, where a constructor without a length would
// stop. The zero and the 0xFF byte also reveal a text conversion on the way to the server.
const QByteArray kAudio("RIFF\x00\x01\x02\xff audio", 15);

// An empty secure store: the key comes from the plugin data copy.
class EmptySecureStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
  // Writing succeeds without storing, so a later read still finds nothing.
  QCoro::Task<> write(QString, QString) override { co_return; }
  QCoro::Task<> remove(QString) override { co_return; }
};

// The key store and the timings are set through global setters, so the constructor and destructor
// bracket each test. Tests that loop over cases build a new fixture per case, which gives them an
// empty slot and a request count starting at zero.
struct TranscriptionFixture {
  FakeStudio studio;
  FakeOpenAiServer server;

  TranscriptionFixture() {
    setOpenAiKeyStore(std::make_shared<EmptySecureStore>());
    // The blanks around the key are deliberate: the request must still carry "Bearer sk-voice".
    studio.store.pluginData["openAiApiKey"] = " sk-voice ";
  }
  ~TranscriptionFixture() {
    setOpenAiKeyStore(nullptr);
    // Returns to the default timings, because one test shortens the transcription limit and later
    // ones would otherwise time out early.
    setOpenAiTimingsForTesting({});
  }

  // Blocks until the action has finished, and lets its exception through, which failureOf relies
  // on.
  void run(Json action) { waitForTask(transcribeAudio(studio.view, nullptr, std::move(action))); }
  // Turns the outcome into one comparable text. An application failure gives its bare sentence and
  // other exceptions get the prefix "other: ", so an unexpected kind of exception cannot pass for
  // an expected sentence.
  std::string failureOf(Json action) {
    try {
      run(std::move(action));
    } catch (const AppException& error) {
      return error.sentence();
    } catch (const std::exception& error) {
      return std::string("other: ") + error.what();
    }
    // Reached when the action returned normally, even if it wrote a failure into the slot.
    return "no failure";
  }
  // Returns a copy as of the call, so tests fetch it again after each run.
  Json slot() const { return studio.store.readPluginDataMap(kTranscriptionPluginId); }
};

Json clip(Json extra = Json::object()) {
  // The blank and the line break around the base64 text check that surrounding whitespace does not
  // count as invalid audio.
  Json action{{"audioBase64", " " + kAudio.toBase64().toStdString() + "\n"}};
  // A case written with {} passes a null value here, not an empty object, and merging accepts
  // objects only.
  if (extra.is_object()) action.update(extra);
  return action;
}

TEST(AudioTranscription, SendsTheMultipartForm) {
  struct Case {
    const char* what;
    Json extra;
    std::vector<std::pair<std::string, std::string>> fields;  // name, body of the plain fields in order
    std::string filename;
  };
  // An absent mimeType and an empty one differ: the first still sends response_format, the second
  // leaves it out. In the last row the quote becomes %22 and the line break %0D%0A, so the name
  // can neither close its own parameter nor start a new header line, and the model field stays
  // whisper-1.
  const std::vector<Case> cases{
      {"defaults", {}, {{"model", "whisper-1"}, {"response_format", "json"}}, "instructions.webm"},
      {"an empty mimeType sends no response_format",
       {{"mimeType", ""}, {"filename", "clip.m4a"}}, {{"model", "whisper-1"}}, "clip.m4a"},
      {"a model of the plugin's", {{"model", "whisper-large"}, {"mimeType", "audio/mp4"}},
       {{"model", "whisper-large"}, {"response_format", "json"}}, "instructions.webm"},
      {"a file name cannot add fields of its own",
       {{"filename", "a\"; name=\"model\r\n\r\nx.webm"}}, {{"model", "whisper-1"}, {"response_format", "json"}},
       "a%22; name=%22model%0D%0A%0D%0Ax.webm"},
  };
  for (const Case& c : cases) {
    TranscriptionFixture fixture;
    fixture.server.enqueue({200, {}, R"({"text":"hello"})"});
    fixture.run(clip(c.extra));
    ASSERT_EQ(fixture.server.requestCount(), 1) << c.what;
    const ReceivedRequest& sent = fixture.server.requests().at(0);
    EXPECT_EQ(sent.method, "POST") << c.what;
    EXPECT_EQ(sent.target, "/v1/audio/transcriptions") << c.what;
    EXPECT_EQ(sent.header("Authorization"), "Bearer sk-voice") << c.what;
    const std::vector<FormPart> parts = FakeOpenAiServer::parseMultipart(sent);
    // One more than the plain fields, for the file part, which comes last. Stopping here on a
    // mismatch keeps the indexing below within range.
    ASSERT_EQ(parts.size(), c.fields.size() + 1) << c.what;
    for (size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(parts[i].name.toStdString(), c.fields[i].first) << c.what;
      EXPECT_EQ(parts[i].body.toStdString(), c.fields[i].second) << c.what;
      EXPECT_TRUE(parts[i].filename.isEmpty()) << c.what;
    }
    const FormPart& file = parts.back();
    EXPECT_EQ(file.name, "file") << c.what;
    EXPECT_EQ(file.filename.toStdString(), c.filename) << c.what;
    EXPECT_EQ(file.contentType, "application/octet-stream") << c.what;
    EXPECT_EQ(file.body, kAudio) << c.what;
  }
}

TEST(AudioTranscription, TranscriptsAppendAndKeepTheTypedInstructions) {
  TranscriptionFixture fixture;
  // Starts with an old error and a key of the plugin's own, to show that a successful transcript
  // merges into the slot instead of replacing it.
  fixture.studio.store.pluginData[kTranscriptionPluginId] = Json{{"transcriptionError", "earlier"}, {"mine", 1}};
  fixture.server.enqueue({200, {}, R"({"text":"  first part "})"});
  fixture.server.enqueue({200, {}, R"({"text":"second part"})"});
  fixture.server.enqueue({200, {}, R"({"text":"  "})"});

  fixture.run(clip());
  Json slot = fixture.slot();
  EXPECT_EQ(slot["voiceTranscript"], "first part");
  EXPECT_EQ(slot["typedInstructions"], "first part");
  EXPECT_EQ(slot["voiceStatus"], kAudioTranscribed);
  EXPECT_TRUE(slot.contains("lastTranscribedAt"));
  EXPECT_TRUE(slot.contains("updatedAt"));
  EXPECT_EQ(slot["transcriptionError"], "earlier") << "keys the outcome does not set stay";
  EXPECT_EQ(slot["mine"], 1);

  // The second transcript is added on a line of its own, "first part\nsecond part". The typed
  // instructions were filled by the first run and are no longer empty, so this run leaves them.
  fixture.run(clip());
  slot = fixture.slot();
  EXPECT_EQ(slot["voiceTranscript"], "first part\nsecond part");
  EXPECT_EQ(slot["typedInstructions"], "first part");

  // The reply of two blanks is trimmed to nothing, so only the status changes and no empty line is
  // added to the transcript.
  fixture.run(clip());
  slot = fixture.slot();
  EXPECT_EQ(slot["voiceTranscript"], "first part\nsecond part");
  EXPECT_EQ(slot["voiceStatus"], kAudioWithoutSpeech);
  EXPECT_GE(fixture.studio.calls.size(), 3u);
}

TEST(AudioTranscription, FailedRepliesAndAMissingKeyAreWrittenIntoTheSlot) {
  TranscriptionFixture fixture;
  // The reply goes two ways: its raw text is kept whole as transcriptionError, while the status
  // line is put together from the HTTP code, the message and the error code.
  const std::string body = R"({"error":{"message":"Incorrect API key provided.","code":"invalid_api_key"}})";
  fixture.server.enqueue({401, {}, QByteArray::fromStdString(body)});
  fixture.run(clip());
  Json slot = fixture.slot();
  EXPECT_EQ(slot["voiceStatus"],
            "OpenAI audio transcription failed: HTTP 401 | Incorrect API key provided. | code=invalid_api_key");
  EXPECT_EQ(slot["transcriptionError"], body);
  EXPECT_FALSE(slot.contains("voiceTranscript"));

  // The header invites a retry after a second. The count must be 2, one for the 401 and one for
  // this reply, as a retry would make it 3.
  fixture.server.enqueue({429, {{"Retry-After", "1"}}, "{}"});
  fixture.run(clip());
  EXPECT_EQ(fixture.server.requestCount(), 2) << "a rate limit is not retried here";
  EXPECT_NE(textOf(fixture.slot(), "voiceStatus").find(kOpenAiRateLimitAdvice), std::string::npos);

  // With the secure store empty, this was the remaining source of a key. The status then holds a
  // sentence for the user and transcriptionError a fixed code.
  fixture.studio.store.pluginData.erase("openAiApiKey");
  fixture.run(clip({{"pluginId", "voice-workflow-recorder"}}));
  slot = fixture.slot();
  EXPECT_EQ(slot["voiceStatus"], kTranscriptionNeedsKey);
  EXPECT_EQ(slot["transcriptionError"], kTranscriptionMissingKeyCode);
  EXPECT_EQ(fixture.server.requestCount(), 2) << "no request without a key";
}

TEST(AudioTranscription, RaisedFailuresWriteNothing) {
  struct Case {
    const char* what;
    Json action;
    std::vector<ScriptedReply> replies;
    std::string failure;  // "other: ..." prefix for failures that are not the application's sentences
  };
  // The first three rows fail on the audio itself, so they script no reply. "@@@@" is not blank
  // and therefore reaches the decoder, whose own message ends the sentence. The limit covers the
  // body as well as the head: a reply that starts in time but never ends is a timeout, whereas a
  // connection closed inside the body has a failure of its own.
  const std::vector<Case> cases{
      {"no audio", Json{{"mimeType", "audio/webm"}}, {}, kTranscriptionNeedsAudio},
      {"blank audio", Json{{"audioBase64", "  "}}, {}, kTranscriptionNeedsAudio},
      {"audio that is not base64", Json{{"audioBase64", "@@@@"}}, {},
       std::string(kTranscriptionInvalidAudio) + "Invalid character."},
      {"a 2xx answer that is not JSON", clip(), {{200, {}, "<html>"}}, kTranscriptionNotJson},
      {"no answer within the limit", clip(), {{200, {}, R"({"text":"late"})", 2000}}, kTranscriptionTimedOut},
      {"a body that stops coming after the head", clip(), {{200, {}, R"({"text":"never ends"})", 0, 5}},
       kTranscriptionTimedOut},
      {"a connection that closes inside the body", clip(), {{200, {}, R"({"text":"cut"})", 0, -1, true}},
       kOpenAiReplyCutOff},
  };
  for (const Case& c : cases) {
    TranscriptionFixture fixture;
    OpenAiTimings timings;
    // Short enough for the timeout rows to finish quickly.
    timings.transcriptionLimit = std::chrono::milliseconds(200);
    setOpenAiTimingsForTesting(timings);
    for (const ScriptedReply& reply : c.replies) fixture.server.enqueue(reply);
    EXPECT_EQ(fixture.failureOf(c.action), c.failure) << c.what;
    // Looks at the store directly, because the entry must be absent and not merely empty.
    EXPECT_FALSE(fixture.studio.store.pluginData.contains(kTranscriptionPluginId)) << c.what;
  }
}

TEST(AudioTranscription, AKeyWithALineBreakSendsNothing) {
  TranscriptionFixture fixture;
  // Blanks at the ends of a key are trimmed, but a line break inside it is refused, since in the
  // Authorization header it would begin a second header line.
  fixture.studio.store.pluginData["openAiApiKey"] = "sk-voice\r\nX-Injected: 1";
  // Scripted so that a request sent by mistake would succeed and show up as "no failure".
  fixture.server.enqueue({200, {}, R"({"text":"hello"})"});
  EXPECT_EQ(fixture.failureOf(clip()), kOpenAiKeyNotOneWord);
  EXPECT_EQ(fixture.server.requestCount(), 0);
  EXPECT_FALSE(fixture.studio.store.pluginData.contains(kTranscriptionPluginId));
}

// The largest clip the service takes goes up whole.
TEST(AudioTranscription, AClipOf25MegabytesIsSentWhole) {
  TranscriptionFixture fixture;
  QByteArray audio(25 << 20, '\0');
  // The pattern repeats every 251 bytes, which does not line up with blocks of a power-of-two
  // size, so a lost or swapped block changes the content. The clip has 26,214,400 bytes, or
  // 34,952,536 characters in base64.
  for (qsizetype i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 31 % 251);
  fixture.server.enqueue({200, {}, R"({"text":"long talk"})"});
  fixture.run(Json{{"audioBase64", audio.toBase64().toStdString()}});
  ASSERT_EQ(fixture.server.requestCount(), 1);
  const std::vector<FormPart> parts = FakeOpenAiServer::parseMultipart(fixture.server.requests().at(0));
  ASSERT_FALSE(parts.empty());
  // Compared as a truth value, so that a failure does not print both clips in full.
  EXPECT_TRUE(parts.back().body == audio);
  EXPECT_EQ(fixture.slot()["voiceTranscript"], "long talk");
}

// As the start-up wiring composes them: the transcription family first, the media bridge on top, so
// a stopped recording goes to the OpenAI endpoint and both outcomes land in the slot.
TEST(AudioTranscription, AStoppedRecordingIsTranscribedThroughTheInstalledFamilies) {
  TranscriptionFixture fixture;
  QTemporaryDir recordings;
  auto recorder = std::make_shared<FakeAudioRecorder>();
  auto bridge = std::make_shared<MediaBridge>(recorder, std::make_shared<FakeCameraCapture>(),
                                              [&recordings] { return recordings.path(); });
  ActionFamilies families;
  families.media = nullptr;
  // Has to run before the media runner is built, because it puts the transcription family into
  // families.media.
  audioTranscriptionFamilyMaker()(ActionFamilyContext{fixture.studio.view, nullptr}, families);
  // The argument is read before the assignment, so the runner receives the transcription family as
  // the one beneath it and then takes its place.
  families.media = std::make_shared<MediaActionRunner>(bridge, fixture.studio.view, nullptr, families.media);

  fixture.server.enqueue({200, {}, R"({"text":"open the settings"})"});
  waitForTask(families.media->startVoiceRecording(Json::object()));
  waitForTask(families.media->stopVoiceAndTranscribe(Json::object()));

  ASSERT_EQ(fixture.server.requestCount(), 1);
  const std::vector<FormPart> parts = FakeOpenAiServer::parseMultipart(fixture.server.requests().at(0));
  ASSERT_FALSE(parts.empty());
  // The recorder's bytes must arrive unchanged, which ties the upload to this recording.
  EXPECT_EQ(parts.back().body, recorder->audio);
  const Json slot = fixture.slot();
  EXPECT_EQ(slot["voiceTranscript"], "open the settings");
  EXPECT_EQ(slot["voiceStatus"], kAudioTranscribed);
  EXPECT_TRUE(slot.contains(kVoiceRecordingResultKey));

  // Called on the runner, a direct transcription must reach the family beneath it. It shares the
  // slot with the recording, so its text is appended to the earlier transcript.
  fixture.server.enqueue({200, {}, R"({"text":"direct"})"});
  waitForTask(families.media->transcribeAudio(clip()));
  EXPECT_EQ(fixture.slot()["voiceTranscript"], "open the settings\ndirect");
}

}  // namespace

namespace {

// The running studio's families: `openai.transcribeAudio` reaches this family, not a stand-in.
TEST(AudioTranscriptionWiring, TheStartUpWiringServesTranscription) {
  TempSupportDir support;
  // Keeps a key stored on the machine out of the test, which expects the missing-key outcome.
  setOpenAiKeyStore(std::make_shared<EmptySecureStore>());
  registerStudioSubsystems();
  WorkspaceStore store;
  QWidget window;
  // The window owns the view. Being declared after the store, it is destroyed first, so the view
  // is gone before the store it points to.
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  const StudioServicesPtr services = studioServicesOf(view->state());
  waitForTask(runActionEntry(services->families, ActionEntry::transcribeAudio, clip()));
  // The missing-key code comes from the real family after it has accepted the audio, so it proves
  // the wiring without a reply from a server.
  EXPECT_EQ(store.readPluginDataMap(kTranscriptionPluginId)["transcriptionError"], kTranscriptionMissingKeyCode)
      << dumpCompact(store.pluginData);
  setOpenAiKeyStore(nullptr);
}

}  // namespace
