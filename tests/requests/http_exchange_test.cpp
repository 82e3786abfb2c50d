/*
 * Drives the HTTP request path from validation through redirects and limits to the decoded
 * response text and the stored history entry. Rules that need no network are tested by calling
 * prepareHttpRequest, responseText, redirectTarget and sameOrigin directly; the rest goes through
 * send, which runs sendHttpRequest to its end against a LocalHttpServer. Failures are compared as
 * text by way of failureOf, so the exact sentences are part of what is fixed here. Tests that
 * shorten the limits must hold a LimitsGuard, because the limits are set outside the request and
 * would otherwise reach later tests.
 */
#include "requests/http_exchange.h"

#include "core/error.h"
#include "workspace/workspace_store.h"
#include "requests/http_redirect.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/temp_support_dir.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::HttpRoute;
using test::LocalHttpServer;

// The id is fixed at "req-1", which the history test relies on as the key of its entry.
RequestRecord makeRequest(const std::string& method, const std::string& url, Json headers = Json::object(),
                          const std::string& body = {}) {
  RequestRecord r;
  r.id = "req-1";
  r.name = "Request";
  r.method = method;
  r.url = url;
  r.headers = std::move(headers);
  r.body = body;
  return r;
}

// The exception text a failing call leaves, "" when it succeeds.
template <typename Fn>
std::string failureOf(Fn&& fn) {
  // Catches only types derived from std::exception; anything else passes through and fails the
  // test.
  try {
    fn();
  } catch (const std::exception& e) {
    return errorText(e);
  }
  return {};
}

// Blocks until the coroutine has finished and rethrows into the caller, which is what lets
// sendFailure read the error. By default there is no store and no history is recorded.
RawResponse send(const RequestRecord& request, WorkspaceStore* store = nullptr, bool history = false) {
  return test::awaitTask(sendHttpRequest(store, request, history));
}

std::string sendFailure(const RequestRecord& request) {
  return failureOf([&] { send(request); });
}

// Events are processed between checks so that pending socket work can go on while waiting. The
// condition is evaluated once more at the end, so one that turns true just at the timeout still
// counts.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Restores the real limits after a test that shortened them.
struct LimitsGuard {
  // The destructor puts back default-constructed limits, not the ones in force before, so guards
  // must not be nested. It also runs when a test leaves early through an exception.
  explicit LimitsGuard(HttpLimits limits) { setHttpLimitsForTesting(limits); }
  ~LimitsGuard() { setHttpLimitsForTesting(HttpLimits{}); }
};

// When several parts are wrong, the first check to fail decides the sentence: url, then headers,
// then method. The last two rows combine two faults each to fix that order.
TEST(HttpExchange, ValidationFailsWithTheFixedSentencesInOrder) {
  struct Case {
    const char* name;
    RequestRecord request;
    std::string error;
  };
  const Json badName = {{"X\nY", "v"}};
  // The blanks around the name are deliberate: the error names the header as "X-Ok", already
  // trimmed.
  const Json badValue = {{" X-Ok ", "a\r\nb"}};
  const Case cases[] = {
      {"empty url", makeRequest("GET", "   "), "Exception: Request URL is required."},
      {"bare host", makeRequest("GET", "example.com/path"), "Exception: Request URL must be an absolute HTTP(S) URL."},
      {"relative path", makeRequest("GET", "/api/x"), "Exception: Request URL must be an absolute HTTP(S) URL."},
      {"mail uri", makeRequest("GET", "mailto:ann@example.com"), "Exception: Request URL must be an absolute HTTP(S) URL."},
      {"ftp", makeRequest("GET", "ftp://example.com/f"), "Exception: Only HTTP and HTTPS URLs are allowed."},
      {"credentials", makeRequest("GET", "http://ann:pw@example.com/"),
       "Exception: Credentials in URLs are not allowed. Use headers instead."},
      {"user only", makeRequest("GET", "https://ann@example.com/"),
       "Exception: Credentials in URLs are not allowed. Use headers instead."},
      {"header name", makeRequest("GET", "http://example.com", badName), "Exception: Invalid header name: X\nY"},
      {"header colon", makeRequest("GET", "http://example.com", {{"A:B", "v"}}), "Exception: Invalid header name: A:B"},
      {"header value", makeRequest("GET", "http://example.com", badValue), "Exception: Invalid header value for X-Ok"},
      {"method", makeRequest("options", "http://example.com"), "Exception: Unsupported method: options"},
      {"url before header", makeRequest("GET", "", badName), "Exception: Request URL is required."},
      {"header before method", makeRequest("TRACE", "http://example.com", badValue),
       "Exception: Invalid header value for X-Ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failureOf([&] { prepareHttpRequest(c.request); }), c.error) << c.name;
}

TEST(HttpExchange, PreparesHeadersMethodAndBody) {
  // Covers four rules at once: a blank name is dropped, names are trimmed but values are not
  // ("kept " keeps its space), and names differing only in case are merged. The merged header
  // keeps the first spelling and the last value, giving "accept":"b".
  const Json headers = Json::parse(R"({"  ": "dropped", " X-Trim ": "kept ", "accept": "a", "Accept": "b"})");
  PreparedRequest p = prepareHttpRequest(makeRequest(" post ", "  http://example.com/x  ", headers, "hi"));
  EXPECT_EQ(p.method, "POST");
  EXPECT_EQ(p.url.toString().toStdString(), "http://example.com/x");
  // Comparing the dump also fixes the order: headers stay as given and the added Content-Type goes
  // last.
  EXPECT_EQ(p.headers.dump(), R"({"X-Trim":"kept ","accept":"b","Content-Type":"text/plain; charset=utf-8"})");

  struct Case {
    const char* name;
    std::string method;
    Json headers;
    std::string contentTypeSent;  // "" when none
    QByteArray body;
  };
  // A text or xml type without a charset gets utf-8 appended, while JSON is left as it is. A
  // declared charset is kept and the body is encoded to match: with latin1 the two bytes C3 A9
  // become the single byte E9. GET loses both the body and its type, but DELETE keeps them.
  const Case cases[] = {
      {"json kept", "POST", {{"Content-Type", "application/json"}}, "application/json", "caf\xC3\xA9"},
      {"text gets charset", "PUT", {{"content-type", "text/xml"}}, "text/xml; charset=utf-8", "caf\xC3\xA9"},
      {"xml suffix", "PATCH", {{"Content-Type", "application/atom+xml"}}, "application/atom+xml; charset=utf-8",
       "caf\xC3\xA9"},
      {"latin1 encoded", "POST", {{"Content-Type", "text/plain; charset=latin1"}}, "text/plain; charset=latin1",
       "caf\xE9"},
      {"get carries no body", "GET", Json::object(), "", ""},
      {"delete gets body", "DELETE", Json::object(), "text/plain; charset=utf-8", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    PreparedRequest q = prepareHttpRequest(makeRequest(c.method, "http://example.com", c.headers, "caf\xC3\xA9"));
    // Searched without regard to case, since some rows spell the name in lower case and the
    // prepared request keeps that spelling.
    std::string sent;
    for (auto it = q.headers.begin(); it != q.headers.end(); ++it)
      if (QString::fromStdString(it.key()).toLower() == "content-type") sent = it.value();
    EXPECT_EQ(sent, c.contentTypeSent) << c.name;
    EXPECT_EQ(q.body, c.body) << c.name;
  }
  // An unknown charset in a request is an error, unlike in a response, where an unknown name falls
  // back to latin1.
  EXPECT_NE(failureOf([] {
              prepareHttpRequest(makeRequest("POST", "http://e.com", {{"Content-Type", "text/plain; charset=klingon"}}));
            }),
            "");
  // The character é has no us-ascii form, so preparing must fail instead of sending a replacement
  // character.
  EXPECT_NE(failureOf([] { prepareHttpRequest(makeRequest("POST", "http://e.com", {{"Content-Type", "text/plain; charset=us-ascii"}}, "\xC3\xA9")); }),
            "");
}

TEST(HttpExchange, ResponseTextChoosesTheCharsetStrictly) {
  // E9 opens a three-byte sequence in UTF-8 and nothing follows it, so strict decoding fails; in
  // latin1 the same byte is é. The one body therefore tells which charset was chosen.
  const QByteArray invalidUtf8 = "caf\xE9";
  struct Case {
    const char* name;
    const char* contentType;  // nullptr: no header
    QByteArray body;
    int status;
    QByteArray reason;
    QString text;  // "!" when decoding must fail
  };
  // Without a usable charset the text is latin1, except for JSON, which defaults to UTF-8. An
  // empty body with status 404 or 500 is replaced by an error line, and a blank reason leaves no
  // trailing space there. The failing rows cover ED A0 80 (the surrogate U+D800), C0 AF (an
  // overlong slash) and F4 90 80 80 (U+110000). The row with a NUL passes a length of 4, since the
  // byte array would otherwise end at the NUL.
  const Case cases[] = {
      {"utf-8 declared", "text/plain; charset=UTF-8", "caf\xC3\xA9", 200, "OK", QString::fromUtf8("caf\xC3\xA9")},
      {"invalid utf-8 fails", "text/plain; charset=utf-8", invalidUtf8, 200, "OK", "!"},
      {"no content type is latin1", nullptr, invalidUtf8, 200, "OK", QString::fromLatin1("caf\xE9")},
      {"utf8 without hyphen is unknown", "text/plain; charset=utf8", invalidUtf8, 200, "OK", QString::fromLatin1("caf\xE9")},
      {"json defaults to utf-8", "application/json", "\"\xC3\xA9\"", 200, "OK", QString::fromUtf8("\"\xC3\xA9\"")},
      {"ascii alias", "text/plain; charset=\"ASCII\"", "abc", 200, "OK", "abc"},
      {"ascii rejects high bytes", "text/plain; charset=us-ascii", invalidUtf8, 200, "OK", "!"},
      {"empty 404", nullptr, "", 404, "Not Found", "Error: HTTP 404 Not Found"},
      {"empty 500 without reason", nullptr, "", 500, " ", "Error: HTTP 500"},
      {"empty 204", nullptr, "", 204, "No Content", ""},
      {"404 with body", nullptr, "gone", 404, "Not Found", "gone"},
      {"initial byte order mark kept", "application/json", "\xEF\xBB\xBF[1]", 200, "OK", QString(QChar(0xFEFF)) + "[1]"},
      {"latin1 nul and high bytes", nullptr, QByteArray("a\0\xFF\x80", 4), 200, "OK", QString::fromLatin1(QByteArray("a\0\xFF\x80", 4))},
      {"encoded surrogate fails", "application/json", "\xED\xA0\x80", 200, "OK", "!"},
      {"overlong form fails", "application/json", "\xC0\xAF", 200, "OK", "!"},
      {"cut sequence fails", "application/json", "ab\xE2\x82", 200, "OK", "!"},
      {"four-byte character", "application/json", "\xF0\x9F\x98\x80", 200, "OK", QString::fromUtf8("\xF0\x9F\x98\x80")},
      {"beyond U+10FFFF fails", "application/json", "\xF4\x90\x80\x80", 200, "OK", "!"},
  };
  // The text the send path stores is the same text in UTF-8, made without the UTF-16 copy.
  for (const auto& c : cases) {
    RawResponse r;
    r.statusCode = c.status;
    r.reasonPhrase = c.reason;
    r.body = c.body;
    // Left out entirely for nullptr, so that the row tests a missing header and not an empty one.
    if (c.contentType) r.headers["content-type"] = c.contentType;
    if (c.text == "!") {
      EXPECT_NE(failureOf([&] { responseText(r); }), "") << c.name;
      // Both decoders must give the same error text, not merely both fail, so callers can use
      // either one.
      EXPECT_EQ(failureOf([&] { responseTextUtf8(r); }), failureOf([&] { responseText(r); })) << c.name;
    } else {
      EXPECT_EQ(responseText(r), c.text) << c.name;
      EXPECT_EQ(responseTextUtf8(r), c.text.toStdString()) << c.name;
    }
  }
}

// Checks what the server received, so it also covers anything changed between preparing and
// sending. The two spellings of X-One must arrive as one header with the later value.
TEST(HttpExchange, SendsOverTheWireAsPrepared) {
  LocalHttpServer server;
  server.echo("/echo");
  const RawResponse posted = send(makeRequest("post", server.url("/echo?q=1").toStdString(),
                                              {{"X-One", "1"}, {"x-one", "2"}}, "payload"));
  EXPECT_EQ(posted.statusCode, 200);
  EXPECT_EQ(posted.reasonPhrase, "OK");
  EXPECT_EQ(textOf(posted.headers, "content-type"), "application/json");
  const auto sent = server.lastRequest();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/echo?q=1");
  EXPECT_EQ(sent.header("x-one"), "2");
  EXPECT_EQ(sent.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(sent.body, "payload");

  // The body given with a GET is dropped before sending, and no content type is added for it.
  send(makeRequest("GET", server.url("/echo").toStdString(), Json::object(), "ignored"));
  EXPECT_EQ(server.lastRequest().body, "");
  EXPECT_FALSE(server.lastRequest().hasHeader("content-type"));
}

TEST(HttpExchange, HeadAndEmptyBodies) {
  LocalHttpServer server;
  HttpRoute missing;
  missing.status = 404;
  // Emptied explicitly so that the 404 has no body in any case, which is the condition for the
  // error line.
  missing.body = "";
  server.route("/missing", missing);
  HttpRoute headBody;
  headBody.body = "not for HEAD";
  server.route("/head", headBody);
  HttpRoute noContent;
  noContent.status = 204;
  server.route("/empty", noContent);

  EXPECT_EQ(responseText(send(makeRequest("HEAD", server.url("/missing").toStdString()))), "Error: HTTP 404 Not Found");
  // The route does have a body, but an answer to HEAD carries none, so the client must finish with
  // an empty one instead of waiting for it.
  EXPECT_EQ(send(makeRequest("HEAD", server.url("/head").toStdString())).body, "");
  const RawResponse empty = send(makeRequest("GET", server.url("/empty").toStdString()));
  EXPECT_EQ(empty.statusCode, 204);
  EXPECT_EQ(responseText(empty), "");
}

// The limit itself is still allowed: a body of exactly kMaxResponseBytes arrives whole, and one
// byte more fails.
TEST(HttpExchange, SizeCapAtTheByteAndWhileStreaming) {
  LocalHttpServer server;
  HttpRoute exact;
  exact.body = QByteArray(kMaxResponseBytes, 'a');
  server.route("/exact", exact);
  HttpRoute over = exact;
  over.body.append('b');
  server.route("/over", over);
  EXPECT_EQ(send(makeRequest("GET", server.url("/exact").toStdString())).body.size(), kMaxResponseBytes);
  EXPECT_EQ(sendFailure(makeRequest("GET", server.url("/over").toStdString())), "Exception: Response exceeded 5 MB limit.");

  // A slow endless-looking body is cut once the cap is passed, long before it would end.
  HttpLimits small;
  // With chunks of 200 bytes, five make exactly 1000 and are allowed, so the sixth, at 1200, is
  // the one that fails. The sentence still says 5 MB because its text does not follow the limit.
  small.maxBodyBytes = 1000;
  LimitsGuard guard(small);
  HttpRoute slow;
  slow.body = QByteArray(100 * 200, 'x');
  slow.chunkSize = 200;
  slow.chunkDelayMs = 20;
  // Without a declared length the client cannot refuse up front and has to count the bytes as they
  // arrive.
  slow.omitContentLength = true;
  server.route("/slow", slow);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(sendFailure(makeRequest("GET", server.url("/slow").toStdString())), "Exception: Response exceeded 5 MB limit.");
  // The whole body would take about 100 chunks times 20 ms, or 2 seconds, so finishing within one
  // second shows the transfer was cut short.
  EXPECT_LT(clock.elapsed(), 1000);
}

TEST(HttpExchange, HeadTimeoutAndBodyStall) {
  LocalHttpServer server;
  HttpRoute late;
  late.headDelayMs = 3000;
  server.route("/late", late);
  HttpRoute stalled;
  stalled.body = QByteArray(100, 'x');
  // The head and the first 10 of 100 bytes arrive, so the head limit is met and only the stall
  // limit can end this request.
  stalled.stallAfterBytes = 10;
  server.route("/stall", stalled);
  HttpRoute slowButSteady;
  // Five chunks 60 ms apart take about 300 ms, twice the 150 ms limits, yet no single gap reaches
  // 150 ms. The stall limit must therefore restart with each arriving piece.
  slowButSteady.body = QByteArray(50, 'y');
  slowButSteady.chunkSize = 10;
  slowButSteady.chunkDelayMs = 60;
  server.route("/steady", slowButSteady);

  HttpLimits limits;
  limits.headTimeout = std::chrono::milliseconds(150);
  limits.bodyStallTimeout = std::chrono::milliseconds(150);
  LimitsGuard guard(limits);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(sendFailure(makeRequest("GET", server.url("/late").toStdString())),
            "Exception: Request timed out after 30 seconds.");
  // The server holds its head back for 3000 ms, so staying under 2000 shows that the client gave
  // up by itself. The sentence names 30 seconds whatever the limit is set to.
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_EQ(sendFailure(makeRequest("GET", server.url("/stall").toStdString())),
            "Response body stopped arriving for 30 seconds.");
  // The head limit does not cover the body: a body slower than the head limit in total still arrives.
  EXPECT_EQ(send(makeRequest("GET", server.url("/steady").toStdString())).body, slowButSteady.body);
}

TEST(HttpExchange, RedirectsAreFollowedAtMostFiveTimes) {
  LocalHttpServer server;
  HttpRoute done;
  done.body = "arrived";
  server.route("/r0", done);
  // Builds a chain in which /rN needs N redirects to reach /r0, so /r5 uses up the five allowed
  // and /r6 needs one too many. Statuses 302 and 307 alternate, so both count towards the same
  // limit.
  for (int i = 1; i <= 6; ++i)
    server.redirect("/r" + QByteArray::number(i), "/r" + QString::number(i - 1), i % 2 ? 302 : 307);
  EXPECT_EQ(send(makeRequest("GET", server.url("/r5").toStdString())).body, "arrived");
  EXPECT_EQ(sendFailure(makeRequest("GET", server.url("/r6").toStdString())), kRedirectLimitMessage);

  // A 303 turns the POST into a GET, and the content type has to go with the body it described.
  server.redirect("/see-other", "/echo", 303);
  server.echo("/echo");
  send(makeRequest("POST", server.url("/see-other").toStdString(), {{"Content-Type", "application/json"}}, "{}"));
  EXPECT_EQ(server.lastRequest().method, "GET");
  EXPECT_FALSE(server.lastRequest().hasHeader("content-type"));

  // Redirect targets go through the same checks as a typed address and fail with the same
  // sentences.
  server.redirect("/to-ftp", "ftp://127.0.0.1/x");
  server.redirect("/to-creds", "http://ann:pw@127.0.0.1/x");
  EXPECT_EQ(sendFailure(makeRequest("GET", server.url("/to-ftp").toStdString())),
            "Exception: Only HTTP and HTTPS URLs are allowed.");
  EXPECT_EQ(sendFailure(makeRequest("GET", server.url("/to-creds").toStdString())),
            "Exception: Credentials in URLs are not allowed. Use headers instead.");
}

// Both servers listen at the same time and so have different ports, which is enough to make them
// different origins.
TEST(HttpExchange, RedirectsLeavingTheOriginDropCredentials) {
  LocalHttpServer first;
  LocalHttpServer other;
  other.echo("/echo");
  first.echo("/echo");
  // 307 keeps the method and body, so the redirected request still has a content type whose
  // survival can be checked.
  first.redirect("/away", other.url("/echo"), 307);
  first.redirect("/home", "/echo", 307);
  const Json secrets = {{"Authorization", "Bearer t"}, {"Cookie", "s=1"}, {"X-API-Key", "k"},
                        {"Proxy-Authorization", "p"}, {"Private-Token", "t"}, {"X-Access-Token", "t"},
                        {"X-Trace", "t"}, {"Accept", "application/json"}, {"User-Agent", "ua"},
                        {"Content-Type", "text/plain"}};

  // Leaving the origin, only the harmless headers of a short list go along: any other name may be
  // a credential.
  send(makeRequest("POST", first.url("/away").toStdString(), secrets, "body"));
  const auto away = other.lastRequest();
  for (const char* name :
       {"authorization", "cookie", "x-api-key", "proxy-authorization", "private-token", "x-access-token", "x-trace"})
    EXPECT_FALSE(away.hasHeader(name)) << name;
  EXPECT_EQ(away.header("accept"), "application/json");
  EXPECT_EQ(away.header("user-agent"), "ua");
  // The charset was added when the request was prepared, and it is the prepared value that travels
  // on.
  EXPECT_EQ(away.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(away.method, "POST");
  EXPECT_EQ(away.body, "body");

  // The counterpart within one origin: here the credentials must stay, or requests that need them
  // would break on a local redirect.
  send(makeRequest("GET", first.url("/home").toStdString(), secrets));
  EXPECT_EQ(first.lastRequest().header("authorization"), "Bearer t");
  EXPECT_EQ(first.lastRequest().header("x-api-key"), "k");
  EXPECT_EQ(first.lastRequest().header("private-token"), "t");
}

// Calls the redirect functions directly, so no TLS server is needed. Going from https to http is
// refused even on the same host, while http to https is accepted. It still counts as another
// origin, however, whereas a spelled-out default port or a capital in the host makes no
// difference.
TEST(HttpExchange, RedirectRulesForOtherSchemes) {
  const QUrl secure("https://api.example.com/a");
  EXPECT_EQ(failureOf([&] { redirectTarget(secure, "http://api.example.com/b"); }),
            std::string("Exception: ") + kRedirectDowngradeMessage);
  EXPECT_EQ(redirectTarget(secure, "/b").toString().toStdString(), "https://api.example.com/b");
  EXPECT_EQ(redirectTarget(QUrl("http://a.test/x"), "https://a.test/y").scheme().toStdString(), "https");
  EXPECT_FALSE(sameOrigin(QUrl("http://a.test/"), QUrl("https://a.test/")));
  EXPECT_TRUE(sameOrigin(QUrl("http://a.test/"), QUrl("http://A.test:80/z")));
}

TEST(HttpExchange, NetworkFailuresPassThroughAndClientsClose) {
  quint16 closedPort;
  {
    LocalHttpServer gone;
    // The port is noted while the server holds it and is free again once the block ends, so a
    // connection to it should be refused.
    closedPort = gone.port();
  }
  const std::string error = sendFailure(makeRequest("GET", "http://127.0.0.1:" + std::to_string(closedPort) + "/"));
  EXPECT_NE(error, "");
  // rfind from position 0 tests for a prefix, so this says that network errors keep their own
  // text, without the "Exception: " that validation errors carry.
  EXPECT_EQ(error.rfind("Exception: ", 0), std::string::npos) << error;

  LocalHttpServer server;
  HttpRoute ok;
  ok.body = "x";
  server.route("/ok", ok);
  for (int i = 0; i < 3; ++i) send(makeRequest("GET", server.url("/ok").toStdString()));
  // Closing is completed by the event loop, after send has returned, so the count may reach zero a
  // little later.
  EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }, 3000));
}

TEST(HttpExchange, RecordsTheCurlHistoryEntry) {
  test::TempSupportDir dir;
  WorkspaceStore store;
  // An entry of another request is put in first, to show that recording adds to the map and does
  // not replace it.
  store.pluginData["requestCurlHistory"] = {{"other", {{"revision", "1"}}}};
  LocalHttpServer server;
  server.echo("/echo");
  RequestRecord request = makeRequest("post", server.url("/echo").toStdString(), {{"X-A", "1"}}, "b");
  send(request, &store, true);
  const Json history = store.pluginData["requestCurlHistory"];
  ASSERT_TRUE(history.contains("other"));
  const Json entry = history["req-1"];
  // The value is not predictable here, so the test asks just that it is there.
  EXPECT_FALSE(textOf(entry, "revision").empty());
  // The entry holds the prepared request, not the one typed: "post" has become "POST" and the
  // content type has been added.
  EXPECT_EQ(entry["request"].dump(),
            Json({{"method", "POST"},
                  {"url", server.url("/echo").toStdString()},
                  {"headers", {{"X-A", "1"}, {"Content-Type", "text/plain; charset=utf-8"}}},
                  {"body", "b"}})
                .dump());

  // A failure before the exchange writes nothing; one after it leaves the entry written.
  WorkspaceStore fresh;
  sendFailure(makeRequest("GET", ""));
  // Whether send throws is not the point here; the error is swallowed so that the store can be
  // inspected afterwards.
  try {
    send(makeRequest("GET", ""), &fresh, true);
  } catch (...) {
  }
  EXPECT_FALSE(fresh.pluginData.contains("requestCurlHistory"));
  try {
    // The address passes validation, so the entry is written even though the connection is
    // expected to fail.
    send(makeRequest("GET", "http://127.0.0.1:1/"), &fresh, true);
  } catch (...) {
  }
  // The subscript creates a null value if the key is missing, and contains is false on null, so a
  // missing entry fails the check instead of throwing.
  EXPECT_TRUE(fresh.pluginData["requestCurlHistory"].contains("req-1"));
}

}  // namespace
}  // namespace korvane
