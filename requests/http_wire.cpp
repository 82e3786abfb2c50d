/*
 * Writes a prepared request as HTTP/1.1 bytes and reads the reply back from bytes that may arrive
 * in pieces of any size. The reader is a state machine over one buffer: append adds bytes,
 * readHead consumes lines until the final head is complete and its framing chosen, readBody then
 * hands out the decoded body, and endOfStream decides whether a close at that point is a proper
 * end. `pos_` marks the first unread byte and `stage_` what is expected there. Input that breaks
 * the format or a limit throws an AppException.
 */
#include "requests/http_wire.h"

#include "core/error.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace korvane {

namespace {

constexpr qsizetype kMaxChunkSizeLine = 4096;
constexpr QByteArrayView kStatusPrefix = "HTTP/1.";

[[noreturn]] void malformed(const char* sentence) { throw AppException(std::string(sentence)); }

bool isTokenChar(unsigned char c) {
  static const QByteArrayView extra = "!#$%&'*+-.^_`|~";
  return std::isalnum(c) || extra.contains(static_cast<char>(c));
}

bool isToken(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (char c : text)
    if (!isTokenChar(static_cast<unsigned char>(c))) return false;
  return true;
}

bool allDigits(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Headers that requestBytes writes itself, so the caller's entries are dropped from the copied
// list. Otherwise a request could carry two Host lines, or a length that differs from its body.
bool isFramingHeader(const std::string& name) {
  const QByteArray lower = QByteArray::fromStdString(name).toLower();
  return lower == "content-length" || lower == "transfer-encoding" || lower == "connection" || lower == "host";
}

QByteArray hostHeaderFor(const QUrl& url) {
  QString host = url.host(QUrl::FullyEncoded);
  if (host.contains(':')) host = '[' + host + ']';
  const int defaultPort = url.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80;
  const int port = url.port(defaultPort);
  if (port != defaultPort) host += ':' + QString::number(port);
  return host.toLatin1();
}

QByteArray requestTargetOf(const QUrl& url) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  return target;
}

// The single length a Content-Length states; repeated equal values ("5, 5") are one length.
qint64 parseContentLength(const std::string& value) {
  // -1 means that no part has been read yet, so the first one has nothing to agree with.
  qint64 length = -1;
  for (const QByteArray& part : QByteArray::fromStdString(value).split(',')) {
    const QByteArray digits = part.trimmed();
    // Eighteen digits always fit a qint64, so the conversion can't overflow. An empty part, as in
    // "5,", is refused too.
    if (!allDigits(digits) || digits.size() > 18) malformed(kBadContentLengthMessage);
    const qint64 n = digits.toLongLong();
    if (length >= 0 && n != length) malformed(kBadContentLengthMessage);
    length = n;
  }
  return length;
}

}  // namespace

QByteArray requestBytes(const PreparedRequest& request) {
  QByteArray host = hostHeaderFor(request.url);
  // A Host header given by the caller replaces the one derived from the URL, whatever its letter
  // case.
  for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
    if (QByteArray::fromStdString(it.key()).toLower() == "host") host = QByteArray::fromStdString(it.value().get<std::string>());

  QByteArray out;
  out.reserve(512 + (request.hasBody ? request.body.size() : 0));
  out += QByteArray::fromStdString(request.method) + ' ' + requestTargetOf(request.url) + " HTTP/1.1\r\n";
  out += "Host: " + host + "\r\n";
  for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
    if (isFramingHeader(it.key())) continue;
    out += QByteArray::fromStdString(it.key()) + ": " + QByteArray::fromStdString(it.value().get<std::string>()) + "\r\n";
  }
  if (request.hasBody) out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
  // Asking the server to close lets a reply without a stated length end at the close.
  out += "Connection: close\r\n\r\n";
  if (request.hasBody) out += request.body;
  return out;
}

ResponseReader::ResponseReader(bool headRequest, const HttpLimits& limits) : headRequest_(headRequest), limits_(limits) {}

void ResponseReader::append(const QByteArray& bytes) {
  if (pos_ == buffer_.size()) {
    buffer_ = bytes;
    pos_ = 0;
  } else {
    buffer_ += bytes;
  }
}

// Takes the next line without its line end, accepting a bare LF as well as CRLF. Without an LF it
// returns false and leaves `pos_` alone, so the call can be repeated after append. An unfinished
// line already over the limit fails at once instead of growing the buffer.
bool ResponseReader::takeLine(QByteArray& line, qsizetype limit, const char* tooLong) {
  const qsizetype end = buffer_.indexOf('\n', pos_);
  if (end < 0) {
    if (buffer_.size() - pos_ > limit) malformed(tooLong);
    return false;
  }
  if (end - pos_ > limit) malformed(tooLong);
  line = buffer_.mid(pos_, end - pos_);
  if (line.endsWith('\r')) line.chop(1);
  pos_ = end + 1;
  return true;
}

bool ResponseReader::readHead() {
  while (stage_ == Stage::Head) {
    // A reply that cannot be HTTP/1.x fails on its first bytes, not after a line's worth of them.
    if (!statusSeen_) {
      // Only the bytes present are compared: "HT" passes and waits for more, "SSH" fails
      // immediately.
      const QByteArrayView start = QByteArrayView(buffer_.constData() + pos_, std::min(buffer_.size() - pos_, kStatusPrefix.size()));
      if (!kStatusPrefix.startsWith(start)) malformed(kBadStatusLineMessage);
    }
    QByteArray line;
    if (!takeLine(line, limits_.maxHeadBytes - headBytes_, kHeadTooLargeMessage)) return false;
    headBytes_ += line.size() + 2;
    // The two bytes added for the line end can pass the limit although takeLine accepted the line.
    // Checking here keeps the allowance for the next line from going negative.
    if (headBytes_ > limits_.maxHeadBytes) malformed(kHeadTooLargeMessage);
    if (!statusSeen_) {
      parseStatusLine(line);
      statusSeen_ = true;
    } else if (!line.isEmpty()) {
      parseHeaderLine(line);
    } else if (status_ < 200) {
      // An interim head (100 Continue, 103 Early Hints): the real one follows.
      if (status_ == 101) malformed(kProtocolSwitchMessage);
      // `headBytes_` is not reset, so a run of interim heads shares one limit and can't go on
      // forever.
      statusSeen_ = false;
      reason_.clear();
      headers_ = Json::object();
      lastHeaderKey_.clear();
    } else {
      chooseFraming();
    }
  }
  return true;
}

// In "HTTP/1.1 200 OK" the minor version is at index 7, the code at 9 to 11 and the reason from
// 13. The size test comes first because the others index into the line.
void ResponseReader::parseStatusLine(const QByteArray& line) {
  // HTTP/1.x SP 3DIGIT [SP reason-phrase]
  const bool shaped = line.size() >= 12 && line.startsWith(kStatusPrefix) && std::isdigit(static_cast<unsigned char>(line[7])) &&
                      line[8] == ' ' && allDigits(QByteArrayView(line.constData() + 9, 3)) && (line.size() == 12 || line[12] == ' ');
  if (!shaped || line.contains('\r') || line.contains('\0')) malformed(kBadStatusLineMessage);
  status_ = line.mid(9, 3).toInt();
  if (status_ < 100) malformed(kBadStatusLineMessage);
  reason_ = line.mid(13);
}

void ResponseReader::parseHeaderLine(const QByteArray& line) {
  if (line.startsWith(' ') || line.startsWith('\t')) {
    foldIntoLastHeader(line);
    return;
  }
  // Whitespace before the colon is refused: the name would be read differently by other parties.
  const qsizetype colon = line.indexOf(':');
  if (colon <= 0 || !isToken(QByteArrayView(line.constData(), colon))) malformed(kBadHeaderLineMessage);
  const QByteArray value = line.mid(colon + 1).trimmed();
  if (value.contains('\r') || value.contains('\n') || value.contains('\0')) malformed(kBadHeaderLineMessage);
  const std::string key = line.left(colon).toLower().toStdString();
  // Header bytes are read as Latin-1 and stored as UTF-8, so any byte value gives valid JSON text.
  const std::string text = QString::fromLatin1(value).toStdString();
  // Lower-cased keys make repeated fields meet whatever their case. Two Content-Length lines of 5
  // become "5, 5", which parseContentLength reads as 5.
  if (auto it = headers_.find(key); it != headers_.end())
    *it = it->get<std::string>() + ", " + text;
  else
    headers_[key] = text;
  lastHeaderKey_ = key;
}

void ResponseReader::foldIntoLastHeader(const QByteArray& line) {
  // An obsolete folded line continues the field above it; a user agent reads the fold as one
  // space (RFC 9112, section 5.2). Before any field there is nothing to continue.
  auto it = headers_.find(lastHeaderKey_);
  if (lastHeaderKey_.empty() || it == headers_.end()) malformed(kBadHeaderLineMessage);
  const QByteArray value = line.trimmed();
  if (value.contains('\r') || value.contains('\0')) malformed(kBadHeaderLineMessage);
  // A line of blanks only adds nothing, and it doesn't end the head either, since readHead looks
  // for a truly empty line.
  if (value.isEmpty()) return;
  const std::string before = it->get<std::string>();
  *it = before + (before.empty() ? "" : " ") + QString::fromLatin1(value).toStdString();
}

// The order matters: a reply to HEAD, a 204 or a 304 has no body even if it states a length, and
// Transfer-Encoding wins over Content-Length. Every path leaves Stage::Head, which ends readHead's
// loop.
void ResponseReader::chooseFraming() {
  if (headRequest_ || status_ == 204 || status_ == 304) {
    stage_ = Stage::Done;
    return;
  }
  if (headers_.contains("transfer-encoding")) {
    if (QByteArray::fromStdString(textOf(headers_, "transfer-encoding")).trimmed().toLower() != "chunked")
      malformed(kBadTransferEncodingMessage);
    stage_ = Stage::ChunkSize;
    return;
  }
  if (headers_.contains("content-length")) {
    remaining_ = parseContentLength(textOf(headers_, "content-length"));
    // The whole stated length is counted now, so an oversized body is refused before any of it is
    // read; readBody must not count it again.
    countBody(remaining_);
    stage_ = remaining_ == 0 ? Stage::Done : Stage::Sized;
    return;
  }
  stage_ = Stage::UntilClose;
}

void ResponseReader::countBody(qint64 bytes) {
  bodyBytes_ += bytes;
  if (bodyBytes_ > limits_.maxBodyBytes) throw AppException(std::string(kBodyTooLargeMessage));
}

void ResponseReader::parseChunkSize(const QByteArray& line) {
  // chunk-size [BWS ; chunk-ext]; extensions are ignored.
  qint64 size = 0;
  qsizetype i = 0;
  for (; i < line.size() && hexValue(line[i]) >= 0; ++i) {
    // Fifteen hex digits stay below 2^60, so `size` can't overflow. Leading zeros count as digits.
    // For example, "1A;x=1" gives 1, then 1 * 16 + 10 = 26.
    if (i >= 15) malformed(kBadChunkMessage);
    size = size * 16 + hexValue(line[i]);
  }
  if (i == 0) malformed(kBadChunkMessage);
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] != ';') malformed(kBadChunkMessage);
  countBody(size);
  remaining_ = size;
  stage_ = size == 0 ? Stage::Trailer : Stage::ChunkData;
}

// Appends to `out` whatever can be decoded now and returns when more bytes are needed or the body
// is done. Bytes after the end of the body are never handed out.
void ResponseReader::readBody(QByteArray& out) {
  for (;;) {
    const qsizetype available = buffer_.size() - pos_;
    QByteArray line;
    switch (stage_) {
      case Stage::Head:
      case Stage::Done:
        compact();
        return;
      case Stage::UntilClose:
        if (available == 0) return compact();
        countBody(available);
        out.append(buffer_.constData() + pos_, available);
        pos_ += available;
        break;
      case Stage::Sized:
      case Stage::ChunkData: {
        const qsizetype n = static_cast<qsizetype>(std::min<qint64>(remaining_, available));
        // `remaining_` is above zero in both stages, because a zero size selects another stage, so
        // n is 0 only when the buffer is used up.
        if (n == 0) return compact();
        out.append(buffer_.constData() + pos_, n);
        pos_ += n;
        remaining_ -= n;
        if (remaining_ == 0) stage_ = stage_ == Stage::Sized ? Stage::Done : Stage::ChunkEnd;
        break;
      }
      case Stage::ChunkEnd:
        // Exactly a line end after the chunk's data.
        if (available == 0) return compact();
        if (buffer_[pos_] == '\r') {
          // The CR may be the last byte received so far; it stays unread until the next one shows
          // whether it is an LF.
          if (available < 2) return compact();
          if (buffer_[pos_ + 1] != '\n') malformed(kBadChunkMessage);
          pos_ += 2;
        } else if (buffer_[pos_] == '\n') {
          pos_ += 1;
        } else {
          malformed(kBadChunkMessage);
        }
        stage_ = Stage::ChunkSize;
        break;
      case Stage::ChunkSize:
        if (!takeLine(line, kMaxChunkSizeLine, kBadChunkMessage)) return compact();
        parseChunkSize(line);
        break;
      case Stage::Trailer:
        // Trailer fields are read past; they count toward the head's limit.
        if (!takeLine(line, limits_.maxHeadBytes - headBytes_, kHeadTooLargeMessage)) return compact();
        headBytes_ += line.size() + 2;
        if (headBytes_ > limits_.maxHeadBytes) malformed(kHeadTooLargeMessage);
        if (line.isEmpty()) stage_ = Stage::Done;
        break;
    }
  }
}

// Only a body without stated framing may end by closing; anywhere else the reply was cut off.
// Received bytes must have gone through readHead and readBody first, since only they advance
// `stage_`.
void ResponseReader::endOfStream() {
  if (stage_ == Stage::UntilClose || stage_ == Stage::Done) {
    stage_ = Stage::Done;
    return;
  }
  if (stage_ == Stage::Head) {
    // After an interim head `headBytes_` is above zero, so that case is reported as a truncated
    // head, not an empty reply.
    if (!statusSeen_ && headBytes_ == 0 && pos_ == buffer_.size()) malformed(kEmptyReplyMessage);
    malformed(kTruncatedHeadMessage);
  }
  malformed(kTruncatedBodyMessage);
}

// Runs when readBody returns, not after each chunk, so the unread rest is moved at most once per
// call.
void ResponseReader::compact() {
  if (pos_ == 0) return;
  if (pos_ >= buffer_.size()) buffer_.clear();
  else buffer_.remove(0, pos_);
  pos_ = 0;
}

}  // namespace korvane
