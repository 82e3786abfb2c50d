#pragma once
// A store whose active request is a fresh request "r1" in a collection "c1".

#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include <memory>

namespace korvane::test {

inline RequestPtr addActiveRequest(WorkspaceStore& store) {
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = "c1";
  auto request = std::make_shared<RequestRecord>();
  request->id = "r1";
  collection->requests.push_back(request);
  store.collections.push_back(collection);
  store.activeCollection = collection;
  store.activeRequest = request;
  return request;
}

}  // namespace korvane::test
