// Adding keys to a JSON map that holds a large value must not copy that value: an ordered map keeps
// its members in a vector whose elements cannot be moved, so a map that grows copies them whole.
// These tests count the bytes allocated on this thread while the rebuild's maps grow.
#include "plugins/plugin_state.h"
#include "plugins/transform_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

thread_local bool countingAllocations = false;
thread_local std::size_t allocatedBytes = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (countingAllocations) allocatedBytes += size;
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace korvane {
namespace {

constexpr std::size_t kLargeBytes = std::size_t{1} << 20;
// Far below one copy of the large value, far above what the small members cost.
constexpr std::size_t kAllowedBytes = kLargeBytes / 8;

template <typename Work>
std::size_t bytesAllocatedBy(Work&& work) {
  allocatedBytes = 0;
  countingAllocations = true;
  work();
  countingAllocations = false;
  return allocatedBytes;
}

Json largeGrowthCollections() { return Json::array({Json{{"id", "c1"}, {"body", std::string(kLargeBytes, 'b')}}}); }

TEST(RebuildMemberGrowth, ReservedMembersAddKeysWithoutCopyingTheLargeOne) {
  Json map = Json::object();
  map["large"] = std::string(kLargeBytes, 'x');
  const auto* text = map["large"].get_ptr<const std::string*>();
  const std::size_t bytes = bytesAllocatedBy([&] {
    reserveMembers(map, 8);
    for (int i = 0; i < 8; ++i) map["key" + std::to_string(i)] = i;
  });
  EXPECT_LT(bytes, kAllowedBytes);
  EXPECT_EQ(map["large"].get_ptr<const std::string*>(), text);
  EXPECT_EQ(map.size(), 9u);
  EXPECT_EQ(map.begin().key(), "large");
  // Values other than maps are left alone.
  Json list = Json::array({1});
  reserveMembers(list, 4);
  EXPECT_EQ(list, Json::array({1}));
}

TEST(RebuildMemberGrowth, TheStateSnapshotTakesItsCollectionsWithoutCopies) {
  Json collections = largeGrowthCollections();
  Json snapshot;
  const std::size_t bytes = bytesAllocatedBy([&] {
    snapshot = stateSnapshotForPlugins(std::move(collections), nullptr, nullptr, Json::object(), false,
                                       Json{{"note", "n"}});
  });
  EXPECT_LT(bytes, kAllowedBytes);
  EXPECT_EQ(dumpCompact(snapshot["collections"]), dumpCompact(largeGrowthCollections()));
  EXPECT_EQ(snapshot["pluginData"], (Json{{"note", "n"}}));
}

TEST(RebuildMemberGrowth, RestoredKeysAndTheStateViewAddNoCopyOfTheState) {
  TransformPassInputs pass(Json{{"note", "n"}}, Json::object(),
                           Json{{"collections", largeGrowthCollections()}, {"loading", false}});
  Json definition{{"layout", Json::object()}, {kTransformRestoreKey, Json::array({"state", "pluginBus"})}};
  const std::size_t bytes = bytesAllocatedBy([&] { restoreTransformKeys(definition, pass); });
  EXPECT_LT(bytes, kAllowedBytes);
  EXPECT_EQ(dumpCompact(definition["state"]["collections"]), dumpCompact(largeGrowthCollections()));
  EXPECT_EQ(definition["state"]["pluginData"], (Json{{"note", "n"}}));
  EXPECT_FALSE(definition.contains(kTransformRestoreKey));
}

}  // namespace
}  // namespace korvane
