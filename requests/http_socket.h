#pragma once
// The connection that carries one HTTP/1.1 exchange: a plain socket, or a TLS one for https, opened to
// the URL's host and wired to its owner's handlers, and its release when the exchange is over.

#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

namespace korvane {

// The most a response socket holds before it is read, and the most one read takes from it: the body
// never piles up below a cap's checks, is counted in chunks of bounded size, and one read never keeps
// the event loop for long.
inline constexpr qint64 kSocketReadBytes = 256 * 1024;

template <typename Owner>
struct SocketHandlers {
  void (Owner::*ready)();      // the request can be written (after the TLS handshake for https)
  void (Owner::*readyRead)();
  void (Owner::*closed)();
  void (Owner::*failed)();
};

// Creates the socket as a child of owner, stores it in `socket` before anything can be reported, and
// connects to the URL's host and port (443 or 80 unless the URL names one). Certificates are checked
// against the system's authorities and the URL's host name; a failed check ends the handshake with the
// socket's own description.
template <typename Owner>
void openResponseSocket(const QUrl& url, Owner* owner, QPointer<QTcpSocket>& socket, SocketHandlers<Owner> on) {
  const bool tls = url.scheme().compare("https", Qt::CaseInsensitive) == 0;
  QTcpSocket* created = tls ? new QSslSocket(owner) : new QTcpSocket(owner);
  socket = created;
  created->setReadBufferSize(kSocketReadBytes);
  QObject::connect(created, &QTcpSocket::readyRead, owner, on.readyRead);
  QObject::connect(created, &QTcpSocket::disconnected, owner, on.closed);
  QObject::connect(created, &QTcpSocket::errorOccurred, owner, on.failed);
  const QString host = url.host();
  const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
  if (tls) {
    auto* secure = static_cast<QSslSocket*>(created);
    QObject::connect(secure, &QSslSocket::encrypted, owner, on.ready);
    secure->connectToHostEncrypted(host, port);
  } else {
    QObject::connect(created, &QTcpSocket::connected, owner, on.ready);
    created->connectToHost(host, port);
  }
}

// Cuts the owner's socket off from it and closes it at once; the object goes on the next event loop
// pass, as its own signal may be what is running now.
inline void releaseResponseSocket(QPointer<QTcpSocket>& socket, QObject* owner) {
  if (!socket) return;
  QTcpSocket* closing = socket;
  socket = nullptr;
  closing->disconnect(owner);
  closing->abort();
  closing->deleteLater();
}

}  // namespace korvane
