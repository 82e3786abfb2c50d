#pragma once
// A peer on 127.0.0.1 that answers every connection with exact bytes, for replies no well-behaved
// server sends: broken framing, bad lengths, oversized heads, bodies that trickle or never end. It
// waits for the request head (and a Content-Length body) before it writes.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace korvane::test {

struct RawStep {
  QByteArray bytes;
  int delayMs = 0;  // wait before these bytes
};

struct RawReply {
  QList<RawStep> steps;
  // After the steps: called for more bytes whenever the client has taken the last ones (or every
  // endlessIntervalMs), until the client leaves.
  std::function<QByteArray()> endless;
  int endlessIntervalMs = 0;
  bool closeAfter = true;   // close once the steps are written (without endless)
  bool answerAtOnce = false;  // write on connecting, without waiting for a request
};

class RawHttpPeer : public QObject {
  Q_OBJECT
 public:
  explicit RawHttpPeer(RawReply reply);
  ~RawHttpPeer() override;

  QString url(const QString& path = "/") const;
  QByteArray lastRequest() const { return lastRequest_; }  // the raw bytes of the last request
  qint64 bytesWritten() const { return written_; }
  bool clientLeft() const { return clientLeft_; }  // the client closed the last connection

 private:
  void accept();
  void start(QTcpSocket* socket);
  void writeStep(QTcpSocket* socket, int index);
  void feed(QTcpSocket* socket);

  QTcpServer* server_;
  RawReply reply_;
  QByteArray lastRequest_;
  qint64 written_ = 0;
  bool clientLeft_ = false;
};

}  // namespace korvane::test
