#include "core/heap_release.h"

#include <QTimer>

#include <malloc.h>

#include <cstddef>
#include <utility>

namespace korvane {
namespace {

// Free heap below this stays with the allocator.
constexpr std::size_t kReleaseFreeAtLeast = 8u << 20;

bool& releasePending() {
  static bool pending = false;
  return pending;
}

}  // namespace

void releaseFreeHeapLater() {
  if (std::exchange(releasePending(), true)) return;
  QTimer::singleShot(0, [] {
    releasePending() = false;
    if (mallinfo2().fordblks >= kReleaseFreeAtLeast) malloc_trim(0);
  });
}

}  // namespace korvane
