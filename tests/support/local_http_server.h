#pragma once
// A real HTTP/1.1 server on 127.0.0.1 for tests of the send path: routes answer with a status,
// headers and a body, optionally late (head delay), slowly (streamed in delayed chunks) or never
// finishing (stall). Every request it receives is kept for inspection. One request per connection:
// every answer carries "Connection: close".

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace korvane::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct ReceivedRequest {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QByteArray path;    // without the query
  HeaderList headers;
  QByteArray body;
  // First header of that name (case-insensitive); empty when absent.
  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
};

struct HttpRoute {
  int status = 200;
  QByteArray reason;  // empty: the usual phrase for the status
  HeaderList headers;
  QByteArray body;
  int headDelayMs = 0;          // wait before anything is written
  int chunkSize = 0;            // > 0: write the body in chunks of this size
  int chunkDelayMs = 0;         // wait between chunks
  qint64 stallAfterBytes = -1;  // >= 0: write the head and this many body bytes, then go silent
  bool omitContentLength = false;  // the body ends when the connection closes
};

class LocalHttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<HttpRoute(const ReceivedRequest&)>;

  LocalHttpServer();
  ~LocalHttpServer() override;

  quint16 port() const;
  QString origin() const;                   // "http://127.0.0.1:<port>"
  QString url(const QString& path) const;   // origin + path

  // Exact path match (the query is ignored); unknown paths answer 404 "not found".
  void route(const QByteArray& path, HttpRoute response);
  void handle(const QByteArray& path, Handler handler);
  void redirect(const QByteArray& path, const QString& location, int status = 302);
  // Answers with the request echoed as JSON {method, path, headers, body}.
  void echo(const QByteArray& path);

  const QList<ReceivedRequest>& requests() const { return requests_; }
  ReceivedRequest lastRequest() const { return requests_.isEmpty() ? ReceivedRequest{} : requests_.last(); }
  int requestCount(const QByteArray& path) const;
  int openConnections() const { return open_; }

 signals:
  void requestReceived();

 private:
  void accept();
  void readFrom(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const ReceivedRequest& request);
  void writeResponse(QTcpSocket* socket, const ReceivedRequest& request, const HttpRoute& route);

  QTcpServer* server_;
  QHash<QByteArray, Handler> handlers_;
  QList<ReceivedRequest> requests_;
  int open_ = 0;
};

}  // namespace korvane::test
