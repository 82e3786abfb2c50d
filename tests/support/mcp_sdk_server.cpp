/*
 * Runs the MCP server as a Node child process and talks to it over HTTP. The constructor blocks
 * until the child prints its port or the start fails, and the outcome is held in port_ and error_.
 * The endpoint address and the request log query are both built from that port, so they mean
 * something only after a successful start.
 */
#include "support/mcp_sdk_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace korvane::test {

namespace {

constexpr int kStartDeadlineMs = 20000;
constexpr int kRequestLogDeadlineMs = 5000;

QString serverDirectory() { return QDir(QStringLiteral(KORVANE_FIXTURES_DIR "/../support/mcp")).absolutePath(); }

}  // namespace

McpSdkServer::McpSdkServer(McpSdkServerOptions options) {
  const QString dir = serverDirectory();
  if (!QFileInfo::exists(dir + "/node_modules/@modelcontextprotocol/sdk/package.json")) {
    error_ = "the MCP SDK is not installed in " + dir + " (run scripts/install-deps.sh)";
    return;
  }
  process_.setWorkingDirectory(dir);
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral("node"),
                 {dir + "/sdk_server.mjs", "--responses", options.eventStream ? "sse" : "json", "--sessions",
                  options.stateful ? "stateful" : "stateless", "--tools", QString::number(options.tools),
                  "--page-size", QString::number(options.pageSize)});
  // The clock starts before the launch wait, so both waits share one budget: 6 s spent launching
  // leave 14 s for the port line.
  QDeadlineTimer deadline(kStartDeadlineMs);
  if (!process_.waitForStarted(kStartDeadlineMs)) {
    error_ = "node did not start: " + process_.errorString();
    return;
  }
  QByteArray output;
  while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
    // Buffered lines are taken first, since waitForReadyRead() waits for new data and would not
    // report them.
    if (!process_.canReadLine() && !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) continue;
    output += process_.readLine();
    if (output.startsWith("listening ")) {
      // Skips the ten characters of "listening ", so "listening 4312" gives 4312.
      port_ = static_cast<quint16>(output.mid(10).trimmed().toUInt());
      return;
    }
    output.clear();
  }
  error_ = "the MCP SDK server did not report its port in time";
}

McpSdkServer::~McpSdkServer() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(5000);
}

QString McpSdkServer::endpoint() const { return QStringLiteral("http://127.0.0.1:%1/mcp").arg(port_); }

Json McpSdkServer::requests() const {
  QNetworkAccessManager manager;
  QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/requests").arg(port_))));
  QEventLoop loop;
  QTimer::singleShot(kRequestLogDeadlineMs, &loop, &QEventLoop::quit);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The nested loop ends on the reply or on the deadline; a reply still unfinished then counts as
  // an empty body.
  if (!reply->isFinished()) loop.exec();
  const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
  reply->abort();
  return parseJson(body.toStdString()).value_or(Json());
}

}  // namespace korvane::test
