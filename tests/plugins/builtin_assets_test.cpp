/*
 * Pins down which asset keys count as built-in plugins and what the loader does with them. The
 * loader takes a bundle of two functions, one that lists keys and one that reads a key, so a test
 * can inject an unreadable asset or a missing manifest and compare the log. Called without a
 * bundle, it reads the assets compiled into the program.
 */
#include "plugins/builtin_plugin_assets.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(BuiltInAssets, WhichKeysAreBuiltInPlugins) {
  struct Case {
    const char* key;
    bool expected;
  };
  // The folder prefix must open the key and match in case, while the extension may be in either
  // case and %20 counts as a space. Only a folder named exactly "backup" excludes a key:
  // "backups", "Backup" and "backup-old" do not.
  const Case cases[] = {
      {"critical plugins/a.js", true},
      {"critical plugins/sub/a.js", true},
      {"critical plugins/A.JS", true},
      {"critical%20plugins/a.js", true},
      {"critical plugins/backup/a.js", false},
      {"critical plugins/sub/backup/a.js", false},
      {"critical plugins/backups/a.js", true},
      {"critical plugins/Backup/a.js", true},
      {"critical plugins/backup-old/a.js", true},
      {"critical plugins/a.json", false},
      {"Critical plugins/a.js", false},
      {"other/critical plugins/a.js", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isCriticalPluginAsset(QString::fromUtf8(c.key)), c.expected) << c.key;
}

TEST(BuiltInAssets, LoadsSortedAndLogsWhatItCannotRead) {
  AssetBundle bundle;
  bundle.list = [](QString&) -> std::optional<QStringList> {
    // z.js is listed before a.js so that sorting shows. c.json would load without error, so its
    // absence from the result proves that it is filtered out.
    return QStringList{"critical plugins/z.js", "critical plugins/bad.js", "critical plugins/a.js",
                       "critical plugins/c.json"};
  };
  bundle.load = [](const QString& key, QString& error) -> std::optional<QString> {
    if (key.contains("bad")) {
      error = "broken";
      return std::nullopt;
    }
    return "// " + key;
  };
  test::LogCapture log;
  auto assets = loadCriticalPluginAssets(bundle);
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0].path, "critical plugins/a.js");
  EXPECT_EQ(assets[1].content, "// critical plugins/z.js");
  EXPECT_EQ(log.lines, QStringList{"Critical plugin asset unreadable: critical plugins/bad.js: broken"});

  // A failed listing is logged and then treated like an empty one, hence two lines.
  bundle.list = [](QString& error) -> std::optional<QStringList> {
    error = "gone";
    return std::nullopt;
  };
  test::LogCapture empty;
  EXPECT_TRUE(loadCriticalPluginAssets(bundle).empty());
  EXPECT_EQ(empty.lines, (QStringList{"Critical plugin asset manifest unavailable: gone",
                                      "No critical plugins found in filesystem or bundled assets."}));
}

TEST(BuiltInAssets, TheCompiledInBundleHoldsTheBuiltInPlugins) {
  QStringList paths;
  for (const auto& asset : loadCriticalPluginAssets()) paths << asset.path;
  // Only presence is checked, so further plugins may join the bundle.
  for (const char* name : {"core-request-composer", "request-tabs-plugin", "curl-import-plugin",
                           "collection-export-hierarchy-plugin", "live-theme-colour-picker-plugin",
                           "draggable-panels-test-plugin", "variable-importer-plugin", "curl-code-samples-plugin"})
    EXPECT_TRUE(paths.contains(QStringLiteral("critical plugins/%1.js").arg(name))) << name;
}

}  // namespace
}  // namespace korvane
