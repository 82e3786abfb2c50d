// End to end: the program as its entry starts it opens a request whose JSON body has hundreds (or
// thousands) of top-level fields after a request with a small body (the body editor's grid is already
// on screen): only the rows near the screen get cells, far rows get theirs when scrolled to, every row
// is laid out in order, and what the user types into a late row, an added row and a removed row
// reaches the request's body.
#include "core/json.h"
#include "renderer/key_value_grid.h"
#include "renderer/studio_view.h"
#include "shell/app_root.h"
#include "support/wired_program.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace korvane {
namespace {

constexpr int kFields = 600;

std::string bodyWithFields(int fields) {
  Json body = Json::object();
  for (int i = 0; i < fields; ++i) body["field" + std::to_string(i)] = "value " + std::to_string(i);
  return dumpIndented(body);
}

class LargeBodyEditorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(program.start()); }

  void open(const std::string& body) {
    WorkspaceStore* store = program.root()->store();
    auto request = std::make_shared<RequestRecord>();
    request->id = "large" + std::to_string(++opened);
    request->method = "POST";
    request->body = body;
    store->activeRequest = request;
    store->notify();
  }
  QLineEdit* cell(const std::string& id) const { return qobject_cast<QLineEdit*>(program.control(id.c_str())); }
  Json body() const { return Json::parse(program.root()->store()->activeRequest->body); }
  // The scrolling panel that holds the body editor's grid.
  QScrollArea* scrollArea() const {
    QWidget* grid = keyValueGridIn(program.control("bodyEditor"));
    for (QWidget* w = grid; w; w = w->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    return nullptr;
  }
  // Scrolls down a page at a time, as the user would, until the cell is there; false at the end.
  bool scrollTo(const std::string& id) {
    QScrollArea* area = scrollArea();
    if (!area) return false;
    QScrollBar* bar = area->verticalScrollBar();
    for (int page = 0; page < 1000 && !cell(id); ++page) {
      if (QTest::qWaitFor([&] { return cell(id) != nullptr; }, 200)) break;
      if (bar->value() == bar->maximum()) return QTest::qWaitFor([&] { return cell(id) != nullptr; }, 5000);
      bar->setValue(bar->value() + bar->pageStep());
    }
    return cell(id) != nullptr;
  }
  void typeInto(QLineEdit* edit, const QString& text) {
    QApplication::setActiveWindow(program.window.get());
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, text);
  }

  test::WiredProgram program;
  int opened = 0;
};

TEST_F(LargeBodyEditorEndToEnd, RowsAddedToAShownGridAreShownInOrder) {
  open(R"({"small": "x"})");
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell("kvTable.Field_small.value") != nullptr; }, 10000));
  ASSERT_TRUE(cell("kvTable.Field_small.value")->isVisible());

  open(bodyWithFields(kFields));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell("kvTable.Field_field0.value") != nullptr; }, 20000));
  // Far rows have no cells until they are scrolled to.
  const std::string last = "kvTable.Field_field" + std::to_string(kFields - 1) + ".value";
  EXPECT_EQ(cell(last), nullptr);
  ASSERT_TRUE(scrollTo(last));
  QApplication::processEvents();
  int lastTop = -1;
  for (int i = 0; i < kFields; ++i) {
    SCOPED_TRACE(i);
    QLineEdit* key = cell("kvTable.Field_field" + std::to_string(i) + ".key");
    QLineEdit* value = cell("kvTable.Field_field" + std::to_string(i) + ".value");
    ASSERT_TRUE(key && value);
    ASSERT_TRUE(key->isVisible() && value->isVisible());
    EXPECT_EQ(value->text().toStdString(), "value " + std::to_string(i));
    // Laid out: one row under the other, the value beside its key.
    EXPECT_GT(key->y(), lastTop);
    EXPECT_EQ(value->y(), key->y());
    EXPECT_GT(value->x(), key->x());
    EXPECT_GT(value->width(), 0);
    lastTop = key->y();
  }
  // Every row's delete button is shown beside its row too.
  auto* grid = cell("kvTable.Field_field0.value")->parentWidget();
  int shownButtons = 0;
  for (auto* button : grid->findChildren<QToolButton*>())
    if (button->isVisible() && button->toolTip() == kKeyValueDeleteTooltip) ++shownButtons;
  EXPECT_EQ(shownButtons, kFields);
}

TEST_F(LargeBodyEditorEndToEnd, TypingAddingAndRemovingInALargeBodyReachTheRequest) {
  open(R"({"small": "x"})");
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell("kvTable.Field_small.value") != nullptr; }, 10000));
  open(bodyWithFields(kFields));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell("kvTable.Field_field0.value") != nullptr; }, 20000));
  const std::string late = "kvTable.Field_field" + std::to_string(kFields - 20) + ".value";
  ASSERT_TRUE(scrollTo(late));

  // Typing into a late row: the same field keeps focus and every letter, and the body holds them.
  QLineEdit* typed = cell(late);
  typeInto(typed, "abc");
  const std::string lateKey = "field" + std::to_string(kFields - 20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(body(), lateKey) == "value " + std::to_string(kFields - 20) + "abc"; }, 10000))
      << textOf(body(), lateKey);
  EXPECT_EQ(cell(late), typed);
  EXPECT_TRUE(typed->hasFocus());
  EXPECT_EQ(typed->text().toStdString(), "value " + std::to_string(kFields - 20) + "abc");
  EXPECT_EQ(body().size(), static_cast<size_t>(kFields));

  // Adding a row through the add cells: it goes last and is shown.
  typeInto(cell(keyValueAddCellId("Field", false)), "added");
  typeInto(cell(keyValueAddCellId("Field", true)), "new value");
  QTest::keyClick(cell(keyValueAddCellId("Field", true)), Qt::Key_Return);
  ASSERT_TRUE(scrollTo("kvTable.Field_added.value"));
  EXPECT_EQ(textOf(body(), "added"), "new value");
  EXPECT_EQ(body().size(), static_cast<size_t>(kFields + 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell("kvTable.Field_added.value")->isVisible(); }, 5000));
  EXPECT_EQ(cell("kvTable.Field_added.value")->text(), "new value");

  // Removing the first row through its delete button.
  QWidget* firstKey = cell("kvTable.Field_field0.key");
  QToolButton* remove = nullptr;
  for (auto* button : firstKey->parentWidget()->findChildren<QToolButton*>())
    if (button->isVisible() && button->toolTip() == kKeyValueDeleteTooltip &&
        std::abs(button->geometry().center().y() - firstKey->geometry().center().y()) <= firstKey->height() / 2)
      remove = button;
  ASSERT_NE(remove, nullptr);
  remove->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !body().contains("field0"); }, 10000));
  EXPECT_EQ(body().size(), static_cast<size_t>(kFields));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell("kvTable.Field_field0.key") == nullptr; }, 10000));
  // The rows below moved up and stay shown.
  QLineEdit* second = cell("kvTable.Field_field1.key");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(textOf(body(), lateKey), "value " + std::to_string(kFields - 20) + "abc");
}

// Thousands of fields: the grid holds cells only for the rows near the screen; a far row gets its
// cells once scrolled to, takes typing into the request's body, and Tab walks the shown rows in order.
TEST_F(LargeBodyEditorEndToEnd, FarRowsOfAThousandsFieldBodyGetCellsWhenScrolledToAndTakeTyping) {
  constexpr int kMany = 4000;
  open(R"({"small": "x"})");
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell("kvTable.Field_small.value") != nullptr; }, 10000));
  open(bodyWithFields(kMany));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell("kvTable.Field_field0.value") != nullptr; }, 30000));
  QApplication::processEvents();

  QWidget* grid = keyValueGridIn(program.control("bodyEditor"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(keyValueGridRowCount(grid), kMany);
  EXPECT_LT(grid->findChildren<QLineEdit*>().size(), 400);
  // The grid is as high as all its rows, so the panel scrolls to the far ones.
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->height() > kMany * 20; }, 5000)) << grid->height();
  const std::string far = "kvTable.Field_field" + std::to_string(kMany - 1) + ".value";
  EXPECT_EQ(cell(far), nullptr);

  // Tab from a shown row's value cell goes to the next row's key cell.
  QLineEdit* value3 = cell("kvTable.Field_field3.value");
  ASSERT_NE(value3, nullptr);
  QApplication::setActiveWindow(program.window.get());
  value3->setFocus();
  QTest::keyClick(value3, Qt::Key_Tab);
  EXPECT_TRUE(cell("kvTable.Field_field4.key")->hasFocus());

  // Scrolled to the end: the far row has cells beside its neighbours, in order, and takes typing.
  QScrollBar* bar = scrollArea()->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        bar->setValue(bar->maximum());  // the range follows the grid's height a moment later
        return cell(far) != nullptr;
      },
      10000))
      << bar->value() << " of " << bar->maximum();
  QLineEdit* typed = cell(far);
  QLineEdit* above = cell("kvTable.Field_field" + std::to_string(kMany - 2) + ".value");
  ASSERT_NE(above, nullptr);
  EXPECT_GT(typed->y(), above->y());
  EXPECT_EQ(typed->text().toStdString(), "value " + std::to_string(kMany - 1));
  typeInto(typed, "xyz");
  const std::string farKey = "field" + std::to_string(kMany - 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(body(), farKey) == "value " + std::to_string(kMany - 1) + "xyz"; }, 10000))
      << textOf(body(), farKey);
  EXPECT_EQ(cell(far), typed);
  EXPECT_TRUE(typed->hasFocus());
  EXPECT_EQ(body().size(), static_cast<size_t>(kMany));
  EXPECT_LT(grid->findChildren<QLineEdit*>().size(), 600);
}

}  // namespace
}  // namespace korvane
