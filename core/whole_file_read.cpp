#include "core/whole_file_read.h"

#include <QFile>

#include <sys/mman.h>

#include <cstdint>

namespace korvane {
namespace {

// Files below this are read as usual. A buffer this large is always mapped on its own by the
// allocator and unmapped when freed, so the advice goes with it and never reaches the shared heap.
constexpr qint64 kLargeFile = 32 << 20;
constexpr std::uintptr_t kLargePage = 2u << 20;

// Only the whole large pages inside the buffer can be backed that way.
void adviseLargePages([[maybe_unused]] char* data, [[maybe_unused]] qint64 size) {
#ifdef MADV_HUGEPAGE
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (address + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (address + static_cast<std::uintptr_t>(size)) & ~(kLargePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
#endif
}

}  // namespace

QByteArray readRestOfFile(QFile& file) {
  const qint64 left = file.isSequential() ? 0 : file.size() - file.pos();
  if (left < kLargeFile) return file.readAll();
  QByteArray bytes(left, Qt::Uninitialized);
  adviseLargePages(bytes.data(), left);
  qint64 got = 0;
  while (got < left) {
    const qint64 read = file.read(bytes.data() + got, left - got);
    if (read <= 0) break;
    got += read;
  }
  bytes.truncate(got);
  if (got == left && !file.atEnd()) bytes += file.readAll();  // it grew meanwhile
  return bytes;
}

}  // namespace korvane
