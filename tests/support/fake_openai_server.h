#pragma once
// A stand-in for the OpenAI API on 127.0.0.1, built on the local HTTP server: it records every
// request (method, path, headers, body) and answers from a queue of scripted replies at the Responses
// and audio transcriptions endpoints. While it lives the client's base address points at it (the profile preference), so it
// belongs after the test's TempSupportDir. An empty queue answers 500 with kNoScriptedReply.

#include "core/json.h"
#include "local_http_server.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

inline constexpr const char* kNoScriptedReply = "The fake OpenAI server has no scripted reply left.";

struct ScriptedReply {
  int status = 200;
  HeaderList headers;  // e.g. {"Retry-After", "7"}; Content-Type defaults to application/json
  QByteArray body;
  int delayMs = 0;     // wait before anything is written
  qint64 stallAfterBytes = -1;  // >= 0: the head and this many body bytes, then silence
  bool cutShort = false;        // the head announces more body than is sent before the connection closes
};

// One part of a multipart/form-data body.
struct FormPart {
  QByteArray name;
  QByteArray filename;     // empty for a plain field
  QByteArray contentType;  // empty when the part names none
  QByteArray body;
};

class FakeOpenAiServer : public QObject {
  Q_OBJECT
 public:
  FakeOpenAiServer();
  ~FakeOpenAiServer() override;

  QString baseUrl() const;  // "http://127.0.0.1:<port>"

  void enqueue(ScriptedReply reply);
  // 200 with {"output_text": text}.
  void enqueueOutputText(const std::string& text);
  // A reply whose body is {"error": {"message", "type", "code"}} (empty fields left out).
  void enqueueError(int status, const std::string& message, const std::string& type = {},
                    const std::string& code = {}, HeaderList headers = {});
  int pendingReplies() const { return static_cast<int>(queue_.size()); }

  const QList<ReceivedRequest>& requests() const;
  int requestCount() const;
  // The body of request `index` parsed as JSON (null when it is not JSON).
  Json requestJson(int index) const;
  // Waits (with a deadline) until `count` requests have arrived; false when the deadline passed.
  bool waitForRequests(int count, int timeoutMs = 5000);

  // The parts of a multipart/form-data request, in order; empty when it is not one.
  static std::vector<FormPart> parseMultipart(const ReceivedRequest& request);

 private:
  HttpRoute next();

  std::unique_ptr<LocalHttpServer> server_;
  std::deque<ScriptedReply> queue_;
  QString previousBaseUrl_;
  bool hadPrevious_ = false;
};

}  // namespace korvane::test
