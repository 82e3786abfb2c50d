// The program as a person starts it, with the built-in plugins synced in: moving a colour slider of
// the Theme Studio and applying it gives the application a new theme, and the text fields on screen
// take its surface.
#include "renderer/studio_view.h"
#include "shell/app_root.h"
#include "support/wired_program.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr int kStartMs = 60000;
constexpr int kThemeMs = 15000;

class ThemeSwitch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(program.start()); }

  // The control of a target in whichever studio view shows it.
  QWidget* shownTarget(const std::string& id) const {
    for (StudioView* view : program.window->findChildren<StudioView*>())
      if (QWidget* control = view->controlForTarget(id); control && control->isVisible()) return control;
    return nullptr;
  }

  test::WiredProgram program;
};

TEST_F(ThemeSwitch, AStudioSliderRethemesTheFieldsOnScreen) {
  AppRoot* root = program.root();
  ASSERT_NE(root, nullptr);

  // The Theme Studio's card opens from its accordion in the right panel.
  QWidget* picker = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if ((picker = shownTarget("liveThemeSurfaceColour"))) return true;
    if (auto* header = program.window->findChild<QWidget*>(QStringLiteral("liveThemeColourPickerCardAccordion.header"));
        header && header->isVisible())
      QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, header->height() / 2));
    return false;
  }, kStartMs));
  const auto sliders = picker->findChildren<QSlider*>();
  ASSERT_EQ(sliders.size(), 3);

  // The studio's starting colours come with the start preset, which the background plugin sync
  // writes after the first build: until then the picker shows its default colour, not the theme's.
  const auto pickerColour = [&] { return QColor(sliders[0]->value(), sliders[1]->value(), sliders[2]->value()); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return pickerColour() == root->desc().surface; }, kThemeMs))
      << pickerColour().name().toStdString() << " against " << root->desc().surface.name().toStdString();
  const QColor before = root->desc().surface;
  ASSERT_GT(before.red(), 0);

  // The red channel taken to nought (a surface no theme here had before), then "Apply theme".
  sliders[0]->setValue(0);
  QPushButton* apply = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QWidget* box = shownTarget("liveThemeApplyButton");
    apply = box ? box->findChild<QPushButton*>() : nullptr;
    return apply && apply->isEnabled();
  }, kThemeMs));
  QTest::mouseClick(apply, Qt::LeftButton);
  const QColor after(0, before.green(), before.blue());
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->desc().surface == after; }, kThemeMs))
      << before.name().toStdString() << " became " << root->desc().surface.name().toStdString();
  EXPECT_EQ(root->palette().color(QPalette::Base), after);

  // Every empty text field of the main panel is filled with the new surface, not the old one.
  int filled = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    filled = 0;
    bool stale = false;
    for (QLineEdit* field : program.window->findChildren<QLineEdit*>()) {
      if (!field->isVisible() || !field->text().isEmpty() || field->width() < 120) continue;
      const QImage picture = field->grab().toImage();
      const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
      if (centre == after) ++filled;
      if (centre == before) stale = true;
    }
    return filled > 0 && !stale;
  }, kThemeMs)) << filled << " fields show the new surface";
}

}  // namespace
}  // namespace korvane
