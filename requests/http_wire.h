#pragma once
// HTTP/1.1 on the wire for one exchange: the exact bytes of a request, and a strict reader of the
// response that finds the head (with a size limit), skips interim 1xx heads and takes the body out of
// its framing (Content-Length, chunked or until the connection closes). Anything that does not parse
// fails at once with a sentence saying so, so a broken reply is never mistaken for a complete one.

#include "core/json.h"
#include "requests/http_exchange.h"

#include <QByteArray>

namespace korvane {

inline constexpr const char* kBadStatusLineMessage = "Malformed response: invalid status line.";
inline constexpr const char* kBadHeaderLineMessage = "Malformed response: invalid header line.";
inline constexpr const char* kHeadTooLargeMessage = "Malformed response: head larger than 64 KB.";
inline constexpr const char* kBadContentLengthMessage = "Malformed response: invalid Content-Length.";
inline constexpr const char* kBadTransferEncodingMessage = "Malformed response: unsupported Transfer-Encoding.";
inline constexpr const char* kBadChunkMessage = "Malformed response: invalid chunked body.";
inline constexpr const char* kTruncatedHeadMessage = "Malformed response: connection closed before the head was complete.";
inline constexpr const char* kTruncatedBodyMessage = "Malformed response: connection closed before the body was complete.";
inline constexpr const char* kProtocolSwitchMessage = "Malformed response: unexpected protocol switch.";
inline constexpr const char* kEmptyReplyMessage = "Server closed the connection without a response.";

// The request line, Host (unless the request names its own), the request's headers as they are,
// Content-Length when there is a body, "Connection: close", then the body. Framing headers the
// request holds (Content-Length, Transfer-Encoding, Connection) are replaced by the real ones.
QByteArray requestBytes(const PreparedRequest& request);

// Reads one response from the bytes of one connection. All failures throw AppException.
class ResponseReader {
 public:
  ResponseReader(bool headRequest, const HttpLimits& limits);

  void append(const QByteArray& bytes);
  // Parses heads until the final one; true once it is there (status, reason and headers set).
  bool readHead();
  // Moves the body bytes parsed so far (framing removed) to the end of out.
  void readBody(QByteArray& out);
  // The connection has closed: a body that runs until the close is complete, any other is cut short.
  void endOfStream();
  bool complete() const { return stage_ == Stage::Done; }
  // The Content-Length of a framed body, -1 otherwise.
  qint64 expectedLength() const { return stage_ == Stage::Sized ? remaining_ : -1; }

  int status() const { return status_; }
  const QByteArray& reason() const { return reason_; }
  const Json& headers() const { return headers_; }

 private:
  enum class Stage { Head, Sized, UntilClose, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

  bool takeLine(QByteArray& line, qsizetype limit, const char* tooLong);
  void parseStatusLine(const QByteArray& line);
  void parseHeaderLine(const QByteArray& line);
  void foldIntoLastHeader(const QByteArray& line);
  void chooseFraming();
  void parseChunkSize(const QByteArray& line);
  void countBody(qint64 bytes);
  void compact();

  bool headRequest_;
  HttpLimits limits_;
  QByteArray buffer_;
  qsizetype pos_ = 0;
  qsizetype headBytes_ = 0;
  bool statusSeen_ = false;
  Stage stage_ = Stage::Head;
  qint64 remaining_ = 0;
  qint64 bodyBytes_ = 0;
  int status_ = 0;
  QByteArray reason_;
  Json headers_ = Json::object();
  std::string lastHeaderKey_;  // the field a folded line continues
};

}  // namespace korvane
