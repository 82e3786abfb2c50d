#pragma once
// Undoes a response's Content-Encoding while its body streams in (gzip, deflate, br, zstd; several in
// the reverse of the order they were applied), whoever asked for the encoding. The decoded body is
// held to the same cap as the raw one, checked as it grows, so a small compressed body cannot
// expand into gigabytes.

#include <QByteArray>

#include <memory>
#include <vector>

namespace korvane {

inline constexpr const char* kUnsupportedContentEncodingMessage = "Response body uses an unsupported Content-Encoding.";
inline constexpr const char* kBadContentEncodingMessage = "Malformed response: the body does not decode by its Content-Encoding.";

class DecodeStage;

class ContentDecoder {
 public:
  // Throws AppException for an encoding it does not know; none or "identity" passes bytes through.
  ContentDecoder(const QByteArray& contentEncoding, qint64 maxBytes);
  ~ContentDecoder();

  bool passesThrough() const { return stages_.empty(); }
  // Appends the decoded form of bytes to body; throws once body holds more than the cap, or when
  // the bytes are not of the encoding.
  void decode(const QByteArray& bytes, QByteArray& body);
  // The body has ended: throws when an encoded stream was cut short.
  void finish();

 private:
  std::vector<std::unique_ptr<DecodeStage>> stages_;
  qint64 maxBytes_;
  bool fed_ = false;
};

}  // namespace korvane
