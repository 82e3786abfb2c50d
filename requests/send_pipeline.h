#pragma once
// The send of the active request: one send at a time (bursts within 5 ms coalesce, a Send during a
// send is dropped), before-request hooks, one HTTP exchange, then the response and the last-response
// plugin data entries written into the store, a save and an app definition rebuild. Short pauses
// between the phases keep the UI drawing; the sending state shows only after 220 ms.

#include "core/json.h"
#include "requests/request_sender.h"
#include "core/shared_result.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace korvane {

class RequestVariables;
class WorkspaceStore;
class StorePulse;

// What the send path needs from the plugin host, which implements it with its plugins' request hooks
// and its rebuild scheduling (plugins/host_send_pipeline.h); without a host PlaceholderSendHooks
// stands in.
class SendHooks {
 public:
  virtual ~SendHooks() = default;
  // Works on a copy of the request and returns the request to send, placeholders resolved.
  virtual QCoro::Task<RequestRecord> runBeforeRequestHooks(RequestRecord request) = 0;
  // Writes lastResponseBody and lastResponse, runs the after-response hooks, returns their response.
  virtual QCoro::Task<ResponseRecord> runAfterResponseHooks(RequestRecord request, ResponseRecord response) = 0;
  // Enabled plugins that declare an after-response hook.
  virtual int afterResponseHookCount() = 0;
  virtual void scheduleAppRebuild(std::chrono::milliseconds delay) = 0;
};

// No plugins: the before-request step only resolves placeholders from the plugin data and the bus;
// the after-response step only writes the last-response entries; no rebuild to ask for.
class PlaceholderSendHooks : public SendHooks {
 public:
  explicit PlaceholderSendHooks(WorkspaceStore& store) : store_(store) {}
  QCoro::Task<RequestRecord> runBeforeRequestHooks(RequestRecord request) override;
  QCoro::Task<ResponseRecord> runAfterResponseHooks(RequestRecord request, ResponseRecord response) override;
  int afterResponseHookCount() override { return 0; }
  void scheduleAppRebuild(std::chrono::milliseconds) override {}

 private:
  WorkspaceStore& store_;
};

// The placeholder step that ends every before-request run: URL (kept when it would become empty),
// body, then header values; logs the variable count, an unresolved placeholder and the final URL.
RequestRecord resolveRequestPlaceholders(const RequestRecord& original, RequestRecord working,
                                         const RequestVariables& variables);

// Writes lastResponseBody and lastResponse into a new copy of the plugin data (no notification).
void writeLastResponseEntries(WorkspaceStore& store, const ResponseRecord& response);

// Whether the send writes the new body into this plugin data entry's `response`: see the .cpp.
bool mirrorsActiveResponse(const std::string& key, const Json& value);

// The payload of the command run after a send: the action's payload entries followed by `response`
// (the body), `statusCode` and `headers`, with `response` (JSON) and `responseBody` beside it.
Json afterSendPayload(const Json& action, const WorkspaceStore& store);

inline constexpr const char* kSendPhaseStart = "start";
inline constexpr const char* kSendPhaseBeforeRequest = "beforeRequest.done";
inline constexpr const char* kSendPhaseHttp = "http.done";
inline constexpr const char* kSendPhaseResponse = "response.ready";
inline constexpr const char* kSendPhaseMerged = "state.merged";
inline constexpr const char* kSendPhaseError = "error";
inline constexpr const char* kSendPhaseFinished = "finished";

class SendPipeline : public QObject, public RequestSender {
  Q_OBJECT
 public:
  struct Timings {
    std::chrono::milliseconds coalesce{5};
    std::chrono::milliseconds framePause{16};
    std::chrono::milliseconds saveDelay{2000};
    std::chrono::milliseconds robotSaveDelay{3000};
    std::chrono::milliseconds rebuildDelay{120};
  };

  // hooks may be null: PlaceholderSendHooks on the store is used then.
  SendPipeline(WorkspaceStore& store, SendHooks* hooks = nullptr, QObject* parent = nullptr);
  ~SendPipeline() override;

  // Asks for one send of the active request; dropped while one is scheduled or in flight.
  void scheduleSend() override;
  // Sends now, or joins the send in flight; fails with the pipeline's own failure.
  QCoro::Task<> sendActiveRequest() override;
  // A stored request by its id, with this pipeline's hooks (see send_by_id.h).
  QCoro::Task<std::optional<ResponseRecord>> sendRequestById(std::string requestId) override;

  bool sendScheduled() const { return sendScheduled_; }
  bool sendInFlight() const { return static_cast<bool>(inFlight_); }
  StorePulse& pulse() { return *pulse_; }
  void setTimingsForTesting(Timings timings) { timings_ = timings; }

 signals:
  // After every pipeline run, success or failure.
  void sendFinished();

 private:
  static QCoro::Task<> drive(QPointer<SendPipeline> self, std::shared_ptr<SharedResult<>> flight);
  QCoro::Task<> runSendPipeline();
  QCoro::Task<> yieldToFrame();
  QCoro::Task<> mirrorResponseIntoPluginData(std::string body);
  void failSend(std::exception_ptr failure);
  void logSendPhase(const char* phase, qint64 elapsedMs);
  void saveAfterSend();

  WorkspaceStore& store_;
  std::unique_ptr<PlaceholderSendHooks> ownHooks_;
  SendHooks* hooks_;
  StorePulse* pulse_;
  QTimer* scheduleTimer_;
  bool sendScheduled_ = false;
  std::shared_ptr<SharedResult<>> inFlight_;
  Timings timings_;
};

}  // namespace korvane
