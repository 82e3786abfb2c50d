#pragma once
// The client of the OpenAI Responses API: the request map of plugin build and repair requests, the
// attempt policy (three attempts, waits after a time-out or a rate limit), quota and rate-limit
// advice, the one-line error texts the builder shows, and the answer checks that turn a reply into
// plugin source. The error texts also serve the audio transcription endpoint.
//
// The base address is the preference kOpenAiBaseUrlPreference (a profile key), else the service's
// public HTTPS address. Plain HTTP is accepted only for a loopback host; the API key travels only in
// the Authorization header, a reply that echoes it comes back with it masked, and nothing here
// writes a log line.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace korvane {

inline constexpr const char* kOpenAiPluginModel = "gpt-5.5-2026-04-23";
inline constexpr const char* kOpenAiDefaultBaseUrl = "https://api.openai.com";
// The profile preference name (see profilePreferenceKey) of the base address.
inline constexpr const char* kOpenAiBaseUrlPreference = "openai.baseUrl";
inline constexpr const char* kOpenAiResponsesPath = "/v1/responses";

inline constexpr const char* kOpenAiTimedOut =
    "OpenAI plugin builder timed out after 3 minutes. The request may still be too large or the selected model may be "
    "too slow for interactive generation.";
inline constexpr const char* kOpenAiQuotaAdvice =
    "This looks like a quota, billing, or usage-limit problem. A different key only helps if it belongs to an account "
    "with available API credits and limits.";
inline constexpr const char* kOpenAiRateLimitAdvice =
    "This looks like a rate limit. Wait briefly and try again, or reduce request frequency.";
inline constexpr const char* kOpenAiInsecureBaseUrl =
    "The OpenAI base address must use HTTPS; plain HTTP is accepted only for this computer (a loopback host).";
inline constexpr const char* kOpenAiReplyNotJson = "OpenAI returned an answer that is not JSON.";
// + the service's reason (e.g. max_output_tokens), then ")."
inline constexpr const char* kOpenAiAnswerIncomplete = "OpenAI stopped before the answer was complete (reason: ";
// + the model's own words of refusal.
inline constexpr const char* kOpenAiAnswerRefused = "OpenAI declined to write the plugin: ";
inline constexpr const char* kOpenAiReplyCutOff = "The connection to OpenAI closed before the whole answer arrived.";
inline constexpr const char* kOpenAiKeyNotOneWord =
    "The OpenAI API key contains spaces, line breaks or other characters a key never has; paste the key again.";
inline constexpr const char* kOpenAiInvalidBaseUrl = "The OpenAI base address is not a valid http or https address.";
inline constexpr const char* kOpenAiAnswerTooLarge =
    "OpenAI's answer is larger than a plugin may be (512 KB), so it was not used. Ask for a smaller plugin.";

// The most a build or repair reply body may hold: eight bytes for each UTF-16 unit a plugin source
// may have, room for the answer written out twice (the service may add output_text beside output),
// JSON-escaped, with prose around it. Reading stops as soon as a reply passes it.
inline constexpr qint64 kOpenAiReplyBodyLimit = 8 * 524288;

// Operation names for describeOpenAiError.
inline constexpr const char* kOpenAiPluginBuild = "plugin build";
inline constexpr const char* kOpenAiPluginRepair = "plugin repair";
inline constexpr const char* kOpenAiAudioTranscription = "audio transcription";

// A reply as the HTTP client gives it: header names in lower case, the body decoded by the charset
// its content type names (UTF-8 when none).
struct OpenAiReply {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

// The time limits and waits of the attempt policy; tests shrink them.
struct OpenAiTimings {
  std::chrono::milliseconds attemptLimit{180000};       // one attempt, up to the complete reply
  std::chrono::milliseconds transcriptionLimit{120000};  // a transcription, up to the head; again for the body
  std::chrono::milliseconds longestRetryWait{20000};    // the cap of a Retry-After wait
  // Waits the given time before the next attempt; null waits on a timer. Tests record the waits.
  std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
};

// The timings in force, and a replacement for tests (a default-made OpenAiTimings restores them).
const OpenAiTimings& openAiTimings();
void setOpenAiTimingsForTesting(OpenAiTimings timings);

// The base address in force, checked: throws AppException(kOpenAiInsecureBaseUrl) for plain HTTP to a
// host that is not loopback and AppException(kOpenAiInvalidBaseUrl) for anything else unusable.
QUrl openAiBaseUrl();
// The address of one endpoint path ("/v1/responses") under the checked base address.
QUrl openAiEndpoint(const QString& path);

// The request map {model, input: [system message, user message]}; the user message's content is the
// compact JSON text of `userDocument`.
Json openAiRequestMap(const std::string& systemText, const Json& userDocument);

// Sends the request with up to three attempts and gives the last reply, whatever its status; an
// attempt that outlives the limit is aborted. A reply whose body passes kOpenAiReplyBodyLimit is
// aborted as it arrives and throws AppException(kOpenAiAnswerTooLarge) at once. Throws
// AppException(kOpenAiTimedOut) when every attempt timed out, and the transport's failure text at
// once for any other failure (refused connection, name resolution, TLS).
QCoro::Task<OpenAiReply> postOpenAiResponses(std::string apiKey, Json request);

// The wait before the next attempt after a 429 reply of attempt `attempt` (counting from 0).
std::chrono::milliseconds retryDelayFor(const OpenAiReply& reply, int attempt);

// The error object of a reply: body.error when that is a map, else the body map, else an empty map.
Json parseOpenAiErrorBody(const OpenAiReply& reply);

// True when the error object marks a quota, billing or usage-limit problem.
bool isOpenAiQuotaError(const OpenAiReply& reply);

// "OpenAI <what> failed: HTTP <status> | <message> | type=... | code=... | retry-after=...s | advice | body",
// on one line: line breaks in the message, type, code and body become spaces, and each of those is
// held to 500 characters (then "...").
std::string describeOpenAiError(const OpenAiReply& reply, const std::string& what);

// The answer text of a reply body: output_text, else the texts of output[].content[], else (for a
// body that is not a map) the whole body. Throws AppException(kOpenAiReplyNotJson) when the body is
// not JSON.
std::string readResponseOutputText(const OpenAiReply& reply);

// The sentences of one kind of plugin-source request.
struct PluginSourceAnswerTexts {
  const char* what;     // operation name for describeOpenAiError
  const char* empty;    // the answer text is missing or blank
  const char* invalid;  // the normalised answer holds no "module.exports"
};
inline constexpr PluginSourceAnswerTexts kPluginBuildAnswer{
    kOpenAiPluginBuild, "OpenAI returned empty plugin source.", "OpenAI returned invalid plugin source."};
inline constexpr PluginSourceAnswerTexts kPluginRepairAnswer{
    kOpenAiPluginRepair, "OpenAI returned empty repaired plugin source.",
    "OpenAI returned invalid repaired plugin source."};

// The answer checks of a build or repair reply: a status outside 2xx throws AppException with the
// describeOpenAiError text; a reply whose status is "incomplete" throws kOpenAiAnswerIncomplete (a
// cut-off source is never worth validating), and one whose only answer is a refusal throws
// kOpenAiAnswerRefused with the refusal; then the answer text is trimmed, its fences stripped and normalised
// (placement id, plugin name); a missing answer or one without "module.exports" throws the texts'
// sentences. Gives the plugin source.
std::string pluginSourceFromReply(const OpenAiReply& reply, const PluginSourceAnswerTexts& texts,
                                  const std::string& placementId, const std::string& pluginName);
// The same off the UI thread: reading a large reply never holds the window up.
QCoro::Task<std::string> pluginSourceFromReplyInBackground(OpenAiReply reply, PluginSourceAnswerTexts texts,
                                                           std::string placementId, std::string pluginName);

}  // namespace korvane
