/*
 * Checks starter mode lookups, which work on text alone, and the theme cleanup, which edits a
 * store's plugin data in place. The cleanup test seeds the two runtime style entries, runs the
 * task to its end and then compares what is left, with a listener counting notifications.
 */
#include "workspace/starter_modes.h"

#include "core/error.h"
#include "workspace/workspace_store.h"

#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(StarterModeTable, ModesAreTrimmedAndCaseBlind) {
  EXPECT_EQ(normalizeStarterMode("  App "), "app");
  EXPECT_EQ(starterModePluginIds("WORKFLOW"), std::vector<std::string>{"starter-workflow-studio"});
  EXPECT_EQ(starterModePluginIds("blank"), std::vector<std::string>{});
  EXPECT_EQ(starterModeTabLabel(" rest"), "REST Workspace");
  EXPECT_FALSE(isKnownStarterMode("arcade"));
  try {
    requireKnownStarterMode(" arcade ");
    FAIL();
  } catch (const AppException& error) {
    // The message quotes the mode as it was passed, blanks included, hence two spaces after the
    // colon.
    EXPECT_EQ(error.sentence(), "Unknown starter mode:  arcade ");
  }
}

TEST(ThemeClean, ThemePropertiesLeaveThemedTargetsOnly) {
  test::TempSupportDir support;
  WorkspaceStore store;
  store.pluginData["runtimeStyleRules"] = {{" #customCard", {{"background", "#fff"}}}, {"#", 1}, {".x", 2}};
  store.pluginData["runtimeNodeOverrides"] = {
      {"sendButton", {{"background", "#123456"}, {"padding", 8}}},
      {"body", {{"color", "#000000"}}},
      {"customCard", {{"radius", 4}}},
      {"other", {{"background", "#abcdef"}}},
      {"mainPanel", "not a map"},
  };
  int notified = 0;
  store.addListener([&] { ++notified; });
  test::waitForTask(stripThemeStyling(&store));
  EXPECT_TRUE(store.pluginData.contains("runtimeStyleRules"));
  EXPECT_TRUE(store.pluginData["runtimeStyleRules"].is_null());
  // sendButton loses its background and keeps its padding; body and customCard have nothing left
  // and go. other is no themed target and mainPanel no map, so both stay.
  EXPECT_EQ(store.pluginData["runtimeNodeOverrides"],
            (Json{{"sendButton", {{"padding", 8}}}, {"other", {{"background", "#abcdef"}}}, {"mainPanel", "not a map"}}));
  EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace korvane
