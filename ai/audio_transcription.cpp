/*
 * Sends the audio of a plugin action to OpenAI for transcription and records the outcome in that
 * plugin's data slot. transcribeAudio() checks the audio, resolves the key, decodes, posts, and
 * only then reads the slot, changes it and saves it. A missing key or an error status is written
 * to the slot as a voice status, while unusable audio, a timeout or a successful reply that is not
 * JSON is thrown and leaves the slot as it was. The store is held weakly and checked again after
 * the key lookup and after the reply. AudioTranscriptionActions puts this in front of an existing
 * media family and forwards the other actions to it.
 */
#include "ai/audio_transcription.h"

#include "ai/openai_key.h"
#include "ai/openai_reply_reading.h"
#include "ai/openai_responses_client.h"
#include "bridges/platform_fields.h"
#include "bridges/platform_run_action.h"
#include "commands/studio_view_access.h"
#include "core/clock.h"
#include "core/error.h"
#include "plugins/plugin_host.h"
#include "workspace/workspace_store.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace korvane {

namespace {

constexpr const char* kDefaultMimeType = "audio/webm";
constexpr const char* kDefaultFilename = "instructions.webm";

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Decoding is strict: only white space around the text is forgiven. A data URL prefix such as
// "data:audio/webm;base64," throws, since ":" is not in the Base64 alphabet.
QByteArray decodedAudio(const std::string& base64) {
  const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(trimmed(base64)),
                                                     QByteArray::AbortOnBase64DecodingErrors);
  switch (result.decodingStatus) {
    case QByteArray::Base64DecodingStatus::Ok:
      return result.decoded;
    case QByteArray::Base64DecodingStatus::IllegalInputLength:
      throw AppException(std::string(kTranscriptionInvalidAudio) + "Invalid length.");
    case QByteArray::Base64DecodingStatus::IllegalPadding:
      throw AppException(std::string(kTranscriptionInvalidAudio) + "Invalid padding.");
    case QByteArray::Base64DecodingStatus::IllegalCharacter:
    default:
      throw AppException(std::string(kTranscriptionInvalidAudio) + "Invalid character.");
  }
}

// A parameter of a Content-Disposition line: line breaks and quotes are escaped, so a file name the
// plugin chose cannot end the parameter and add fields of its own.
QByteArray dispositionValue(const std::string& text) {
  // For example, a"b.webm is sent as a%22b.webm.
  QByteArray value = QByteArray::fromStdString(text);
  value.replace("\r\n", "%0D%0A").replace('\r', "%0D").replace('\n', "%0A").replace('"', "%22");
  return value;
}

// The name goes into the header unescaped, so pass fixed names only, as the calls below do.
QHttpPart formField(const QByteArray& name, const QByteArray& value) {
  QHttpPart part;
  part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + "\"");
  part.setBody(value);
  return part;
}

// Handed to the coroutine by value, so the audio stays alive across its waits.
struct TranscriptionRequest {
  QByteArray audio;
  std::string model;
  std::string filename;
  bool sendResponseFormat = true;
};

// One attempt, limited up to the start of the reply, and the body read whole within the same limit.
QCoro::Task<OpenAiReply> postTranscription(std::string apiKey, TranscriptionRequest setup) {
  const QUrl url = openAiEndpoint(QString::fromLatin1(kTranscriptionsPath));
  // The post reads from the form while sending and does not take ownership. Form, manager and
  // reply are declared in this order so that they are destroyed in reverse: the reply first, while
  // the other two still exist.
  auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  form->append(formField("model", QByteArray::fromStdString(setup.model)));
  if (setup.sendResponseFormat) form->append(formField("response_format", "json"));
  QHttpPart file;
  file.setRawHeader("Content-Disposition",
                    "form-data; name=\"file\"; filename=\"" + dispositionValue(setup.filename) + "\"");
  // The type is the same for any recording; the action's mimeType is not sent.
  file.setRawHeader("Content-Type", "application/octet-stream");
  file.setBody(setup.audio);
  form->append(file);

  auto manager = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  // A redirect is not followed, so the key in the Authorization header goes to no other address. A
  // 307, say, comes back as an ordinary reply and is reported as an error by transcribeAudio().
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Authorization", bearerAuthorization(apiKey));
  std::unique_ptr<QNetworkReply> reply(manager->post(request, form.get()));

  // The head of the reply (or the end of the exchange) fires the relay on the next turn.
  QTimer relay;
  // Both signals below may start the timer; single shot keeps a zero interval from firing over and
  // over. Listening to finished as well matters when the connection fails before any header
  // arrives, since the wait would otherwise last the full limit.
  relay.setSingleShot(true);
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &relay, [&relay] { relay.start(0); });
  QObject::connect(reply.get(), &QNetworkReply::finished, &relay, [&relay] { relay.start(0); });
  if (!reply->isFinished()) {
    const auto head = co_await qCoro(&relay, &QTimer::timeout, openAiTimings().transcriptionLimit);
    // An empty result means the limit passed. The second test keeps a reply that finished just as
    // time ran out.
    if (!head && !reply->isFinished()) {
      reply->abort();
      throw AppException(kTranscriptionTimedOut);
    }
  }
  // The body gets the same limit again: a peer that goes silent after the head must not hold the
  // action for ever.
  if (!reply->isFinished()) {
    const auto body = co_await qCoro(reply.get(), &QNetworkReply::finished, openAiTimings().transcriptionLimit);
    if (!body && !reply->isFinished()) {
      reply->abort();
      throw AppException(kTranscriptionTimedOut);
    }
  }
  // The reply goes through withoutApiKey before it leaves, because transcribeAudio() may store its
  // body in the plugin's slot.
  co_return withoutApiKey(replyFromNetwork(*reply), apiKey);
}

// The voice transcript so far and the new text, the blank ones left out, one per line.
std::string appendedTranscript(const Json& slot, const std::string& text) {
  std::string joined;
  // "one" in the slot and a new "two" give "one\ntwo"; a blank new text leaves "one".
  for (const std::string& part : {textOf(slot, "voiceTranscript"), text}) {
    if (trimmed(part).empty()) continue;
    joined += (joined.empty() ? "" : "\n") + part;
  }
  return trimmed(joined);
}

void writeTranscript(Json& slot, const OpenAiReply& reply) {
  const std::optional<Json> body = parseJson(reply.body);
  // Thrown before the slot is changed. A body that is valid JSON but has no "text" is not an
  // error: it counts as audio without speech.
  if (!body) throw AppException(kTranscriptionNotJson);
  const Json* given = body->is_object() ? find(*body, "text") : nullptr;
  const std::string text = given ? textForm(*given) : std::string();
  slot["voiceTranscript"] = appendedTranscript(slot, text);
  const Json* typed = find(slot, "typedInstructions");
  // Filled only while absent or null; an empty string counts as typed and stays. After "one" and
  // then "two", voiceTranscript holds both lines but typedInstructions is still "one".
  if (!typed || typed->is_null()) slot["typedInstructions"] = slot["voiceTranscript"];
  slot["voiceStatus"] = trimmed(text).empty() ? kAudioWithoutSpeech : kAudioTranscribed;
  slot["lastTranscribedAt"] = isoLocal(now());
}

}  // namespace

QCoro::Task<> transcribeAudio(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host, Json action) {
  const std::optional<std::string> audio = fieldTextIfGiven(action, "audioBase64");
  // Checked before the store and the key, so an action without audio throws even when no key is
  // set.
  if (!audio || trimmed(*audio).empty()) throw AppException(kTranscriptionNeedsAudio);
  const std::string pluginId = resultSlotOwner(action, host.data(), kTranscriptionPluginId);
  QPointer<WorkspaceStore> store = view ? view->store() : nullptr;
  if (!store) co_return;

  const std::string apiKey = co_await resolveOpenAiKey(store);
  if (!store) co_return;
  // The audio is not decoded yet, so with no key even malformed Base64 ends in the missing key
  // status.
  if (apiKey.empty()) {
    Json slot = store->readPluginDataMap(pluginId);
    slot["voiceStatus"] = kTranscriptionNeedsKey;
    slot["transcriptionError"] = kTranscriptionMissingKeyCode;
    co_await saveResultSlot(view, host, store, pluginId, std::move(slot));
    co_return;
  }

  TranscriptionRequest setup;
  setup.audio = decodedAudio(*audio);
  setup.model = fieldText(action, "model", kTranscriptionModel);
  setup.filename = fieldText(action, "filename", kDefaultFilename);
  // The MIME type serves only to decide whether response_format is sent: a blank one leaves that
  // field out.
  setup.sendResponseFormat = !trimmed(fieldText(action, "mimeType", kDefaultMimeType)).empty();
  const OpenAiReply reply = co_await postTranscription(apiKey, std::move(setup));
  if (!store) co_return;

  // The slot is read after the reply, so two transcriptions append in the order their replies came.
  Json slot = store->readPluginDataMap(pluginId);
  if (reply.status >= 200 && reply.status <= 299) {
    writeTranscript(slot, reply);
  } else {
    // The transcript and typed instructions already in the slot are kept on an error.
    slot["voiceStatus"] = describeOpenAiError(reply, kOpenAiAudioTranscription);
    slot["transcriptionError"] = reply.body;
  }
  co_await saveResultSlot(view, host, store, pluginId, std::move(slot));
}

AudioTranscriptionActions::AudioTranscriptionActions(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host,
                                                     std::shared_ptr<MediaActions> media)
    : view_(std::move(view)), host_(std::move(host)), media_(std::move(media)) {}

QCoro::Task<> AudioTranscriptionActions::requestMicrophone(Json action) {
  return media_->requestMicrophone(std::move(action));
}
QCoro::Task<> AudioTranscriptionActions::requestCamera(Json action) { return media_->requestCamera(std::move(action)); }
QCoro::Task<> AudioTranscriptionActions::startAudioRecording(Json action) {
  return media_->startAudioRecording(std::move(action));
}
QCoro::Task<> AudioTranscriptionActions::stopAudioRecording(Json action) {
  return media_->stopAudioRecording(std::move(action));
}
QCoro::Task<> AudioTranscriptionActions::startVoiceRecording(Json action) {
  return media_->startVoiceRecording(std::move(action));
}
QCoro::Task<> AudioTranscriptionActions::stopVoiceAndTranscribe(Json action) {
  return media_->stopVoiceAndTranscribe(std::move(action));
}
QCoro::Task<> AudioTranscriptionActions::transcribeAudio(Json action) {
  // The qualified name is needed: inside the class, transcribeAudio alone would find this method.
  // The view and host are copied into the task, which then no longer needs this object.
  return korvane::transcribeAudio(view_, host_, std::move(action));
}

ActionFamilyMaker audioTranscriptionFamilyMaker() {
  return [](const ActionFamilyContext& context, ActionFamilies& families) {
    // The new family wraps the one already in families.media, so this maker has to run after that
    // has been set; the forwarding methods use it without a null check.
    families.media = std::make_shared<AudioTranscriptionActions>(context.view, context.host, families.media);
  };
}

}  // namespace korvane
