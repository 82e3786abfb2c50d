// The theme: the definition's `theme` map read into a ThemeSetup, hexadecimal colours, the luminance
// decisions of the theme data, and the application root following the definition's title and theme.
#include "shell/app_root.h"
#include "renderer/theme.h"
#include "workspace/workspace_store.h"
#include "renderer/node_values.h"
#include "renderer/studio_view.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Bad input never yields a partial setup: each value that is absent or unusable falls back by
// itself, and the usable ones beside it still count.
TEST(ThemeSetupTest, EmptyAndInvalidThemesGiveCompleteSpecs) {
  EXPECT_EQ(themeSetupFromMap(Json::object()), defaultThemeSetup());
  EXPECT_EQ(themeSetupFromMap("not a map"), defaultThemeSetup());

  // With only a primary given, the secondary follows it to red, while the other colours, the sizes
  // and the font keep their defaults.
  const ThemeSetup red = themeSetupFromMap({{"colors", {{"primary", "#ff0000"}}}});
  EXPECT_EQ(red.primary, QColor(255, 0, 0));
  EXPECT_EQ(red.secondary, QColor(255, 0, 0));
  EXPECT_EQ(red.background, QColor(0xf4, 0xf5, 0xf7));
  EXPECT_EQ(red.surface, QColor(0xff, 0xff, 0xff));
  EXPECT_EQ(red.text, QColor(0x11, 0x18, 0x27));
  EXPECT_EQ(red.danger, QColor(0xef, 0x44, 0x44));
  EXPECT_EQ(red.radius, 10);
  EXPECT_EQ(red.bodySize, 14);
  EXPECT_EQ(red.headingSize, 20);
  EXPECT_EQ(red.fontFamily, "Roboto");

  const ThemeSetup fontOnly = themeSetupFromMap({{"typography", {{"fontFamily", "Inter"}}}});
  EXPECT_EQ(fontOnly.primary, QColor(0x4f, 0x46, 0xe5));
  EXPECT_EQ(fontOnly.fontFamily, "Inter");

  // Four kinds of mistake at once: digits that are not hexadecimal, a number in place of a string,
  // a string in place of a number ("16" is not converted, so the size stays 14) and a string in
  // place of a whole section.
  const ThemeSetup invalid = themeSetupFromMap({{"colors", {{"primary", "#zzzzzz"}, {"text", 12}}},
                                              {"typography", {{"bodySize", "16"}, {"fontFamily", 3}}},
                                              {"shape", "round"}});
  EXPECT_EQ(invalid.primary, QColor(0x4f, 0x46, 0xe5));
  EXPECT_EQ(invalid.text, QColor(0x11, 0x18, 0x27));
  EXPECT_EQ(invalid.bodySize, 14);
  EXPECT_EQ(invalid.fontFamily, "Roboto");
  EXPECT_EQ(invalid.radius, 10);
}

TEST(ThemeSetupTest, HexColours) {
  // Eight digits carry the alpha first, whereas QColor takes it last: 80 FF 00 00 becomes red 255
  // with alpha 0x80. Six digits give an opaque colour.
  EXPECT_EQ(*parseHexColour("80FF0000"), QColor(255, 0, 0, 0x80));
  EXPECT_EQ(*parseHexColour("336699"), QColor(0x33, 0x66, 0x99, 0xff));
  EXPECT_EQ(*parseHexColour("  #336699\t"), QColor(0x33, 0x66, 0x99, 0xff));
  // Three digits are not widened to white as in CSS; they still parse, but to a colour with alpha
  // 0, unlike the nullopt that a wrong digit gives.
  EXPECT_EQ(parseHexColour("#fff")->alpha(), 0);
  EXPECT_EQ(parseHexColour("#12345G"), std::nullopt);
  EXPECT_EQ(parseHexColour(""), std::nullopt);
}

TEST(ThemeDataTest, TextOnPrimaryAndBrightnessFollowLuminance) {
  ThemeSetup desc = defaultThemeSetup();
  // A bright yellow calls for black text on it, the deep blue below for white.
  desc.primary = QColor(0xFF, 0xEB, 0x3B);
  EXPECT_EQ(buildThemeData(desc).onPrimary, QColor(Qt::black));
  desc.primary = QColor(0x1E, 0x3A, 0x8A);
  EXPECT_EQ(buildThemeData(desc).onPrimary, QColor(Qt::white));
  EXPECT_FALSE(buildThemeData(desc).dark);
  // Pins the limit between light and dark: this grey counts as dark although its channels, 128 of
  // 255, lie just above the middle.
  desc.background = QColor(0x80, 0x80, 0x80);
  const ThemeData grey = buildThemeData(desc);
  EXPECT_TRUE(grey.dark);
  EXPECT_EQ(grey.palette.color(QPalette::Window), QColor(0x80, 0x80, 0x80));
}

TEST(AppRootTest, TitleAndThemeFollowTheDefinition) {
  WorkspaceStore store;
  QWidget window;
  // The window is the parent and deletes the root; the store is declared before it and therefore
  // outlives both.
  auto* root = new AppRoot(&store, nullptr, &window);
  EXPECT_EQ(window.windowTitle(), "Korvane");
  root->setAppDefinition({{"title", "Studio X"}, {"theme", {{"colors", {{"text", "#00ff00"}}}}}});
  EXPECT_EQ(window.windowTitle(), "Studio X");
  EXPECT_EQ(themeSetupOf(root->defaultStudioView()).text, QColor(0, 255, 0));
  // A definition replaces the one before it: the unusable title and theme bring back the defaults
  // instead of leaving "Studio X" and the green text.
  root->setAppDefinition({{"title", 42}, {"theme", 7}});
  EXPECT_EQ(window.windowTitle(), "Korvane");
  EXPECT_EQ(themeSetupOf(root->defaultStudioView()), defaultThemeSetup());
  // A null view also answers the defaults, so it is the green text checked earlier that proves a
  // real view is being read.
  EXPECT_EQ(themeSetupOf(nullptr), defaultThemeSetup());
}

}  // namespace
}  // namespace korvane

#include "plugins/plugin_host.h"

namespace korvane {
namespace {

// The inner block destroys the window, and the root with it, while the host is still alive to be
// asked whether it was disposed.
TEST(AppRootTest, FollowsThePluginHostAndDisposesIt) {
  WorkspaceStore store;
  PluginHost host(store);
  {
    QWidget window;
    // Created without a parent and moved into the window afterwards, so the title has to reach a
    // window the constructor never saw.
    auto* root = new AppRoot(&store, &host);
    root->setParent(&window);
    QApplication::sendPostedEvents();
    EXPECT_EQ(window.windowTitle(), "Korvane");
    // No events are processed before the checks, so the root must have taken the definition over
    // by the time this call returns.
    host.publishAppDefinition({{"title", "From the host"}, {"theme", {{"shape", {{"radius", 4}}}}},
                               {"layout", {{"type", "column"}, {"id", "hostLayout"}}}});
    EXPECT_EQ(window.windowTitle(), "From the host");
    EXPECT_EQ(root->desc().radius, 4);
    ASSERT_NE(root->defaultStudioView(), nullptr);
    EXPECT_EQ(textOf(root->defaultStudioView()->root(), "id"), "hostLayout");
  }
  EXPECT_TRUE(host.isDisposed());
}

}  // namespace
}  // namespace korvane
