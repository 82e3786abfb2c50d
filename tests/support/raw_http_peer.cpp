/*
 * Plays a scripted reply to each connection, driven by socket signals and timers. Request bytes
 * gather in a property of the socket until the request is complete, then the steps are written in
 * order, followed by the endless body, a close or silence. The buffer and the started mark belong
 * to each socket, while the last request and the byte count are shared by all connections.
 */
#include "support/raw_http_peer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace korvane::test {

namespace {

constexpr const char* kBufferProperty = "korvaneRawRequest";
constexpr const char* kStartedProperty = "korvaneRawStarted";
// The endless body is refilled while less than this is waiting to be written.
constexpr qint64 kEndlessLowWater = 256 * 1024;

// Needs the blank line and then the declared body, with a missing Content-Length counting as 0.
// With the blank line found at offset 60 and a length of 5, the request is complete from 69 bytes
// on: 69 - 60 - 4 = 5.
bool requestComplete(const QByteArray& buffer) {
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return false;
  qint64 length = 0;
  for (const QByteArray& line : buffer.left(headEnd).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
  }
  return buffer.size() - headEnd - 4 >= length;
}

}  // namespace

RawHttpPeer::RawHttpPeer(RawReply reply) : server_(new QTcpServer(this)), reply_(std::move(reply)) {
  connect(server_, &QTcpServer::newConnection, this, &RawHttpPeer::accept);
  server_->listen(QHostAddress::LocalHost, 0);
}

RawHttpPeer::~RawHttpPeer() = default;

QString RawHttpPeer::url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort()) + path;
}

void RawHttpPeer::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    clientLeft_ = false;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      const QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
      socket->setProperty(kBufferProperty, buffer);
      if (socket->property(kStartedProperty).toBool() || !requestComplete(buffer)) return;
      // Set before the answer starts, so bytes that arrive later are buffered but cannot start a
      // second one.
      socket->setProperty(kStartedProperty, true);
      lastRequest_ = buffer;
      start(socket);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      clientLeft_ = true;
      socket->deleteLater();
    });
    if (reply_.answerAtOnce) {
      socket->setProperty(kStartedProperty, true);
      start(socket);
    }
  }
}

void RawHttpPeer::start(QTcpSocket* socket) { writeStep(socket, 0); }

// Each step schedules the next after its own write, so delays add up: steps of 0, 50 and 50 ms go
// out at about 0, 50 and 100 ms.
void RawHttpPeer::writeStep(QTcpSocket* socket, int index) {
  if (index >= reply_.steps.size()) {
    if (reply_.endless) {
      // This first write gets the cycle going, because bytesWritten fires only once something has
      // been queued.
      feed(socket);
      if (reply_.endlessIntervalMs > 0) {
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] { feed(socket); });
        timer->start(reply_.endlessIntervalMs);
      } else {
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
      }
    } else if (reply_.closeAfter) {
      socket->disconnectFromHost();
    }
    return;
  }
  const RawStep& step = reply_.steps[index];
  QPointer<QTcpSocket> guard(socket);
  auto write = [this, guard, index] {
    // The socket may have disconnected or been deleted during the delay; the remaining steps are
    // then dropped.
    if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
    written_ += guard->write(reply_.steps[index].bytes);
    writeStep(guard, index + 1);
  };
  if (step.delayMs > 0) QTimer::singleShot(step.delayMs, socket, write);
  else write();
}

void RawHttpPeer::feed(QTcpSocket* socket) {
  if (socket->state() != QAbstractSocket::ConnectedState) return;
  // Applies only without an interval, where each bytesWritten asks for more; it keeps a slow
  // client from growing the write buffer without end. Timed feeding writes on every tick.
  if (reply_.endlessIntervalMs == 0 && socket->bytesToWrite() >= kEndlessLowWater) return;
  written_ += socket->write(reply_.endless());
}

}  // namespace korvane::test
