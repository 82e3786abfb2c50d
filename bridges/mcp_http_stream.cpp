/*
 * Drives one request over a socket by Qt callbacks: arriving bytes go through the response reader
 * into status, headers and a body buffer, and a signal tells that something changed. The exchange
 * finishes once, with a complete body or a stored failure, and either way the timer stops and the
 * socket is released. The signal carries no result, so waiting coroutines look at the stream's
 * state again after each one.
 */
#include "bridges/mcp_http_stream.h"

#include "core/error.h"
#include "requests/http_socket.h"
#include "requests/http_wire.h"

#include <QCoro/QCoroSignal>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <limits>
#include <stdexcept>

namespace korvane {

namespace {

// Raised to a waiter whose stream was deleted under it; the client never lets that happen.
constexpr const char* kStreamGone = "MCP exchange was released before its reply.";

// The body cap is the caller's to count; the reader only keeps the head's own limit.
HttpLimits readerLimits() {
  HttpLimits limits;
  limits.maxBodyBytes = std::numeric_limits<qint64>::max();
  return limits;
}

}  // namespace

McpHttpStream::McpHttpStream(PreparedRequest request, std::string timeoutSentence)
    : request_(std::move(request)), timeoutSentence_(std::move(timeoutSentence)) {}

McpHttpStream::~McpHttpStream() { releaseSocket(); }

void McpHttpStream::start(std::chrono::milliseconds deadline) {
  deadline_ = new QTimer(this);
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, [this] {
    // Set before fail, which emits progress: a slot that runs at once can already ask timedOut().
    timedOut_ = true;
    fail(std::make_exception_ptr(AppException(timeoutSentence_)));
  });
  restartDeadline(deadline);

  reader_ = std::make_unique<ResponseReader>(false, readerLimits());
  openResponseSocket(request_.url, this, socket_,
                     {&McpHttpStream::writeRequest, &McpHttpStream::onReadyRead, &McpHttpStream::onClosed,
                      &McpHttpStream::onSocketError});
}

void McpHttpStream::restartDeadline(std::chrono::milliseconds deadline) {
  if (deadline_ && !error_ && !ended_) deadline_->start(deadline);
}

QByteArray McpHttpStream::takeBody() { return std::exchange(body_, QByteArray()); }

void McpHttpStream::rethrowFailure() const {
  if (error_) std::rethrow_exception(error_);
}

void McpHttpStream::release() {
  if (deadline_) deadline_->stop();
  releaseSocket();
}

void McpHttpStream::writeRequest() {
  if (!socket_ || error_) return;
  socket_->write(requestBytes(request_));
}

void McpHttpStream::onReadyRead() {
  try {
    readAvailable();
  } catch (...) {
    fail(std::current_exception());
  }
}

void McpHttpStream::readAvailable() {
  bool changed = false;
  while (socket_ && !ended_ && socket_->bytesAvailable() > 0) {
    reader_->append(socket_->read(kSocketReadBytes));
    if (!headSeen_) {
      // Goes on to any bytes still in the socket; when none are left the loop ends, and half a
      // head emits no progress.
      if (!reader_->readHead()) continue;
      headSeen_ = true;
      status_ = reader_->status();
      headers_ = reader_->headers();
      changed = true;
    }
    const qsizetype before = body_.size();
    reader_->readBody(body_);
    changed = changed || body_.size() != before;
    if (reader_->complete()) {
      ended_ = true;
      changed = true;
    }
  }
  // The connection is let go before the signal, and the emit stays last because slots may run
  // inside it.
  if (ended_) release();
  if (changed) emit progress();
}

void McpHttpStream::onClosed() {
  if (!socket_ || error_ || ended_) return;
  try {
    // Bytes that arrived before the close may still be buffered, so they are read before the end
    // is judged.
    readAvailable();
    if (ended_) return;
    // An HTTP body with neither a length nor chunking ends with the connection, so a close here
    // can be the normal end.
    reader_->endOfStream();
    if (!headSeen_) return;  // endOfStream has thrown: there was no head
    reader_->readBody(body_);
    ended_ = true;
    release();
    emit progress();
  } catch (...) {
    fail(std::current_exception());
  }
}

void McpHttpStream::onSocketError() {
  if (!socket_ || error_ || ended_) return;
  // Qt reports a close by the server as an error too; it takes the path of a normal close.
  if (socket_->error() == QAbstractSocket::RemoteHostClosedError) {
    onClosed();
    return;
  }
  fail(std::make_exception_ptr(std::runtime_error(socket_->errorString().toStdString())));
}

void McpHttpStream::fail(std::exception_ptr error) {
  // The first outcome wins: a late timeout or socket error neither replaces a stored failure nor
  // spoils a finished body.
  if (error_ || ended_) return;
  error_ = std::move(error);
  release();
  emit progress();
}

void McpHttpStream::releaseSocket() { releaseResponseSocket(socket_, this); }

QCoro::Task<> nextProgress(QPointer<McpHttpStream> stream) {
  if (!stream) co_return;
  co_await qCoro(stream.data(), &McpHttpStream::progress);
}

QCoro::Task<> awaitHead(QPointer<McpHttpStream> stream) {
  while (stream && !stream->headReady() && !stream->failed()) co_await nextProgress(stream);
  // The stream may have been deleted during the wait, so the pointer is tested again before use.
  if (!stream) throw std::runtime_error(kStreamGone);
  stream->rethrowFailure();
}

void releaseStream(QPointer<McpHttpStream> stream) {
  if (!stream) return;
  stream->release();
  stream->deleteLater();
}

}  // namespace korvane
