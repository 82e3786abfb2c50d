// A rebuild shares the state snapshot of the pass before it while the workspace is the same; whatever
// changed in the records (in place or by replacement) must reach the next pass's transforms.
#include "plugins/app_definition_rebuild.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "support/wait_task.h"
#include "workspace/workspace_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvane {
namespace {

// A transform that shows its state snapshot (without the plugin data) in a text node.
constexpr const char* kEchoState =
    "module.exports = { manifest: { id: 'echo', name: 'echo' },\n"
    "  transformApp: function (app, api) { var s = app.state;\n"
    "    api.ui.append(app, 'mainPanel', { type: 'text', id: 'echo', value: JSON.stringify([s.collections,\n"
    "      s.activeCollectionId, s.activeRequest, s.response, s.loading]) });\n"
    "    return app; } };";

// All the steps run on one host and one store, so a snapshot kept from an earlier pass could leak
// into a later one. Expected values are computed from the live records after each rebuild, so a
// stale snapshot shows up as a difference between the two arrays.
TEST(RebuildStateSnapshot, EachPassSeesTheWorkspaceAsItIsNow) {
  WorkspaceStore store;
  auto collection = newDefaultCollection();
  collection->id = "c1";
  auto folder = std::make_shared<FolderRecord>();
  folder->id = "f1";
  folder->name = "Folder";
  auto request = newDefaultRequest();
  request->id = "r1";
  // The folder and `store.activeRequest` share this one record. An edit of its body must therefore
  // show up twice in the echo, once inside the collections and once as the active request.
  folder->requests.push_back(request);
  collection->folders.push_back(folder);
  store.collections.push_back(collection);
  store.activeCollection = collection;
  store.activeRequest = request;
  PluginHost host(store);
  auto plugin = std::make_shared<InstalledPlugin>();
  plugin->manifest.id = "echo";
  plugin->manifest.name = "echo";
  plugin->mainJs = kEchoState;
  host.installedPlugins().push_back(plugin);

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // The changes add up and are not undone, so the order counts. "unchanged" repeats the first pass
  // with nothing touched, and the edits that follow alter records without replacing them. Once the
  // active request is detached, r1 still sits in the folder while the active one is a record that
  // no collection holds.
  const std::vector<Step> steps = {
      {"first pass", [] {}},
      {"unchanged", [] {}},
      {"a body edited in place", [&] { request->body = "{\"edited\":true}"; }},
      {"a header added in place", [&] { request->headers["X-New"] = "1"; }},
      {"a request added to a folder", [&] { folder->requests.push_back(newDefaultRequest()); }},
      {"a collection renamed", [&] { collection->name = "Renamed"; }},
      {"the active request detached", [&] { store.activeRequest = newDefaultRequest(); }},
      {"loading", [&] { store.loading = true; }},
      {"a response", [&] { store.response.statusCode = 201; store.response.body = "done"; }},
      {"the active collection gone", [&] { store.activeCollection = nullptr; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    test::waitForTask(host.rebuildAppDefinition());
    const Json definition = appDefinitionForPlugins(host.rebuildHost().appDefinition());
    std::string echoed;
    for (const Json& child : definition["layout"]["children"][1]["children"])
      if (textOf(child, "id") == "echo") echoed = textOf(child, "value");
    // An empty text means the transform left no node. Stopping here keeps `Json::parse` from
    // throwing on it.
    ASSERT_FALSE(echoed.empty());
    // Same five values in the same order as the array in `kEchoState`; a missing active collection
    // must be echoed as null.
    const Json expected = Json::array(
        {collectionsToJson(store.collections), store.activeCollection ? Json(store.activeCollection->id) : Json(),
         store.activeRequest ? requestToJson(*store.activeRequest) : Json(), responseToJson(store.response),
         store.loading});
    EXPECT_EQ(Json::parse(echoed), expected);
  }
  host.disposePluginHost();
}

}  // namespace
}  // namespace korvane
