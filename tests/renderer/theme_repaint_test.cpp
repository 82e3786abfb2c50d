// A new theme reaches the screen every time, not only the first time: the root's palette, the
// painted page background and the application bar follow each definition in turn.
#include "renderer/studio_view.h"
#include "support/app_root_window.h"

#include <QApplication>
#include <QEvent>
#include <QImage>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json definitionWithColours(const char* background, const char* primary) {
  return {{"theme", {{"colors", {{"primary", primary}, {"background", background}, {"text", "#101010"}}}}},
          {"layout", {{"type", "column"}, {"id", "emptyLayout"}}}};
}

TEST(ThemeRepaintTest, EveryDefinitionRepaintsThePageInItsBackground) {
  test::AppRootWindow shown(400, 300);
  AppRoot* root = shown.root;
  const std::pair<const char*, const char*> themes[] = {
      {"#ffffff", "#4f46e5"}, {"#1e293b", "#2563eb"}, {"#f1f5f9", "#16a34a"}};
  for (const auto& [background, primary] : themes) {
    root->setAppDefinition(definitionWithColours(background, primary));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(root->palette().color(QPalette::Window), QColor(background)) << background;
    EXPECT_EQ(root->palette().color(QPalette::WindowText), QColor("#101010")) << background;
    const QImage picture = root->grab().toImage();
    EXPECT_EQ(picture.pixelColor(399, 299), QColor(background)) << background;
    // The application bar, when the page has one, is drawn in the primary colour.
    if (auto* bar = root->findChild<QWidget*>(QStringLiteral("workspaceAppBar"))) {
      const QImage barPicture = bar->grab().toImage();
      EXPECT_EQ(barPicture.pixelColor(barPicture.width() / 2, 2), QColor(primary)) << primary;
    }
  }
}

TEST(ThemeRepaintTest, PanelsWithoutTheirOwnColourFollowTheTheme) {
  test::AppRootWindow shown(600, 300);
  AppRoot* root = shown.root;
  const Json layout = {{"type", "row"},
                       {"id", "root"},
                       {"children", Json::array({{{"type", "panel"}, {"id", "side"}, {"width", 200}},
                                                 {{"type", "panel"}, {"id", "mainPanel"}, {"flex", 1}}})}};
  const std::pair<const char*, const char*> themes[] = {{"#ffffff", "#eeeeee"}, {"#0f172a", "#1e293b"}};
  for (const auto& [background, surface] : themes) {
    root->setAppDefinition({{"theme", {{"colors", {{"background", background}, {"surface", surface}}}}},
                            {"layout", layout}});
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    StudioView* view = root->defaultStudioView();
    ASSERT_NE(view, nullptr);
    QWidget* side = view->controlForTarget("side");
    QWidget* main = view->controlForTarget("mainPanel");
    ASSERT_TRUE(side && main);
    const QImage sidePicture = side->grab().toImage();
    const QImage mainPicture = main->grab().toImage();
    EXPECT_EQ(test::centreColour(sidePicture), QColor(background));
    EXPECT_EQ(test::centreColour(mainPicture), QColor(surface));
  }
}

// Counts the restyling events that applying a theme sends to the root.
class RestyleCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::StyleChange || type == QEvent::PaletteChange || type == QEvent::FontChange) ++count;
    return false;
  }
};

TEST(ThemeRepaintTest, AnEqualThemeIsNotAppliedAgainButANewOneIs) {
  test::AppRootWindow shown(400, 300);
  AppRoot* root = shown.root;
  const Json layout = {{"type", "column"}, {"id", "form"}, {"children", Json::array({{{"type", "text"}, {"id", "t"}, {"value", "x"}}})}};
  root->setAppDefinition({{"title", "One"},
                          {"theme", {{"colors", {{"primary", "#2563eb"}, {"background", "#f1f5f9"}}}}},
                          {"layout", layout}});
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  StudioView* view = root->defaultStudioView();
  ASSERT_NE(view, nullptr);
  RestyleCounter counter;
  root->installEventFilter(&counter);
  const int builds = view->buildCount();

  // The same values written another way (upper-case digits, a key of the wrong kind, an explicit
  // default) with a new title: nothing is restyled and the unchanged layout is not built again.
  root->setAppDefinition({{"title", "Two"},
                          {"theme", {{"colors", {{"primary", "#2563EB"}, {"background", "#F1F5F9"}, {"surface", 7}}},
                                     {"shape", {{"radius", 10}}}}},
                          {"layout", layout}});
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(counter.count, 0);
  EXPECT_EQ(view->buildCount(), builds);
  EXPECT_EQ(shown.window.windowTitle(), "Two");

  // Another colour restyles and rebuilds, and reaches the screen.
  root->setAppDefinition({{"title", "Two"},
                          {"theme", {{"colors", {{"primary", "#2563eb"}, {"background", "#0f172a"}}}}},
                          {"layout", layout}});
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_GT(counter.count, 0);
  EXPECT_GT(view->buildCount(), builds);
  EXPECT_EQ(root->palette().color(QPalette::Window), QColor("#0f172a"));
  EXPECT_EQ(root->grab().toImage().pixelColor(399, 299), QColor("#0f172a"));
  root->removeEventFilter(&counter);
}

}  // namespace
}  // namespace korvane
