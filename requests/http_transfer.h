#pragma once
// The network side of one exchange: a socket of its own per hop (TLS for https, verified against the
// system's certificates and the host name), the request written exactly as prepared, the response
// read strictly, redirects followed by hand (so every hop is checked), the head timer, the body stall
// timer, a bound on the whole exchange and the size cap. Finishes once, with a response or an error;
// the socket is closed at once either way, so nothing goes on reading after a failure.

#include "requests/http_exchange.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>

class QTcpSocket;
class QTimer;

namespace korvane {

class ContentDecoder;
class ResponseReader;

class HttpTransfer : public QObject {
  Q_OBJECT
 public:
  HttpTransfer(PreparedRequest request, HttpLimits limits);
  ~HttpTransfer() override;

  void start();
  bool isDone() const { return done_; }
  // The response, or rethrows the failure.
  RawResponse takeResult();

 signals:
  void finished();

 private:
  void sendHop();
  void writeRequest();
  void onReadyRead();
  void onClosed();
  void onSocketError();
  void readAvailable();
  bool followRedirect();
  void startBody();
  void pumpBody();
  void fail(std::exception_ptr error);
  void succeed();
  void stopAll();
  void releaseSocket();
  template <typename Fn>
  void guarded(Fn&& step);

  PreparedRequest request_;
  HttpLimits limits_;
  QPointer<QTcpSocket> socket_;
  std::unique_ptr<ResponseReader> reader_;
  std::unique_ptr<ContentDecoder> decoder_;
  QTimer* headTimer_ = nullptr;
  QTimer* stallTimer_ = nullptr;
  QTimer* totalTimer_ = nullptr;
  int redirects_ = 0;
  bool headSeen_ = false;
  bool closed_ = false;
  bool done_ = false;
  RawResponse response_;
  std::exception_ptr error_;
};

}  // namespace korvane
