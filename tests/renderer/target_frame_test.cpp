// Target frames of controls drawn outside a studio view: when they report, what they report, and the
// registry popup of a secondary click.
#include "renderer/target_frame.h"

#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Exercises target frames on plain widgets, each test building its own window. The first test
// collects every callback of a frame as a Report and waits on the event loop, because reports
// arrive after the change and not during it. The second calls registryPopupRecord directly, and
// the third wraps a real button and follows it from its registered rectangle to the popup. That
// last test shares the process-wide TargetRegistry, so it clears it at both ends.
struct Report {
  std::string id;
  QRectF rect;
};

TEST(TargetFrame, ReportsTheLaidOutRectangleAfterEachChange) {
  QWidget window;
  window.resize(400, 300);
  auto* control = new QWidget(&window);
  control->setGeometry(0, 0, 0, 0);
  std::vector<Report> reports;
  auto* frame = new TargetFrame(control, "t", [&](const std::string& id, const QRectF& rect) {
    reports.push_back({id, rect});
  });
  QApplication::processEvents();
  EXPECT_TRUE(reports.empty());  // not shown, no size

  // The control sits directly in the window, so its geometry is also the rectangle expected in the
  // report.
  control->setGeometry(10, 20, 30, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 5000));
  EXPECT_EQ(reports.back().id, "t");
  EXPECT_EQ(reports.back().rect, QRectF(10, 20, 30, 40));

  // Rebuilt in place: the same rectangle again; moved: the new one.
  const size_t before = reports.size();
  // The rectangle does not change here, so only the growing count can show that a new report came.
  frame->scheduleReport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() > before; }, 5000));
  EXPECT_EQ(reports.back().rect, QRectF(10, 20, 30, 40));
  control->move(50, 60);
  // Waits for the value and not for a count, so a further report of the old rectangle would not
  // end the wait early.
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.back().rect == QRectF(50, 60, 30, 40); }, 5000));
}

// The shell record stands in when there is no stored registry and when the stored entry is not a
// map; a stored map is returned unchanged.
TEST(TargetFrame, TheRegistryPopupShowsTheStoredRecordOrTheShellRecord) {
  EXPECT_EQ(registryPopupRecord(Json::object(), "appStateTab.x"),
            (Json{{"targetId", "appStateTab.x"}, {"id", "appStateTab.x"}, {"type", "shellTarget"},
                  {"label", "appStateTab.x"}}));
  EXPECT_EQ(registryPopupRecord(Json{{"uiTargetRegistry", Json{{"a", "text"}}}}, "a"), shellTargetRecord("a"));
  const Json record{{"targetId", "a"}, {"label", "Stored"}};
  EXPECT_EQ(registryPopupRecord(Json{{"uiTargetRegistry", Json{{"a", record}}}}, "a"), record);
}

TEST(TargetFrame, ASecondaryClickOnAShellTargetOpensThePopup) {
  TargetRegistry::instance().clear();
  // Declared before the window, so it is destroyed after the button that was wrapped with a
  // pointer to it.
  WorkspaceStore store;
  store.pluginData["uiTargetRegistry"] = Json{{"shellButton", Json{{"targetId", "shellButton"}, {"label", "Shell"}}}};
  QWidget window;
  window.resize(300, 200);
  auto* button = new QPushButton(QStringLiteral("b"), &window);
  button->setGeometry(5, 5, 60, 30);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  wrapShellTarget(&store, "shellButton", button);
  window.show();
  // Asks with count because operator[] would itself insert an entry for the missing id.
  ASSERT_TRUE(QTest::qWaitFor([&] { return TargetRegistry::instance().targetRects.count("shellButton") > 0; }, 5000));
  EXPECT_EQ(TargetRegistry::instance().targetRects["shellButton"], QRectF(5, 5, 60, 30));
  EXPECT_EQ(TargetRegistry::instance().targetContexts["shellButton"].data(), button);

  QTest::mouseClick(button, Qt::LeftButton);  // the control still gets its own clicks
  EXPECT_EQ(clicks, 1);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), button->mapToGlobal(QPoint(3, 3)));
  // The popup is looked up once this call returns, so the handler must open it without blocking; a
  // menu run with exec would hold the test here.
  QApplication::sendEvent(button, &event);
  QMenu* popup = button->findChild<QMenu*>(QStringLiteral("targetRegistryPopup"));
  ASSERT_NE(popup, nullptr);
  auto* text = popup->findChild<QLabel*>(QStringLiteral("targetRegistryRecord"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(), dumpIndented(store.pluginData["uiTargetRegistry"]["shellButton"]));
  EXPECT_EQ(text->font().pointSize(), 12);
  // The record is shown for reading only: the single action is disabled.
  ASSERT_EQ(popup->actions().size(), 1);
  EXPECT_FALSE(popup->actions()[0]->isEnabled());
  popup->close();
  TargetRegistry::instance().clear();
}

}  // namespace
}  // namespace korvane
