// End to end: in the program as its entry starts it, the mouse wheel over a dropdown or a colour
// slider that the user has not focused scrolls the page instead of changing the value; once focused,
// the control takes the wheel as before.
#include "renderer/accordion_node.h"
#include "renderer/studio_view.h"
#include "shell/app_root.h"
#include "support/wired_program.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr char kThemeEntry[] = "live-theme-colour-picker-plugin";

// Wheel notches over the middle of a control (down when positive), handed to its window as the window
// system hands them over: the window finds the widget under the pointer and the event may go on to
// its parents.
void wheelOver(QWidget* control, int notches) {
  QWidget* top = control->window();
  const QPointF local = QRectF(control->rect()).center();
  const QPointF inWindow = control->mapTo(top, local);
  QWheelEvent event(inWindow, control->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  QApplication::instance()->notify(top->windowHandle(), &event);
  QApplication::processEvents();
}

// The nearest scroll area around a control whose page can move down.
QScrollBar* scrollingPageOf(QWidget* control) {
  for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w); area && area->verticalScrollBar()->maximum() > 0)
      return area->verticalScrollBar();
  return nullptr;
}

class WheelFocusEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(program.start());
    QApplication::setActiveWindow(program.window.get());
    auto* url = qobject_cast<QLineEdit*>(program.control("urlInput"));
    ASSERT_NE(url, nullptr);
    url->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return url->hasFocus(); }, 5000));
  }
  test::WiredProgram program;
};

TEST_F(WheelFocusEndToEnd, TheMethodPickerChangesOnlyWhenFocused) {
  QWidget* control = program.control("methodDropdown");
  ASSERT_NE(control, nullptr);
  auto* combo = qobject_cast<QComboBox*>(control) ? qobject_cast<QComboBox*>(control) : control->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  WorkspaceStore* store = program.root()->store();
  ASSERT_TRUE(store->activeRequest);
  ASSERT_EQ(store->activeRequest->method, "GET");
  EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);

  // A short window makes the main panel scroll.
  program.window->resize(1380, 560);
  QTest::qWait(50);
  QScrollBar* page = scrollingPageOf(combo);
  const int pageAt = page ? page->value() : 0;
  wheelOver(combo, 2);
  EXPECT_EQ(combo->currentText(), "GET");
  EXPECT_EQ(store->activeRequest->method, "GET");
  EXPECT_FALSE(combo->hasFocus());
  ASSERT_NE(page, nullptr) << "the main panel does not scroll in a short window";
  EXPECT_GT(page->value(), pageAt) << "the page under the pointer did not scroll";

  // Focused, the picker takes the wheel (with the picker back under the pointer).
  page->setValue(pageAt);
  combo->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }, 5000));
  wheelOver(combo, 1);
  EXPECT_EQ(combo->currentText(), "POST");
  EXPECT_TRUE(QTest::qWaitFor([&] { return store->activeRequest && store->activeRequest->method == "POST"; }, 5000));
}

TEST_F(WheelFocusEndToEnd, ColourSlidersChangeOnlyWhenFocused) {
  // The Theme Studio opened in the right panel, as a user opens it.
  QWidget* header = nullptr;
  for (QWidget* candidate : program.window->findChildren<QWidget*>())
    if (candidate->objectName().endsWith(QStringLiteral(".header")) && candidate->isVisible())
      for (ElidedLabel* label : candidate->findChildren<ElidedLabel*>())
        if (label->text() == QStringLiteral("Theme Studio")) header = candidate;
  ASSERT_NE(header, nullptr);
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(10, header->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !program.window->findChildren<QSlider*>().isEmpty(); }, 5000));
  QApplication::processEvents();
  QList<QSlider*> sliders = program.window->findChildren<QSlider*>();
  ASSERT_FALSE(sliders.isEmpty()) << "no colour slider drawn";
  QSlider* slider = sliders.front();
  EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus);
  WorkspaceStore* store = program.root()->store();
  const Json themeBefore = store->readPluginDataMap(kThemeEntry);
  const int before = slider->value();
  wheelOver(slider, 3);
  EXPECT_EQ(slider->value(), before);
  EXPECT_EQ(store->readPluginDataMap(kThemeEntry), themeBefore);

  slider->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return slider->hasFocus(); }, 5000));
  wheelOver(slider, 3);
  EXPECT_NE(slider->value(), before);
}

}  // namespace
}  // namespace korvane
