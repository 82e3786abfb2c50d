// The exchange against peers that send exact bytes: what goes out, replies that are broken, endless
// or compressed, and the bounds that end an exchange.
#include "requests/http_content_decoding.h"
#include "requests/http_exchange.h"
#include "requests/http_wire.h"

#include "core/error.h"
#include "core/tasks.h"
#include "support/local_http_server.h"
#include "support/raw_http_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <functional>
#include <memory>

namespace korvane {
namespace {

using test::HttpRoute;
using test::LocalHttpServer;
using test::RawHttpPeer;
using test::RawReply;
using test::RawStep;

RequestRecord makeRequest(const std::string& method, const QString& url, Json headers = Json::object(),
                          const std::string& body = {}) {
  RequestRecord r;
  r.id = "req-1";
  r.method = method;
  r.url = url.toStdString();
  r.headers = std::move(headers);
  r.body = body;
  return r;
}

// Runs this thread's event loop in slices of up to 10 ms, so that client and peer sockets both
// make progress while the test waits. The condition is asked once more at the end, so one that
// came true in the last slice still counts.
bool wireWaitUntil(const std::function<bool()>& done, int deadlineMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < deadlineMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Filled in by the coroutine and read by the waiting test. The flag is needed because an empty
// error alone could mean either success or a send that is still running.
struct Outcome {
  bool ended = false;
  std::string error;  // the failure's text form, "" on success
  RawResponse response;
};

// Both parameters are taken by value: a coroutine keeps such copies in its own frame, so they stay
// valid across the co_await after the caller's statement has ended. A failure becomes text here,
// which lets the tests compare it with a sentence.
QCoro::Task<> runSend(RequestRecord request, std::shared_ptr<Outcome> outcome) {
  try {
    outcome->response = co_await sendHttpRequest(nullptr, request, false);
  } catch (const std::exception& e) {
    outcome->error = errorText(e);
  }
  // Set last on both paths, so whoever sees it true finds the response or the error already in
  // place.
  outcome->ended = true;
}

// Sends and waits at most deadlineMs; a send still running then fails the test instead of hanging it.
Outcome sendWithin(const RequestRecord& request, int deadlineMs = 5000) {
  // Shared with the coroutine because a send that misses the deadline keeps running and writes its
  // result later, when this function has already returned.
  auto outcome = std::make_shared<Outcome>();
  startDetached(runSend(request, outcome), "test send");
  EXPECT_TRUE(wireWaitUntil([&] { return outcome->ended; }, deadlineMs)) << "the exchange did not end in time";
  return *outcome;
}

// Failures raised with one of the client's own sentences carry this prefix in their text form. The
// TLS tests rely on the reverse: a socket's description comes without it.
std::string failure(const char* sentence) { return std::string("Exception: ") + sentence; }

// Restores the real limits after a test that changed them.
struct WireLimitsGuard {
  // The destructor also runs when an ASSERT leaves the test early. It puts back
  // default-constructed limits, not the ones that were set before, so guards must not be nested.
  explicit WireLimitsGuard(HttpLimits limits) { setHttpLimitsForTesting(limits); }
  ~WireLimitsGuard() { setHttpLimitsForTesting(HttpLimits{}); }
};

// Limits short enough that a reply the client waits on by mistake ends the test quickly, with a
// sentence no case expects.
HttpLimits shortLimits() {
  // 3000 ms lies below the 5000 ms that sendWithin waits by default, so a stuck exchange is ended
  // by its own limit and reports an error before the test gives up on it.
  HttpLimits limits;
  limits.headTimeout = std::chrono::milliseconds(3000);
  limits.bodyStallTimeout = std::chrono::milliseconds(3000);
  limits.totalTimeout = std::chrono::milliseconds(3000);
  return limits;
}

// The window bits also choose the wrapping: MAX_WBITS gives a zlib stream, the negative value raw
// deflate without header or checksum, and 16 more than MAX_WBITS a gzip stream.
QByteArray zlibCompressed(const QByteArray& data, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings made by deflateInit2, so it is asked for after that call.
  // With this much room a single deflate call with Z_FINISH completes the stream.
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // The real size has to be read before deflateEnd releases the stream's state.
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

QByteArray gzipped(const QByteArray& data) { return zlibCompressed(data, 16 + MAX_WBITS); }

QByteArray zstdCompressed(const QByteArray& data) {
  QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(data.size()))), '\0');
  const size_t written = ZSTD_compress(out.data(), static_cast<size_t>(out.size()), data.constData(),
                                       static_cast<size_t>(data.size()), 19);
  // A failed compression gives an empty array, since the returned value is then an error code and
  // not a length.
  out.resize(ZSTD_isError(written) ? 0 : static_cast<qsizetype>(written));
  return out;
}

// A zstd frame of unknown length that asks the reader for a 2^windowLog byte window.
QByteArray zstdWithWindow(const QByteArray& data, int windowLog) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
  // The output has to hold the entire frame, because the loop below never empties or enlarges the
  // buffer.
  QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(data.size())) + 64), '\0');
  ZSTD_inBuffer in{data.constData(), static_cast<size_t>(data.size()), 0};
  ZSTD_outBuffer write{out.data(), static_cast<size_t>(out.size()), 0};
  // Started without a size, so the frame keeps the window it was given.
  ZSTD_compressStream2(context, &write, &in, ZSTD_e_continue);
  // With ZSTD_e_end the call returns how much is still to be flushed; zero means the frame is
  // complete.
  while (ZSTD_compressStream2(context, &write, &in, ZSTD_e_end) > 0) {
  }
  ZSTD_freeCCtx(context);
  out.resize(static_cast<qsizetype>(write.pos));
  return out;
}

// Ends with the blank line that closes the head, so chunks can be appended directly. To add
// another field, a case first chops off the last two bytes.
const QByteArray kOkChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(HttpWire, SendsExactlyWhatTheRequestHolds) {
  RawReply reply;
  reply.steps = {{"HTTP/1.1 204 No Content\r\n\r\n"}};
  RawHttpPeer peer(reply);
  const QByteArray host = "127.0.0.1:" + peer.url("").section(':', 2).toLatin1();

  ASSERT_EQ(sendWithin(makeRequest("GET", peer.url("/p?q=a%20b"), {{"X-A", "1"}})).error, "");
  // The whole request is compared, so field order counts as well: Host first, then the request's
  // own fields, then Connection. The escaped blank in the query must go out unchanged.
  EXPECT_EQ(peer.lastRequest(), "GET /p?q=a%20b HTTP/1.1\r\nHost: " + host + "\r\nX-A: 1\r\nConnection: close\r\n\r\n");

  // The request's own framing headers give way to the real ones; its Host is kept.
  const Json headers = {{"Content-Type", "application/json"}, {"Content-Length", "99"}, {"Connection", "keep-alive"},
                        {"Host", "api.test"}};
  // Host is listed last here but still goes out first, the length 99 becomes 2 for the two bytes
  // of "{}", and a URL without a path is requested as "/".
  ASSERT_EQ(sendWithin(makeRequest("POST", peer.url(""), headers, "{}")).error, "");
  EXPECT_EQ(peer.lastRequest(), "POST / HTTP/1.1\r\nHost: api.test\r\nContent-Type: application/json\r\n"
                                "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
}

TEST(HttpWire, WellFormedRepliesAreReadWhole) {
  struct Case {
    const char* name;
    QList<RawStep> steps;
    QByteArray body;
  };
  // One byte per step lets status line, size lines and line ends be split at every position, so
  // the parser has to keep its state between reads.
  QList<RawStep> byteByByte;
  for (char c : QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"))
    byteByByte.append({QByteArray(1, c), 1});
  // Chunk sizes are hexadecimal: in the first case "5;x=y" announces 5 bytes and "A " 10, which
  // makes 15 bytes of body, with the extension, the blank and the trailer left out. The interim
  // 100 head is dropped and the head after it is read as the real one.
  const Case cases[] = {
      {"chunks with extensions and trailers", {{kOkChunkedHead + "5;x=y\r\nhello\r\nA \r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n"}},
       "hello0123456789"},
      {"chunked read a byte at a time", byteByByte, "abcde"},
      {"interim head first", {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, "ok"},
      {"body until close", {{"HTTP/1.0 200 OK\r\n\r\nuntil "}, {"close", 20}}, "until close"},
      {"repeated equal lengths", {{"HTTP/1.1 200 OK\r\nContent-Length: 3, 3\r\n\r\nabc"}}, "abc"},
      {"chunked wins over a length", {{kOkChunkedHead.chopped(2) + "Content-Length: 99\r\n\r\n1\r\nx\r\n0\r\n\r\n"}}, "x"},
      {"bare line feeds", {{"HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\nhi\n0\n\n"}}, "hi"},
  };
  WireLimitsGuard guard(shortLimits());
  for (const auto& c : cases) {
    RawReply reply;
    reply.steps = c.steps;
    // The body without a length or chunks has no other end than the closed connection.
    reply.closeAfter = true;
    RawHttpPeer peer(reply);
    const Outcome outcome = sendWithin(makeRequest("GET", peer.url()));
    EXPECT_EQ(outcome.error, "") << c.name;
    EXPECT_EQ(outcome.response.body, c.body) << c.name;
  }
}

TEST(HttpWire, FoldedFieldLinesContinueTheFieldAboveWithOneSpace) {
  // Older servers and proxies still fold long fields; the fold reads as a single space.
  RawReply reply;
  // The line holding just one blank is an empty fold and not the end of the head. X-B therefore
  // continues with " 3" and reads "2 3", which is then joined to the earlier X-B field as "1, 2
  // 3".
  reply.steps = {{"HTTP/1.1 200 OK\r\nX-A: first\r\n  second\r\n\tthird\r\nX-B: 1\r\nX-B: 2\r\n \r\n"
                  " 3\r\nContent-Length: 2\r\n\r\nok"}};
  reply.closeAfter = true;
  RawHttpPeer peer(reply);
  WireLimitsGuard guard(shortLimits());
  const Outcome outcome = sendWithin(makeRequest("GET", peer.url()));
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.response.body, "ok");
  EXPECT_EQ(textOf(outcome.response.headers, "x-a"), "first second third");
  EXPECT_EQ(textOf(outcome.response.headers, "x-b"), "1, 2 3");
}

TEST(HttpWire, BrokenRepliesFailAtOnceWithTheirSentence) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool close;  // the peer closes after the bytes; otherwise it stays silent and open
    const char* error;
  };
  // The field line never ends, so it has to be refused for its size while the head is still
  // incomplete.
  const QByteArray hugeHead = "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(10 * 1024 * 1024, 'a');
  // Where the peer stays open, the bytes alone must be enough to fail; waiting for more would end
  // in a timeout with another sentence. In "chunk data too long" the size 2 covers "he", and "ll"
  // stands where the line end belongs. The cut gzip and zstd replies give no length, so the close
  // is a valid end of the body and just the decoder can notice the missing rest.
  const Case cases[] = {
      {"broken chunk size", kOkChunkedHead + "5\r\nhello\r\nZZ\r\nmore", false, kBadChunkMessage},
      {"chunk data too long", kOkChunkedHead + "2\r\nhello\r\n", false, kBadChunkMessage},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", false, kBadContentLengthMessage},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", false, kBadContentLengthMessage},
      {"lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello", false, kBadContentLengthMessage},
      {"10 MB head", hugeHead, false, kHeadTooLargeMessage},
      {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", false, kBadStatusLineMessage},
      {"status without digits", "HTTP/1.1 2x0 OK\r\n\r\n", false, kBadStatusLineMessage},
      {"header without colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", false, kBadHeaderLineMessage},
      {"fold before any field", "HTTP/1.1 200 OK\r\n  more\r\n\r\n", false, kBadHeaderLineMessage},
      {"space before colon", "HTTP/1.1 200 OK\r\nX-A : 1\r\n\r\n", false, kBadHeaderLineMessage},
      {"unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, kBadTransferEncodingMessage},
      {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false, kProtocolSwitchMessage},
      {"unknown content coding", "HTTP/1.1 200 OK\r\nContent-Encoding: compress\r\nContent-Length: 2\r\n\r\nab", false,
       kUnsupportedContentEncodingMessage},
      {"not gzip after all", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", false,
       kBadContentEncodingMessage},
      {"not zstd after all", "HTTP/1.1 200 OK\r\nContent-Encoding: zstd\r\nContent-Length: 4\r\n\r\nabcd", false,
       kBadContentEncodingMessage},
      {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, kTruncatedBodyMessage},
      {"chunked without its last chunk", kOkChunkedHead + "3\r\nabc\r\n", true, kTruncatedBodyMessage},
      {"cut gzip stream", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzipped("some text").left(8), true,
       kBadContentEncodingMessage},
      {"cut zstd stream", "HTTP/1.1 200 OK\r\nContent-Encoding: zstd\r\n\r\n" + zstdCompressed("some text").left(8), true,
       kBadContentEncodingMessage},
      {"head cut short", "HTTP/1.1 200 OK\r\nX-A: 1\r\n", true, kTruncatedHeadMessage},
      {"nothing at all", "", true, kEmptyReplyMessage},
  };
  WireLimitsGuard guard(shortLimits());
  for (const auto& c : cases) {
    RawReply reply;
    reply.steps = {{c.bytes}};
    reply.closeAfter = c.close;
    RawHttpPeer peer(reply);
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = sendWithin(makeRequest("GET", peer.url()));
    EXPECT_EQ(outcome.error, failure(c.error)) << c.name;
    // Below the 3000 ms of the short limits, so a pass shows that the reply was refused for its
    // content and not by a timer.
    EXPECT_LT(clock.elapsed(), 2000) << c.name;
  }
}

TEST(HttpWire, EndlessBodyIsCutAtTheCapAndTheConnectionClosed) {
  // 64 KB chunks for as long as the client reads them.
  RawReply reply;
  reply.steps = {{kOkChunkedHead}};
  // "10000" is hexadecimal for 65536, the size of the data that follows. Each chunk is well
  // formed, so the body's total size is what has to stop the exchange.
  reply.endless = [] { return "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n"; };
  RawHttpPeer peer(reply);
  HttpLimits limits;
  // Leaves time for the cap to be reached first; running into the time bound would give a
  // different sentence.
  limits.totalTimeout = std::chrono::milliseconds(20000);
  WireLimitsGuard guard(limits);

  EXPECT_EQ(sendWithin(makeRequest("GET", peer.url()), 20000).error, failure(kBodyTooLargeMessage));
  // The send can fail before the peer has noticed the disconnect, so the event loop has to run on
  // until it does.
  EXPECT_TRUE(wireWaitUntil([&] { return peer.clientLeft(); }, 3000));
  // Whatever the peer got rid of beyond the cap sits in socket buffers, not in the client.
  EXPECT_LT(peer.bytesWritten(), 64 * 1024 * 1024);
}

TEST(HttpWire, TricklingBodyEndsAtTheExchangeBound) {
  RawReply reply;
  reply.steps = {{kOkChunkedHead}};
  // One body byte every 50 ms keeps the connection from falling silent, and about eight bytes in
  // 400 ms stay far below the size cap. That leaves the bound on the total time to end the
  // exchange.
  reply.endless = [] { return QByteArray("1\r\nx\r\n"); };
  reply.endlessIntervalMs = 50;
  RawHttpPeer peer(reply);
  HttpLimits limits;
  limits.totalTimeout = std::chrono::milliseconds(400);
  WireLimitsGuard guard(limits);

  EXPECT_EQ(sendWithin(makeRequest("GET", peer.url())).error, failure(kExchangeTimedOutMessage));
  EXPECT_TRUE(wireWaitUntil([&] { return peer.clientLeft(); }, 3000));
}

TEST(HttpWire, BodiesAreDecodedByContentEncoding) {
  const QByteArray text = "decoded body text, decoded body text";
  struct Case {
    const char* name;
    QByteArray encoding;
    QByteArray body;
    QByteArray expected;  // empty: the send fails with the cap's sentence
  };
  // Zeros shrink to a few kilobytes, so the bytes on the wire look harmless and the cap has to be
  // applied to the decoded size.
  const QByteArray sixMegabytes(6 * 1024 * 1024, '\0');
  // Content-Encoding lists codings in the order they were applied, so decoding starts from the
  // last: for "deflate, gzip" the gzip layer comes off first. Names match in any letter case, and
  // "deflate" covers both the zlib form and raw data. The brotli arrays are given their lengths
  // because a zero byte would otherwise end the array early.
  const Case cases[] = {
      {"gzip", "gzip", gzipped(text), text},
      {"deflate", "deflate", zlibCompressed(text, MAX_WBITS), text},
      {"raw deflate", "Deflate", zlibCompressed(text, -MAX_WBITS), text},
      {"brotli", "br", QByteArray("\x0b\x05\x80\x62\x72\x6f\x74\x6c\x69\x20\x62\x6f\x64\x79\x03", 15), "brotli body"},
      {"two codings", "deflate, gzip", gzipped(zlibCompressed(text, MAX_WBITS)), text},
      {"zstd", "zstd", zstdCompressed(text), text},
      {"zstd then gzip", "zstd, gzip", gzipped(zstdCompressed(text)), text},
      {"gzip then zstd", "gzip, ZSTD", zstdCompressed(gzipped(text)), text},
      {"two zstd frames", "zstd", zstdCompressed(text) + zstdCompressed(text), text + text},
      {"identity", "identity", text, text},
      {"gzip bomb", "gzip", gzipped(sixMegabytes), ""},
      {"brotli bomb", "br", QByteArray("\x9b\xff\xff\x5f\xf8\x27\x00\xe2\xb1\x40\x20\xf7\xfe\x0b", 14), ""},
      {"zstd bomb", "zstd", zstdCompressed(sixMegabytes), ""},
  };
  LocalHttpServer server;
  for (const auto& c : cases) {
    HttpRoute route;
    route.headers = {{"Content-Encoding", c.encoding}};
    route.body = c.body;
    server.route("/compressed", route);
    const Outcome outcome = sendWithin(
        makeRequest("GET", server.url("/compressed"), {{"Accept-Encoding", "gzip, deflate, br, zstd"}}));
    // An empty expectation stands for the failure, so a body that really decodes to nothing cannot
    // be listed here; the split test below has that case.
    if (c.expected.isEmpty()) {
      EXPECT_EQ(outcome.error, failure(kBodyTooLargeMessage)) << c.name;
    } else {
      EXPECT_EQ(outcome.error, "") << c.name;
      EXPECT_EQ(outcome.response.body, c.expected) << c.name;
    }
  }
  // A header the request sets itself must arrive unchanged and not be replaced by the client's own
  // list.
  EXPECT_EQ(server.lastRequest().header("accept-encoding"), "gzip, deflate, br, zstd");
}

TEST(HttpWire, ZstdBodiesDecodeFromAnySplitOfTheirBytes) {
  const QByteArray text = QByteArray("zstd body text, ").repeated(500);
  struct Case {
    const char* name;
    QByteArray bytes;
    QByteArray expected;
    qsizetype piece;
  };
  // Pieces of 7 bytes ignore where the first frame ends, so one piece can hold the end of one
  // frame and the start of the next. The empty frame produces no output but still has to count as
  // complete.
  const Case cases[] = {
      {"one frame, byte by byte", zstdCompressed(text), text, 1},
      {"two frames, 7 bytes at a time", zstdCompressed(text) + zstdCompressed("tail"), text + "tail", 7},
      {"empty frame", zstdCompressed(""), "", 1},
  };
  for (const auto& c : cases) {
    ContentDecoder decoder("zstd", 5 * 1024 * 1024);
    QByteArray body;
    // Each call appends what it could decode to the same body. The last piece may be shorter, as
    // mid() stops at the end of the array.
    for (qsizetype at = 0; at < c.bytes.size(); at += c.piece) decoder.decode(c.bytes.mid(at, c.piece), body);
    // Output alone does not prove that the stream was complete; finish() is the check that no
    // frame is left open.
    EXPECT_NO_THROW(decoder.finish()) << c.name;
    EXPECT_EQ(body, c.expected) << c.name;
  }
}

TEST(HttpWire, ZstdFramesMustEndAndKeepToAnEightMegabyteWindow) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const QByteArray text = "a small body";
  const QByteArray frame = zstdCompressed(text);
  // The window case is refused for what its frame header asks for, 2^24 bytes or 16 MB, although
  // the body itself has just 12 bytes.
  const Case cases[] = {
      {"cut after the header", frame.left(6)},
      {"a whole frame, then the start of another", frame + frame.left(6)},
      {"16 MB window", zstdWithWindow(text, 24)},
  };
  for (const auto& c : cases) {
    ContentDecoder decoder("zstd", 5 * 1024 * 1024);
    QByteArray body;
    // Both calls stand in the try block because a bad window can be refused while decoding,
    // whereas a cut frame may look merely unfinished until finish() is called.
    try {
      decoder.decode(c.bytes, body);
      decoder.finish();
      ADD_FAILURE() << c.name << ": decoded to " << body.toStdString();
    } catch (const AppException& e) {
      EXPECT_EQ(std::string(e.what()), kBadContentEncodingMessage) << c.name;
    }
  }
  // The same frames with the window the protocol allows decode.
  for (const int windowLog : {10, 23}) {
    // The exponents 10 and 23 ask for windows of 1 KB and 8 MB; the second is exactly the limit
    // and must still be accepted.
    ContentDecoder decoder("zstd", 5 * 1024 * 1024);
    QByteArray body;
    decoder.decode(zstdWithWindow(text, windowLog), body);
    decoder.finish();
    EXPECT_EQ(body, text) << windowLog;
  }
}

// A TLS server on 127.0.0.1 with a self-signed certificate no authority vouches for.
class UntrustedTlsServer : public QTcpServer {
 public:
  // Port 0 lets the system pick a free port, which the test reads back with serverPort().
  UntrustedTlsServer() { listen(QHostAddress::LocalHost, 0); }
  // Turns true once the server side of a handshake has completed, so it shows whether a client
  // went along with the certificate.
  bool handshakeDone = false;

 protected:
  // Overridden because QTcpServer would wrap the connection in a plain QTcpSocket; the descriptor
  // has to go to a QSslSocket instead. The server is the socket's parent and deletes it at the
  // latest with itself.
  void incomingConnection(qintptr handle) override {
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(handle);
    // Certificate and key have to be set before startServerEncryption(), as the handshake presents
    // them.
    socket->setLocalCertificate(QSslCertificate(readFixture("self_signed.crt")));
    socket->setPrivateKey(QSslKey(readFixture("self_signed.key"), QSsl::Rsa));
    connect(socket, &QSslSocket::encrypted, this, [this] { handshakeDone = true; });
    // An encrypted socket signals readyRead for decrypted data, so "secret" goes out only to a
    // client that accepted the certificate and sent its request.
    connect(socket, &QSslSocket::readyRead, socket, [socket] {
      socket->readAll();
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
      socket->disconnectFromHost();
    });
    socket->startServerEncryption();
  }

 private:
  static QByteArray readFixture(const char* name) {
    QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/tls/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST(HttpWire, UntrustedCertificatesAreRefused) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  UntrustedTlsServer server;
  const Outcome outcome = sendWithin(makeRequest("GET", QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())));
  EXPECT_NE(outcome.error, "");
  // The error has to be the socket's own description, without the prefix of the client's
  // sentences, and the next check wants it to name the certificate as the cause.
  EXPECT_EQ(outcome.error.rfind("Exception: ", 0), std::string::npos) << outcome.error;
  EXPECT_NE(QString::fromStdString(outcome.error).indexOf("certificate", 0, Qt::CaseInsensitive), -1) << outcome.error;
  EXPECT_NE(outcome.response.body, "secret");
  // The refusal must come during the handshake, before any part of the request could be sent.
  EXPECT_FALSE(server.handshakeDone);
}

TEST(HttpWire, TlsHandshakeFailuresPassThrough) {
  // Plain HTTP where TLS was expected: the handshake fails with the socket's own description.
  RawReply reply;
  reply.steps = {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}};
  // The client opens with a TLS hello and never sends a readable request, so the peer must answer
  // without waiting for one.
  reply.answerAtOnce = true;
  RawHttpPeer peer(reply);
  QString url = peer.url();
  url.replace("http://", "https://");
  const Outcome outcome = sendWithin(makeRequest("GET", url));
  EXPECT_NE(outcome.error, "");
  EXPECT_EQ(outcome.error.rfind("Exception: ", 0), std::string::npos) << outcome.error;
}

}  // namespace
}  // namespace korvane
