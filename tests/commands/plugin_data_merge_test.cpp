// Plugin data merge for "setPluginData", the variable importer's whole-entry rule and its inputs.
#include "commands/plugin_data_merge.h"

#include "app/workspace_store.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(MergePluginDataEntry, MapsMergeOneLevelOtherValuesReplace) {
  struct Case {
    const char* what;
    Json stored;  // null: no entry
    Json value;
    Json expected;
  };
  const Case cases[] = {
      {"map over map", {{"a", 1}, {"b", 2}}, {{"b", 3}}, {{"a", 1}, {"b", 3}}},
      {"one level deep only", {{"n", {{"x", 1}, {"y", 2}}}}, {{"n", {{"x", 5}}}}, {{"n", {{"x", 5}}}}},
      {"number over map", {{"a", 1}}, 5, 5},
      {"null is stored", {{"a", 1}}, nullptr, nullptr},
      {"map over number", 5, {{"a", 1}}, {{"a", 1}}},
      {"new entry", nullptr, {1, 2}, {1, 2}},
  };
  for (const auto& c : cases) {
    WorkspaceStore store;
    int notified = 0;
    store.addListener([&] { ++notified; });
    if (!c.stored.is_null()) store.pluginData["k"] = c.stored;
    mergePluginDataEntry(store, " k ", c.value, false, {});
    ASSERT_TRUE(store.pluginData.contains("k")) << c.what;
    EXPECT_EQ(store.pluginData["k"], c.expected) << c.what;
    EXPECT_EQ(notified, 0) << c.what;  // callers notify
  }
}

TEST(MergePluginDataEntry, VariableImporterIsReplacedWholeAndItsDraftInputsRebuilt) {
  struct Case {
    const char* what;
    std::string key;
    Json value;
    bool preserveInputs;
    Json expected;
    bool disposed;
  };
  const Json stored{{"draft", {{"paste", "typed"}}}, {"name", "Env"}};
  const Case cases[] = {
      {"replaced, inputs dropped", "variableImporter", {{"name", "New"}}, false, {{"name", "New"}}, true},
      {"blanks around the key", "  variableImporter ", {{"name", "New"}}, false, {{"name", "New"}}, true},
      {"inputs kept on request", "variableImporter", {{"name", "New"}}, true, {{"name", "New"}}, false},
      {"not a map: the ordinary rule", "variableImporter", "text", false, "text", false},
  };
  for (const auto& c : cases) {
    WorkspaceStore store;
    store.pluginData["variableImporter"] = stored;
    std::vector<std::string> disposedPaths;
    auto dispose = [&](const BindPathPredicate& matches) {
      for (const char* path : {"pluginData.variableImporter.draft.paste", "pluginData.variableImporter.name",
                               "activeRequest.url"})
        if (matches(path)) disposedPaths.push_back(path);
    };
    mergePluginDataEntry(store, c.key, c.value, c.preserveInputs, dispose);
    EXPECT_EQ(store.pluginData["variableImporter"], c.expected) << c.what;
    EXPECT_EQ(disposedPaths, c.disposed ? std::vector<std::string>{"pluginData.variableImporter.draft.paste"}
                                        : std::vector<std::string>{})
        << c.what;
  }
}

}  // namespace
}  // namespace korvane
