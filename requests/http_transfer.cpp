/*
 * Drives one HTTP exchange from socket and timer signals. start arms the timers and opens the
 * first hop; arriving bytes go through readAvailable to the reader, and a finished head leads
 * either to a new hop or to the body, which pumpBody collects in response_. Exceptions caught by
 * guarded, expired timers and socket errors end in fail, a complete body in succeed. The first of
 * these to happen decides the outcome and emits finished, after which takeResult may be called.
 */
#include "requests/http_transfer.h"

#include "core/error.h"
#include "requests/http_content_decoding.h"
#include "requests/http_redirect.h"
#include "requests/http_socket.h"
#include "requests/http_wire.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace korvane {

HttpTransfer::HttpTransfer(PreparedRequest request, HttpLimits limits)
    : request_(std::move(request)), limits_(limits) {}

HttpTransfer::~HttpTransfer() { releaseSocket(); }

// Handlers run from Qt's event loop, which exceptions must not pass through, so whatever a step
// throws becomes the result of the exchange.
template <typename Fn>
void HttpTransfer::guarded(Fn&& step) {
  try {
    step();
  } catch (...) {
    fail(std::current_exception());
  }
}

void HttpTransfer::start() {
  auto timer = [this](std::chrono::milliseconds length, auto makeError) {
    auto* t = new QTimer(this);
    t->setSingleShot(true);
    connect(t, &QTimer::timeout, this, [this, makeError] { fail(makeError()); });
    t->setInterval(length);
    return t;
  };
  headTimer_ = timer(limits_.headTimeout, [] { return std::make_exception_ptr(AppException(std::string(kTimedOutMessage))); });
  stallTimer_ = timer(limits_.bodyStallTimeout, [] { return std::make_exception_ptr(std::runtime_error(kBodyStalledMessage)); });
  totalTimer_ = timer(limits_.totalTimeout,
                      [] { return std::make_exception_ptr(AppException(std::string(kExchangeTimedOutMessage))); });
  // Neither timer is restarted by sendHop, so the head limit spans all redirects up to the final
  // head. The stall timer waits for startBody.
  headTimer_->start();
  totalTimer_->start();
  guarded([this] { sendHop(); });
}

void HttpTransfer::sendHop() {
  // The old connection is cut off first, so its late signals cannot reach the new hop's reader.
  releaseSocket();
  reader_ = std::make_unique<ResponseReader>(request_.method == "HEAD", limits_);
  decoder_.reset();
  headSeen_ = false;
  closed_ = false;
  openResponseSocket(request_.url, this, socket_,
                     {&HttpTransfer::writeRequest, &HttpTransfer::onReadyRead, &HttpTransfer::onClosed,
                      &HttpTransfer::onSocketError});
}

void HttpTransfer::writeRequest() {
  if (done_ || !socket_) return;
  guarded([this] { socket_->write(requestBytes(request_)); });
}

void HttpTransfer::onReadyRead() {
  guarded([this] { readAvailable(); });
}

void HttpTransfer::readAvailable() {
  while (!done_ && socket_ && socket_->bytesAvailable() > 0) {
    reader_->append(socket_->read(kSocketReadBytes));
    if (!headSeen_) {
      if (!reader_->readHead()) continue;
      headSeen_ = true;
      // The socket and reader now belong to the next hop, so nothing more may be read for this
      // one.
      if (followRedirect()) return;
      startBody();
    }
    // Also needed right after the head: the same chunk may hold body bytes, and a response without
    // a body is completed here.
    pumpBody();
  }
}

bool HttpTransfer::followRedirect() {
  const int code = reader_->status();
  const Json& headers = reader_->headers();
  if (!isRedirectStatus(code) || !headers.contains("location")) return false;
  // With a limit of 5, five redirects are followed and the sixth throws.
  if (redirects_ >= limits_.maxRedirects) throw std::runtime_error(kRedirectLimitMessage);
  const QByteArray location = QString::fromStdString(textOf(headers, "location")).toLatin1();
  const QUrl next = redirectTarget(request_.url, location);
  const QByteArray method = methodAfterRedirect(QByteArray::fromStdString(request_.method), code);
  const bool bodyDropped = method != QByteArray::fromStdString(request_.method);
  // Must come before request_.url changes, since the old and new URLs are compared to decide which
  // headers stay.
  request_.headers = headersForRedirect(request_.headers, request_.url, next, bodyDropped);
  if (bodyDropped) {
    request_.body.clear();
    request_.hasBody = false;
  }
  request_.method = method.toStdString();
  request_.url = next;
  ++redirects_;
  sendHop();
  return true;
}

void HttpTransfer::startBody() {
  // The final head: its time limit is met; from here the body's silence and the whole exchange are.
  headTimer_->stop();
  response_.statusCode = reader_->status();
  response_.reasonPhrase = reader_->reason();
  response_.headers = reader_->headers();
  if (reader_->complete()) return;
  // A partial response (206) is a range of the encoded bytes and cannot be decoded on its own.
  const QByteArray coding =
      response_.statusCode == 206 ? QByteArray() : QString::fromStdString(textOf(response_.headers, "content-encoding")).toLatin1();
  decoder_ = std::make_unique<ContentDecoder>(coding, limits_.maxBodyBytes);
  if (decoder_->passesThrough() && reader_->expectedLength() > 0) response_.body.reserve(reader_->expectedLength());
  stallTimer_->start();
}

void HttpTransfer::pumpBody() {
  const qsizetype before = response_.body.size();
  if (!decoder_ || decoder_->passesThrough()) {
    reader_->readBody(response_.body);
  } else {
    QByteArray raw;
    reader_->readBody(raw);
    decoder_->decode(raw, response_.body);
  }
  // Only growth of the collected body counts as progress; starting a running timer begins its
  // interval again.
  if (response_.body.size() != before) stallTimer_->start();
  if (!reader_->complete()) return;
  if (decoder_) decoder_->finish();
  succeed();
}

void HttpTransfer::onClosed() {
  // One close can be reported twice, as an error and as a disconnect; closed_ lets only the first
  // through.
  if (done_ || closed_ || !socket_) return;
  closed_ = true;
  guarded([this] {
    readAvailable();
    if (done_) return;
    reader_->endOfStream();
    if (!headSeen_) return;  // endOfStream has thrown: there was no head
    pumpBody();
  });
}

void HttpTransfer::onSocketError() {
  if (done_ || !socket_) return;
  // The server closing the connection can be the normal end of a body, so the reader decides
  // whether the response is whole.
  if (socket_->error() == QAbstractSocket::RemoteHostClosedError) {
    onClosed();
    return;
  }
  fail(std::make_exception_ptr(std::runtime_error(socket_->errorString().toStdString())));
}

void HttpTransfer::releaseSocket() { releaseResponseSocket(socket_, this); }

void HttpTransfer::stopAll() {
  // Set before the socket is released, so that a handler called from here on finds the exchange
  // over.
  done_ = true;
  if (headTimer_) headTimer_->stop();
  if (stallTimer_) stallTimer_->stop();
  if (totalTimer_) totalTimer_->stop();
  releaseSocket();
}

void HttpTransfer::fail(std::exception_ptr error) {
  if (done_) return;
  error_ = std::move(error);
  stopAll();
  emit finished();
}

void HttpTransfer::succeed() {
  if (done_) return;
  stopAll();
  emit finished();
}

// Moves the response out, so it can be taken only once.
RawResponse HttpTransfer::takeResult() {
  if (error_) std::rethrow_exception(error_);
  return std::move(response_);
}

}  // namespace korvane
