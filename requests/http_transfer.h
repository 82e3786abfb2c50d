#pragma once
// The network side of one exchange: a QNetworkAccessManager of its own, redirects followed by hand
// (so every hop is checked), the head timer, the body stall timer and the size cap. Finishes once,
// with a response or an error; the client is released at once either way.

#include "requests/http_exchange.h"

#include <QObject>
#include <QPointer>

#include <exception>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace korvane {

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
  void onHead();
  void onReadyRead();
  void onFinished();
  void fail(std::exception_ptr error);
  void succeed();
  void releaseReply();

  PreparedRequest request_;
  HttpLimits limits_;
  QNetworkAccessManager* client_ = nullptr;
  QPointer<QNetworkReply> reply_;
  QTimer* headTimer_ = nullptr;
  QTimer* stallTimer_ = nullptr;
  int redirects_ = 0;
  bool headSeen_ = false;
  bool done_ = false;
  RawResponse response_;
  std::exception_ptr error_;
};

}  // namespace korvane
