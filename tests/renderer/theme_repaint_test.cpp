// A new theme reaches the screen every time, not only the first time: the root's palette and the
// painted page background follow each definition in turn.
#include "app/app_root.h"
#include "app/workspace_store.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json definitionWithBackground(const char* background) {
  return {{"theme", {{"colors", {{"background", background}, {"text", "#101010"}}}}},
          {"layout", {{"type", "column"}, {"id", "emptyLayout"}}}};
}

TEST(ThemeRepaintTest, EveryDefinitionRepaintsThePageInItsBackground) {
  WorkspaceStore store;
  QWidget window;
  window.resize(400, 300);
  auto* root = new AppRoot(&store, nullptr, &window);
  root->setGeometry(0, 0, 400, 300);
  window.show();
  for (const char* background : {"#ffffff", "#1e293b", "#f1f5f9"}) {
    root->setAppDefinition(definitionWithBackground(background));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(root->palette().color(QPalette::Window), QColor(background)) << background;
    EXPECT_EQ(root->palette().color(QPalette::WindowText), QColor("#101010")) << background;
    const QImage picture = root->grab().toImage();
    EXPECT_EQ(picture.pixelColor(399, 299), QColor(background)) << background;
  }
}

}  // namespace
}  // namespace korvane
