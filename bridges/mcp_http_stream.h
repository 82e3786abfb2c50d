#pragma once
// One HTTP exchange of the MCP client, read as a stream: the request goes out on a socket of its own
// (TLS for https), the response head is parsed strictly and the body handed over chunk by chunk as it
// arrives, so the caller can count it, stop at the reply it looks for and release the connection at
// once. Redirects are never followed. A deadline, restartable, ends the exchange with a fixed failure.

#include "core/json.h"
#include "requests/http_exchange.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <string>

class QTcpSocket;
class QTimer;

namespace korvane {

class ResponseReader;

class McpHttpStream : public QObject {
  Q_OBJECT
 public:
  // `timeoutSentence` is the failure raised when the deadline passes.
  McpHttpStream(PreparedRequest request, std::string timeoutSentence);
  ~McpHttpStream() override;

  // Connects and sends; the deadline runs from here.
  void start(std::chrono::milliseconds deadline);
  // Gives the exchange a fresh deadline from now.
  void restartDeadline(std::chrono::milliseconds deadline);

  bool headReady() const { return headSeen_; }
  int status() const { return status_; }
  const Json& headers() const { return headers_; }  // lower-cased names
  // The body bytes (framing removed) that arrived since the last call.
  QByteArray takeBody();
  // The whole body is in; what takeBody returns is all that is left.
  bool bodyEnded() const { return ended_; }
  bool failed() const { return static_cast<bool>(error_); }
  bool timedOut() const { return timedOut_; }
  void rethrowFailure() const;
  // Closes the connection at once; nothing more arrives.
  void release();

 signals:
  // Something changed: the head, more body, the end, or a failure.
  void progress();

 private:
  void writeRequest();
  void onReadyRead();
  void onClosed();
  void onSocketError();
  void readAvailable();
  void fail(std::exception_ptr error);
  void releaseSocket();

  PreparedRequest request_;
  std::string timeoutSentence_;
  QPointer<QTcpSocket> socket_;
  std::unique_ptr<ResponseReader> reader_;
  QTimer* deadline_ = nullptr;
  bool headSeen_ = false;
  bool ended_ = false;
  bool timedOut_ = false;
  int status_ = 0;
  Json headers_ = Json::object();
  QByteArray body_;
  std::exception_ptr error_;
};

// Completes on the stream's next progress, or at once when the stream is gone.
QCoro::Task<> nextProgress(QPointer<McpHttpStream> stream);

// Waits for the head; rethrows the stream's failure.
QCoro::Task<> awaitHead(QPointer<McpHttpStream> stream);

// Closes the stream's connection and deletes it on the next event-loop turn.
void releaseStream(QPointer<McpHttpStream> stream);

}  // namespace korvane
