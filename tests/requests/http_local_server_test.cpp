// The test server itself: the send-path tests rely on its delays, streaming and redirects.
#include "support/local_http_server.h"

#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// Sends a GET and runs the event loop for up to 5 seconds until the reply has finished. On a
// timeout the test is marked as failed but the unfinished reply is still returned. The reply stays
// owned by the manager, so it must not be used after that is gone.
QNetworkReply* get(QNetworkAccessManager& nam, const QString& url) {
  QNetworkRequest request{QUrl(url)};
  // Without the manual policy Qt 6 follows a redirect by itself, and the 301 with its Location
  // header would never reach the test.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = nam.get(request);
  QSignalSpy finished(reply, &QNetworkReply::finished);
  EXPECT_TRUE(finished.wait(5000));
  return reply;
}

TEST(LocalHttpServer, AnswersRoutesAndKeepsRequests) {
  LocalHttpServer server;
  HttpRoute hello;
  hello.status = 201;
  hello.headers = {{"X-Test", "1"}};
  hello.body = "hello";
  server.route("/hello", hello);
  QNetworkAccessManager nam;

  QNetworkReply* reply = get(nam, server.url("/hello?x=1"));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
  EXPECT_EQ(reply->rawHeader("X-Test"), "1");
  EXPECT_EQ(reply->readAll(), "hello");
  // The recorded target keeps its query, while requests are matched and counted by path alone.
  EXPECT_EQ(server.lastRequest().target, "/hello?x=1");
  EXPECT_EQ(server.requestCount("/hello"), 1);

  QNetworkReply* missing = get(nam, server.url("/nowhere"));
  EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
}

TEST(LocalHttpServer, DelaysStreamsAndRedirects) {
  LocalHttpServer server;
  HttpRoute slow;
  slow.headDelayMs = 60;
  slow.body = QByteArray(1000, 'a');
  slow.chunkSize = 100;
  slow.chunkDelayMs = 5;
  server.route("/slow", slow);
  server.redirect("/moved", server.url("/slow"), 301);
  QNetworkAccessManager nam;

  QElapsedTimer clock;
  clock.start();
  QNetworkReply* reply = get(nam, server.url("/slow"));
  // 1000 bytes in chunks of 100 make 10 chunks with 9 pauses between them, so the reply takes at
  // least 60 + 45 = 105 ms.
  EXPECT_GE(clock.elapsed(), 60 + 9 * 5);
  EXPECT_EQ(reply->readAll(), slow.body);

  QNetworkReply* moved = get(nam, server.url("/moved"));
  EXPECT_EQ(moved->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 301);
  EXPECT_EQ(moved->rawHeader("Location").toStdString(), server.url("/slow").toStdString());
}

}  // namespace
}  // namespace korvane::test
