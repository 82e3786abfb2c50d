/*
 * Decodes a response body chunk by chunk through a chain of decompressors. The constructor turns
 * the header into stages, last applied coding first; decode pushes bytes through them in that
 * order, the final stage appending to the body; finish then checks that the stages reached the end
 * of their streams. Stages keep decoder state between calls, so chunks must come in order and one
 * ContentDecoder serves one body. Failures are thrown as AppException.
 */
#include "requests/http_content_decoding.h"

#include "core/error.h"
#include "requests/http_exchange.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <string>

namespace korvane {

namespace {

// Decoded output is produced in steps of this size, so the cap is checked often.
constexpr qsizetype kOutputStep = 64 * 1024;

[[noreturn]] void badEncoding() { throw AppException(std::string(kBadContentEncodingMessage)); }

// Grows out by one step and hands back where the step starts.
char* growBy(QByteArray& out, qsizetype step) {
  // The caller must chop off what the decoder did not fill. If 1,000 of the 65,536 bytes are
  // written, 64,536 are chopped and the buffer has grown by 1,000. The returned pointer is good
  // only until the next resize.
  const qsizetype before = out.size();
  out.resize(before + step);
  return out.data() + before;
}

void checkCap(const QByteArray& out, qint64 maxBytes) {
  // Exactly maxBytes is still accepted. A stage checks after at most one output step, so it
  // overshoots by no more than 64 KiB before throwing.
  if (out.size() > maxBytes) throw AppException(std::string(kBodyTooLargeMessage));
}

}  // namespace

class DecodeStage {
 public:
  virtual ~DecodeStage() = default;
  // Appends the decoded form of the bytes to out; throws once out holds more than maxBytes.
  virtual void run(const char* data, qsizetype size, QByteArray& out, qint64 maxBytes) = 0;
  // True while the input so far stops exactly at a stream's end; finish relies on it to detect a
  // truncated body.
  virtual bool ended() const = 0;
};

namespace {

// gzip, or deflate: a zlib stream by the standard, raw deflate from some servers; the first two
// bytes tell which.
class ZlibStage : public DecodeStage {
 public:
  explicit ZlibStage(bool gzip) : gzip_(gzip) {}
  ~ZlibStage() override {
    if (initialised_) inflateEnd(&stream_);
  }

  void run(const char* data, qsizetype size, QByteArray& out, qint64 maxBytes) override {
    if (!initialised_) {
      held_.append(data, size);
      // The first chunk may be a single byte, too little to tell zlib from raw deflate, so it is
      // held until a second arrives. If none does, ended() stays false and finish throws.
      if (!gzip_ && held_.size() < 2) return;
      // A zlib header has 8 (deflate) in the low four bits of its first byte, and its two bytes
      // read as a big-endian number divide by 31. For 0x78 0x9C the low bits are 8 and 0x789C =
      // 30876 = 31 * 996, so it is taken as zlib.
      const bool zlibHeader = held_.size() >= 2 && (static_cast<unsigned char>(held_[0]) & 0x0F) == 8 &&
                              ((static_cast<unsigned char>(held_[0]) << 8) | static_cast<unsigned char>(held_[1])) % 31 == 0;
      // zlib encodes the format in this number: with MAX_WBITS at 15, 31 expects a gzip wrapper,
      // 15 a zlib wrapper and -15 no wrapper.
      const int windowBits = gzip_ ? 16 + MAX_WBITS : (zlibHeader ? MAX_WBITS : -MAX_WBITS);
      if (inflateInit2(&stream_, windowBits) != Z_OK) badEncoding();
      initialised_ = true;
      const QByteArray held = std::move(held_);
      inflateBytes(held.constData(), held.size(), out, maxBytes);
      return;
    }
    inflateBytes(data, size, out, maxBytes);
  }

  bool ended() const override { return ended_; }

 private:
  void inflateBytes(const char* data, qsizetype size, QByteArray& out, qint64 maxBytes) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      // A new gzip member is begun only when more input is there, so a body that stops after a
      // member still counts as ended. The next member may also arrive in a later call.
      if (ended_) {
        if (stream_.avail_in == 0) return;
        // Only gzip may hold further members; anything after a deflate stream is not the body.
        if (!gzip_ || inflateReset(&stream_) != Z_OK) badEncoding();
        ended_ = false;
      }
      stream_.next_out = reinterpret_cast<Bytef*>(growBy(out, kOutputStep));
      stream_.avail_out = static_cast<uInt>(kOutputStep);
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      out.chop(stream_.avail_out);
      checkCap(out, maxBytes);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        continue;
      }
      // Z_BUF_ERROR only means no progress was possible, as when the previous step used up the
      // input and filled its output exactly. More input can follow, so it is not a failure.
      if (rc != Z_OK && rc != Z_BUF_ERROR) badEncoding();
      // A full output step may hide more pending output, so the loop returns only when the input
      // is used up and room was left over.
      if (stream_.avail_in == 0 && stream_.avail_out != 0) return;
    }
  }

  bool gzip_;
  bool initialised_ = false;
  bool ended_ = false;
  QByteArray held_;
  // Zeroed because inflateInit2 reads the allocator and input fields; null allocators select
  // zlib's defaults.
  z_stream stream_{};
};

class BrotliStage : public DecodeStage {
 public:
  BrotliStage() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
    if (!state_) badEncoding();
  }
  ~BrotliStage() override { BrotliDecoderDestroyInstance(state_); }

  void run(const char* data, qsizetype size, QByteArray& out, qint64 maxBytes) override {
    auto next = reinterpret_cast<const uint8_t*>(data);
    size_t available = static_cast<size_t>(size);
    for (;;) {
      if (ended_) {
        // Brotli has no further members, so bytes after the end of the stream, in this chunk or a
        // later one, are refused.
        if (available != 0) badEncoding();
        return;
      }
      auto* write = reinterpret_cast<uint8_t*>(growBy(out, kOutputStep));
      size_t room = kOutputStep;
      const BrotliDecoderResult rc = BrotliDecoderDecompressStream(state_, &available, &next, &room, &write, nullptr);
      out.chop(static_cast<qsizetype>(room));
      checkCap(out, maxBytes);
      // The remaining result, needing more output, falls through and the loop supplies another
      // step.
      if (rc == BROTLI_DECODER_RESULT_SUCCESS) ended_ = true;
      else if (rc == BROTLI_DECODER_RESULT_ERROR) badEncoding();
      else if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return;
    }
  }

  bool ended() const override { return ended_; }

 private:
  BrotliDecoderState* state_;
  bool ended_ = false;
};

class ZstdStage : public DecodeStage {
 public:
  ZstdStage() : stream_(ZSTD_createDStream()) {
    if (!stream_) badEncoding();
    // Senders over HTTP keep to an 8 MB window; a frame asking for more would only make this side
    // set aside that much memory.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, kMaxWindowLog))) badEncoding();
  }
  ~ZstdStage() override { ZSTD_freeDStream(stream_); }

  void run(const char* data, qsizetype size, QByteArray& out, qint64 maxBytes) override {
    ZSTD_inBuffer in{data, static_cast<size_t>(size), 0};
    for (;;) {
      // Frames may follow one another; each ends with the decoder ready for the next.
      if (in.pos < in.size) ended_ = false;
      ZSTD_outBuffer write{growBy(out, kOutputStep), static_cast<size_t>(kOutputStep), 0};
      const size_t rc = ZSTD_decompressStream(stream_, &write, &in);
      out.chop(kOutputStep - static_cast<qsizetype>(write.pos));
      if (ZSTD_isError(rc)) badEncoding();
      checkCap(out, maxBytes);
      // Zero means a frame is fully decoded and flushed. Remaining input starts another frame, and
      // the top of the loop clears ended_ for it.
      if (rc == 0) {
        ended_ = true;
        if (in.pos == in.size) return;
        continue;
      }
      if (in.pos == in.size && write.pos < write.size) return;
    }
  }

  bool ended() const override { return ended_; }

 private:
  // A base-2 logarithm: 2^23 is 8,388,608 bytes.
  static constexpr int kMaxWindowLog = 23;

  ZSTD_DStream* stream_;
  bool ended_ = false;
};

}  // namespace

ContentDecoder::ContentDecoder(const QByteArray& contentEncoding, qint64 maxBytes) : maxBytes_(maxBytes) {
  const QList<QByteArray> codings = contentEncoding.split(',');
  // Codings are listed in the order they were applied, so they are undone from the back: "gzip,
  // br" builds a Brotli stage followed by a gzip stage.
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    const QByteArray coding = it->trimmed().toLower();
    if (coding.isEmpty() || coding == "identity") continue;
    if (coding == "gzip" || coding == "x-gzip") stages_.push_back(std::make_unique<ZlibStage>(true));
    else if (coding == "deflate") stages_.push_back(std::make_unique<ZlibStage>(false));
    else if (coding == "br") stages_.push_back(std::make_unique<BrotliStage>());
    else if (coding == "zstd") stages_.push_back(std::make_unique<ZstdStage>());
    else throw AppException(std::string(kUnsupportedContentEncodingMessage));
  }
}

// Defined here because DecodeStage is only forward-declared in the header, and destroying the
// stages needs the complete type.
ContentDecoder::~ContentDecoder() = default;

void ContentDecoder::decode(const QByteArray& bytes, QByteArray& body) {
  if (bytes.isEmpty()) return;
  if (stages_.empty()) {
    body += bytes;
    checkCap(body, maxBytes_);
    return;
  }
  fed_ = true;
  QByteArray piece = bytes;
  // All stages but the last write to a temporary piece, which feeds the next stage; the cap
  // applies to that piece alone. The last stage appends to body, so there the cap counts
  // everything decoded so far.
  for (size_t i = 0; i + 1 < stages_.size(); ++i) {
    QByteArray next;
    stages_[i]->run(piece.constData(), piece.size(), next, maxBytes_);
    piece = std::move(next);
  }
  stages_.back()->run(piece.constData(), piece.size(), body, maxBytes_);
}

void ContentDecoder::finish() {
  // A response with a Content-Encoding but no body bytes is accepted; without this its untouched
  // stages would count as cut short.
  if (!fed_) return;
  for (const auto& stage : stages_)
    if (!stage->ended()) badEncoding();
}

}  // namespace korvane
