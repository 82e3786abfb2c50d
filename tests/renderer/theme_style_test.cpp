// A new theme reaches the controls already on screen and those made after it, in the colours the
// root's style paints with and the palettes it gives them; a colour a control's own style sheet gives
// it stays.
#include "renderer/theme_style.h"
#include "support/app_root_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Runs four passes over the event queue because handling one event can post others, such as a
// layout or repaint request, that a single pass may leave waiting.
void settle() {
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// The holder is the Qt parent of the other five, so these pointers own nothing and all go stale
// once it is deleted.
struct Controls {
  QWidget* holder;
  QPushButton* button;
  QPushButton* flat;
  QPushButton* ownColour;
  QLineEdit* field;
  QPlainTextEdit* editor;
};

template <typename W>
W* placed(W* widget, QWidget* holder, int y, int width, int height) {
  widget->setParent(holder);
  widget->setGeometry(4, y, width, height);
  return widget;
}

// Builds one set of controls in rows that do not overlap. Sets at x = 0 and x = 300 fit side by
// side, since each holder is 280 wide.
Controls addControls(QWidget* parent, int x) {
  auto* holder = new QWidget(parent);
  holder->setGeometry(x, 40, 280, 320);
  Controls c{holder, nullptr, nullptr, nullptr, nullptr, nullptr};
  // The button, the field and the editor stay without text, so no glyph covers the middle, where
  // the test samples the fill.
  c.button = placed(new QPushButton, holder, 4, 90, 28);
  c.flat = placed(new QPushButton(QStringLiteral("Flat")), holder, 40, 90, 28);
  c.flat->setFlat(true);
  c.ownColour = placed(new QPushButton(QStringLiteral("Remove")), holder, 76, 90, 28);
  c.ownColour->setStyleSheet(QStringLiteral("color: #d32f2f;"));
  c.field = placed(new QLineEdit, holder, 112, 200, 30);
  c.editor = placed(new QPlainTextEdit, holder, 150, 200, 80);
  // A child added to a parent that is already visible stays hidden until it is shown; the controls
  // inside appear with their holder.
  holder->show();
  return c;
}

TEST(ThemeStyleTest, ANewThemeReachesControlsOnScreenAndOnesMadeAfterIt) {
  test::AppRootWindow shown(600, 400);
  AppRoot* root = shown.root;
  settle();
  const Controls before = addControls(root->page(), 0);
  settle();
  // The third theme differs from the first in all four colours, so a value left over from either
  // earlier round would show.
  struct Case {
    const char* name;
    const char* primary;
    const char* background;
    const char* surface;
    const char* text;
  } cases[] = {
      {"light", "#2563eb", "#f8fafc", "#ffffff", "#111827"},
      {"dark", "#16a34a", "#0f172a", "#1e293b", "#e2e8f0"},
      {"light again", "#7c3aed", "#f1f5f9", "#fefce8", "#1f2937"},
  };
  // Taken by reference because `&c - cases` needs the element's place in the array: margins of 0,
  // 1 and 2 px make the sheet's text differ in each round.
  for (const Case& c : cases) {
    root->setAppDefinition({{"theme", {{"colors", {{"primary", c.primary}, {"background", c.background},
                                                   {"surface", c.surface}, {"text", c.text}}}}},
                            {"layout", {{"type", "column"}, {"id", "empty"}}}});
    settle();
    // A control whose own sheet changes after the theme is polished again and keeps the new colours.
    before.field->setStyleSheet(QStringLiteral("QLineEdit { margin: %1px; }").arg(&c - cases));
    // Created only once the theme has settled, so this set has to get its colours without seeing a
    // theme change.
    const Controls after = addControls(root->page(), 300);
    settle();
    const QColor onPrimary = root->themeData().onPrimary;
    for (const Controls* k : {&before, &after}) {
      const char* which = k == &before ? "on screen" : "made after";
      // Fills are compared as painted pixels, text colours through the palette, since smoothed
      // glyph edges give no dependable pixel.
      EXPECT_EQ(test::centreColour(k->button->grab().toImage()), QColor(c.primary)) << c.name << ", " << which;
      EXPECT_EQ(k->button->palette().color(QPalette::ButtonText), onPrimary) << c.name << ", " << which;
      EXPECT_EQ(k->flat->palette().color(QPalette::ButtonText), QColor(c.primary)) << c.name << ", " << which;
      EXPECT_EQ(k->ownColour->palette().color(QPalette::ButtonText), QColor("#d32f2f")) << c.name << ", " << which;
      EXPECT_EQ(test::centreColour(k->field->grab().toImage()), QColor(c.surface)) << c.name << ", " << which;
      EXPECT_EQ(k->field->palette().color(QPalette::Text), QColor(c.text)) << c.name << ", " << which;
      EXPECT_EQ(test::centreColour(k->editor->grab().toImage()), QColor(c.surface)) << c.name << ", " << which;
    }
    // Takes the five controls with it and frees x = 300 for the next round, while the `before` set
    // lives through all three themes.
    delete after.holder;
  }
}

}  // namespace
}  // namespace korvane
