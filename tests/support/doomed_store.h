#pragma once
// A workspace store that a test destroys while coroutines still wait on it. After destruction its
// storage is scribbled over, so code that goes on using the store after an await crashes at once
// instead of reading stale fields that happen to look valid.

#include "workspace/workspace_store.h"

#include <cstddef>
#include <new>

namespace korvane::test {

class DoomedStore {
 public:
  DoomedStore() : store_(new (storage_) WorkspaceStore) {}
  ~DoomedStore() { destroy(); }
  DoomedStore(const DoomedStore&) = delete;
  DoomedStore& operator=(const DoomedStore&) = delete;

  WorkspaceStore* get() const { return store_; }
  WorkspaceStore& operator*() const { return *store_; }
  WorkspaceStore* operator->() const { return store_; }

  void destroy() {
    if (!store_) return;
    store_->~WorkspaceStore();
    store_ = nullptr;
    // Bytes that vary, so no container in it reads back as empty and no pointer as a valid address.
    for (size_t i = 0; i < sizeof storage_; ++i) storage_[i] = static_cast<unsigned char>(0xA5 ^ (i * 29));
  }

 private:
  alignas(WorkspaceStore) unsigned char storage_[sizeof(WorkspaceStore)];
  WorkspaceStore* store_;
};

}  // namespace korvane::test
