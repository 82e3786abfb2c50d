/*
 * Serves HTTP responses on the loopback address from a table of handlers keyed by path. An
 * accepted socket feeds readFrom, which gathers bytes until a whole request can be parsed, records
 * it and hands it to answer. That finds the handler and has writeResponse send the result, at once
 * or after a delay. Fixed routes, redirects and echoes are all stored as handlers, so they share
 * this one path. Each connection gets one answer, and all the work runs on the Qt event loop.
 */
#include "support/local_http_server.h"

#include "core/json.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace korvane::test {

namespace {

constexpr const char* kBufferProperty = "korvaneRequestBuffer";

QByteArray reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Parses one complete request from the buffer; false while more bytes are needed.
bool parseRequest(const QByteArray& buffer, ReceivedRequest& out) {
  // The buffer is parsed from its start on each call, so a false result costs nothing but another
  // try after the next read.
  const int headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return false;
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  if (lines.isEmpty()) return false;
  const QList<QByteArray> first = lines.first().trimmed().split(' ');
  out = {};
  out.method = first.value(0);
  out.target = first.value(1);
  const int q = out.target.indexOf('?');
  // Handlers are matched without the query: for /a?x=1 the target stays whole and the path is /a.
  out.path = q < 0 ? out.target : out.target.left(q);
  qint64 length = 0;
  for (int i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const int colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    out.headers.append({name, value});
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
  }
  const qint64 bodyStart = headEnd + 4;
  // Without a Content-Length the length stays 0 and the body is empty. With the head ending at 80
  // and a length of 20, the buffer must hold 84 + 20 = 104 bytes.
  if (buffer.size() - bodyStart < length) return false;
  out.body = buffer.mid(bodyStart, length);
  return true;
}

}  // namespace

// The first match wins when a header is repeated. An absent header and one with an empty value
// both give an empty result; hasHeader tells them apart.
QByteArray ReceivedRequest::header(const QByteArray& name) const {
  for (const auto& [n, v] : headers)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

bool ReceivedRequest::hasHeader(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

LocalHttpServer::LocalHttpServer() : server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
  // Port 0 lets the system pick a free port, so servers running side by side do not collide;
  // port() reads the chosen one.
  server_->listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer() = default;

quint16 LocalHttpServer::port() const { return server_->serverPort(); }

QString LocalHttpServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QString LocalHttpServer::url(const QString& path) const { return origin() + path; }

void LocalHttpServer::route(const QByteArray& path, HttpRoute response) {
  handlers_.insert(path, [response](const ReceivedRequest&) { return response; });
}

void LocalHttpServer::handle(const QByteArray& path, Handler handler) { handlers_.insert(path, std::move(handler)); }

void LocalHttpServer::redirect(const QByteArray& path, const QString& location, int status) {
  HttpRoute r;
  r.status = status;
  r.headers = {{"Location", location.toUtf8()}};
  route(path, r);
}

void LocalHttpServer::echo(const QByteArray& path) {
  handle(path, [](const ReceivedRequest& request) {
    Json headers = Json::object();
    // Names are lower-cased so tests can look them up in one spelling; of a repeated header the
    // last value remains.
    for (const auto& [n, v] : request.headers) headers[n.toLower().toStdString()] = v.toStdString();
    Json doc = {{"method", request.method.toStdString()},
                {"path", request.target.toStdString()},
                {"headers", headers},
                {"body", request.body.toStdString()}};
    HttpRoute r;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = QByteArray::fromStdString(dumpCompact(doc));
    return r;
  });
}

int LocalHttpServer::requestCount(const QByteArray& path) const {
  int n = 0;
  for (const auto& r : requests_)
    if (r.path == path) ++n;
  return n;
}

void LocalHttpServer::accept() {
  // One signal can stand for several waiting connections, so they are taken until none is left.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    ++open_;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      --open_;
      // Deletion is deferred because the socket is still emitting its own signal here.
      socket->deleteLater();
    });
  }
}

void LocalHttpServer::readFrom(QTcpSocket* socket) {
  // The property lets go of its copy first, so the append grows the buffer in place instead of
  // copying it whole on every read (a large upload arrives in many reads).
  QByteArray buffer = socket->property(kBufferProperty).toByteArray();
  socket->setProperty(kBufferProperty, QVariant());
  buffer += socket->readAll();
  socket->setProperty(kBufferProperty, buffer);
  ReceivedRequest request;
  if (socket->property("korvaneAnswered").toBool() || !parseRequest(buffer, request)) return;
  // Set before the signal and the handler run, so bytes that arrive later on this socket cannot
  // have the request recorded or answered twice.
  socket->setProperty("korvaneAnswered", true);
  // Recorded before the signal, so a slot finds the request in the list, even when its path has no
  // handler and gets a 404.
  requests_.append(request);
  emit requestReceived();
  answer(socket, request);
}

void LocalHttpServer::answer(QTcpSocket* socket, const ReceivedRequest& request) {
  HttpRoute route;
  if (auto it = handlers_.constFind(request.path); it != handlers_.constEnd()) {
    route = (*it)(request);
  } else {
    route.status = 404;
    route.body = "not found";
  }
  if (route.headDelayMs <= 0) {
    writeResponse(socket, request, route);
    return;
  }
  // The client may hang up during the delay and the socket be deleted; the guard is then null and
  // nothing is written. Request and route are captured by value because the references end with
  // this call.
  QPointer<QTcpSocket> guard(socket);
  QTimer::singleShot(route.headDelayMs, this, [this, guard, request, route] {
    if (guard) writeResponse(guard, request, route);
  });
}

void LocalHttpServer::writeResponse(QTcpSocket* socket, const ReceivedRequest& request, const HttpRoute& route) {
  const bool head = request.method == "HEAD";
  QByteArray out = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' +
                   (route.reason.isEmpty() ? reasonFor(route.status) : route.reason) + "\r\n";
  for (const auto& [n, v] : route.headers) out += n + ": " + v + "\r\n";
  if (!route.omitContentLength) out += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  socket->write(out);
  // A HEAD answer keeps the headers of the full response, with the body's length, but sends no
  // body.
  if (head) {
    socket->disconnectFromHost();
    return;
  }
  QByteArray body = route.body;
  if (route.stallAfterBytes >= 0) {
    socket->write(body.left(route.stallAfterBytes));
    return;  // the connection stays open and silent until the client gives up
  }
  if (route.chunkSize <= 0) {
    socket->write(body);
    // Closing waits until the written bytes have gone out, so the body is not cut off.
    socket->disconnectFromHost();
    return;
  }
  // Streams the body chunk by chunk, each after the configured pause.
  auto offset = std::make_shared<qint64>(0);
  // The step refers to itself only weakly, since a strong reference would be a cycle that is never
  // freed. The strong one sits in the connection to the socket's destroyed signal, and a pending
  // timer holds another.
  auto step = std::make_shared<std::function<void()>>();
  QPointer<QTcpSocket> guard(socket);
  *step = [guard, body, route, offset, weak = std::weak_ptr<std::function<void()>>(step)] {
    if (!guard) return;
    guard->write(body.mid(*offset, route.chunkSize));
    *offset += route.chunkSize;
    // The last piece may be short: 10 bytes with a chunk size of 4 go out as 4, 4 and 2, and the
    // offset of 12 then ends the stream.
    if (*offset >= body.size()) {
      guard->disconnectFromHost();
      return;
    }
    if (auto next = weak.lock()) QTimer::singleShot(route.chunkDelayMs, guard, [next] { (*next)(); });
  };
  // The socket keeps the step alive until it is gone.
  connect(socket, &QObject::destroyed, socket, [step] {});
  (*step)();
}

}  // namespace korvane::test
