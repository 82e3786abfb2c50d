// The QA grid: reading its configuration, numbering cells (past 2^31), hiding cells on a tap, reporting
// the overlay's rectangle, the pixels it paints, and that it keeps every click from the UI beneath.
#include "shell/qa_grid_overlay.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_toolbar_actions.h"
#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include "support/fake_clock.h"
#include "shell_window.h"
#include "support/temp_support_dir.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace korvane {
namespace {

constexpr std::int64_t kPast31Bits = std::int64_t{1} << 31;

void settle() { test::settleShell(); }

TEST(QaGridConfig, CellSizeOpacityAndColourFallBackAndClamp) {
  struct CellCase {
    const char* name;
    Json value;
    int expected;
  } cells[] = {{"real truncated, then clamped", 1.9, 2},  {"integer text", "30", 30},
               {"text with blanks", " 30 ", 30},           {"too large", 200, 96},
               {"negative", -5, 2},                        {"not a number", "abc", 24},
               {"decimal text is not an integer", "30.5", 24}, {"null", nullptr, 24},
               {"boolean", true, 24},                      {"text past 64 bits", "99999999999999999999", 24},
               {"huge real", 1e300, 96}};
  for (const CellCase& c : cells)
    EXPECT_EQ(qaGridCellSize(Json{{"cellSize", c.value}}), c.expected) << c.name;
  EXPECT_EQ(qaGridCellSize(Json::object()), 24);

  struct OpacityCase {
    const char* name;
    Json value;
    double expected;
  } opacities[] = {{"above 100", 150, 1.0}, {"below 0", -5, 0.0},     {"text", "50", 0.5},
                   {"decimal text", "12.5", 0.125}, {"unparsable", "x", 0.85}, {"null", nullptr, 0.85}};
  for (const OpacityCase& c : opacities)
    EXPECT_DOUBLE_EQ(qaGridOpacity(Json{{"opacity", c.value}}), c.expected) << c.name;
  EXPECT_DOUBLE_EQ(qaGridOpacity(Json::object()), 0.85);

  struct ColourCase {
    const char* name;
    Json value;
    QRgb expected;
  } colours[] = {{"three digits doubled", "#abc", 0xFFAABBCC}, {"six digits", "ff0000", 0xFFFF0000},
                 {"five digits", "12345", 0xFF33A1FF},         {"not hex", "#GGGGGG", 0xFF33A1FF},
                 {"blanks around", "  #00ff00 ", 0xFF00FF00},  {"two hashes", "##abc", 0xFF33A1FF},
                 {"eight digits", "80ff0000", 0xFF33A1FF},     {"a number's text form", 123456, 0xFF123456},
                 {"signed", "-12345", 0xFF33A1FF}};
  for (const ColourCase& c : colours)
    EXPECT_EQ(qaGridColor(Json{{"color", c.value}}).rgba(), c.expected) << c.name;
  EXPECT_EQ(qaGridColor(Json::object()).rgba(), 0xFF33A1FFu);

  // A missing or non-map entry reads as an empty configuration.
  EXPECT_EQ(qaGridConfig(Json{{"qaGridPlugin", "on"}}), Json::object());
  EXPECT_EQ(qaGridConfig(Json::object()), Json::object());
}

TEST(QaGridNumbering, ColumnsCellsAndRectanglesIn64Bits) {
  struct ColumnCase {
    std::int64_t cell;
    double width;
    std::int64_t columns;
  } columnCases[] = {{24, 1000, 42},    {24, 24, 1},  {24, 25, 2},           {24, 0, 1},
                     {24, -5, 1},       {2, 2e6, 1'000'000}, {2, 1e12, 1'000'000}, {96, 1, 1}};
  for (const ColumnCase& c : columnCases)
    EXPECT_EQ(qaGridColumns(c.cell, c.width), c.columns) << c.cell << " " << c.width;

  struct CellCase {
    const char* name;
    std::int64_t cell;
    double width;
    QPointF at;
    QaGridCell expected;
  } cellCases[] = {
      {"the default grid", 24, 1000, {50, 30}, {45, 2, 1}},
      {"the first cell", 24, 1000, {0, 0}, {1, 0, 0}},
      {"negative positions", 24, 1000, {-40, -1}, {1, 0, 0}},
      {"past the right edge: last column", 24, 1000, {5000, 0}, {42, 41, 0}},
      {"no width yet: one column", 24, 0, {500, 30}, {2, 0, 1}},
      {"a million columns and rows", 2, 2e6, {1'999'999, 5e6}, {1'000'000'000'000 + 1'000'000, 999'999, 1'000'000}},
      {"past 2^31 in a wide window", 2, 5000, {100, 8e6}, {2500LL * 1'000'000 + 50 + 1, 50, 1'000'000}},
  };
  for (const CellCase& c : cellCases) {
    const QaGridCell got = qaGridCellAt(c.cell, c.width, c.at);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << got.number << " " << got.column << " " << got.row;
  }
  EXPECT_GT(qaGridCellAt(2, 5000, {100, 8e6}).number, kPast31Bits);

  // Numbers back to cells and rectangles, far below any window.
  const QaGridCell far = qaGridCellOfNumber(1'000'000'000'000, 1000);
  EXPECT_EQ(far, (QaGridCell{1'000'000'000'000, 999, 999'999'999}));
  const QRectF rect = qaGridCellRect(far, 24);
  EXPECT_DOUBLE_EQ(rect.left(), 999.0 * 24);
  EXPECT_DOUBLE_EQ(rect.top(), 999'999'999.0 * 24);
  EXPECT_GT(rect.top(), static_cast<double>(kPast31Bits));
  EXPECT_EQ(qaGridCellOfNumber(45, 42), (QaGridCell{45, 2, 1}));
}

TEST(QaGridNumbering, BoxKeysAndLabels) {
  struct Case {
    const char* key;
    std::optional<std::int64_t> number;
  } cases[] = {{"box45", 45},      {"box1", 1},          {"box3000000000", 3'000'000'000},
               {"box", {}},        {"box0", {}},         {"boxes", {}},
               {"box-2", {}},      {"box+2", {}},        {"box 2", {}},
               {"box2x", {}},      {"Box2", {}},         {"box99999999999999999999", {}}};
  for (const Case& c : cases) EXPECT_EQ(qaGridBoxNumber(c.key), c.number) << c.key;
  EXPECT_EQ(qaGridBoxKey(3'000'000'000), "box3000000000");
  EXPECT_EQ(qaGridLabelText(3, 5), "3,5y");
  EXPECT_EQ(qaGridLabelText(999'999, 1'000'000), "999999,1000000y");

  struct LabelCase {
    int cell;
    bool labels;
    int step;
  } labels[] = {{24, true, 1}, {22, true, 1},  {21, true, 2}, {16, true, 2},
                {14, true, 2}, {13, false, 2}, {12, false, 2}};
  for (const LabelCase& c : labels) {
    EXPECT_EQ(qaGridHasLabels(c.cell), c.labels) << c.cell;
    if (c.labels) EXPECT_EQ(qaGridLabelStep(c.cell), c.step) << c.cell;
  }
}

TEST(QaGridStore, ATapHidesTheCellRecordsTheClickAndSchedulesASave) {
  test::TempSupportDir dir;
  test::FakeClock clock(1'750'000'000'000'000);
  WorkspaceStore store;
  int notifications = 0;
  store.addListener([&notifications] { ++notifications; });
  store.pluginData["qaGridPlugin"] = Json{{"enabled", true}, {"hidden", {{"box7", true}}}, {"keep", 1}};

  hideQaGridCell(store, 1000, QPointF(50, 30));
  const Json& grid = store.pluginData["qaGridPlugin"];
  EXPECT_EQ(grid["hidden"], (Json{{"box7", true}, {"box45", true}}));
  EXPECT_EQ(grid["lastClick"], (Json{{"boxId", 45},
                                     {"x", 2},
                                     {"y", 1},
                                     {"cellSize", 24},
                                     {"hiddenAt", isoLocal(TimePoint(std::chrono::microseconds(clock.micros())))}}));
  EXPECT_EQ(grid["keep"], 1);
  EXPECT_EQ(notifications, 1);
  // Kept after a restart: the tap schedules a save of its own.
  ASSERT_NE(store.saveState().saveTimer, nullptr);
  EXPECT_TRUE(store.saveState().saveTimer->isActive());

  // A `hidden` that is not a map starts afresh; the cell size in force is the one recorded.
  store.pluginData["qaGridPlugin"] = Json{{"hidden", "all"}, {"cellSize", "10"}};
  hideQaGridCell(store, 95, QPointF(95, 5));  // ten columns: the right edge stays in the last one
  EXPECT_EQ(store.pluginData["qaGridPlugin"]["hidden"], (Json{{"box10", true}}));
  EXPECT_EQ(store.pluginData["qaGridPlugin"]["lastClick"]["cellSize"], 10);
  EXPECT_EQ(store.pluginData["qaGridPlugin"]["lastClick"]["x"], 9);
}

TEST(QaGridStore, OffAndOnAgainForgetsHiddenCellsButKeepsTheLook) {
  test::TempSupportDir dir;
  WorkspaceStore store;
  store.pluginData["qaGridPlugin"] =
      Json{{"enabled", true}, {"cellSize", 30}, {"color", "#abc"}, {"opacity", 40},
           {"overlayRect", qaGridRectJson(QRectF(0, 0, 10, 10))}};
  hideQaGridCell(store, 300, QPointF(5, 5));
  toggleQaGrid(store, nullptr);
  toggleQaGrid(store, nullptr);
  const Json& grid = store.pluginData["qaGridPlugin"];
  EXPECT_EQ(grid["enabled"], true);
  EXPECT_EQ(grid["hidden"], Json::object());
  EXPECT_TRUE(grid["lastClick"].is_null());
  EXPECT_EQ(grid["captureClicks"], false);
  EXPECT_EQ(grid["cellSize"], 30);
  EXPECT_EQ(grid["color"], "#abc");
  EXPECT_EQ(grid["opacity"], 40);
  EXPECT_EQ(grid["overlayRect"]["width"], 10.0);
}

// --- painting ---

QImage paintGrid(QSize size, const Json& config) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintQaGrid(painter, QSizeF(size), config);
  return image;
}

// Pixels with any colour inside the cell, away from its border lines.
int inkInside(const QImage& image, std::int64_t column, std::int64_t row, int cell) {
  int ink = 0;
  for (int y = int(row) * cell + 2; y < int(row + 1) * cell - 2; ++y)
    for (int x = int(column) * cell + 2; x < int(column + 1) * cell - 2; ++x) ink += qAlpha(image.pixel(x, y)) > 0;
  return ink;
}

TEST(QaGridPainter, LinesInTheGridColourAndHiddenCellsErased) {
  const Json config{{"cellSize", 24}, {"color", "ff0000"}, {"opacity", 100}};
  const QImage grid = paintGrid(QSize(200, 100), config);
  // The vertical line at x = 24, below the label band of the first row.
  const QColor line = grid.pixelColor(24, 20);
  EXPECT_GT(line.alpha(), 40);
  EXPECT_GT(line.red(), 200);
  EXPECT_LT(line.green(), 20);
  EXPECT_LT(line.blue(), 20);
  EXPECT_EQ(grid.pixelColor(12, 21).alpha(), 0);  // inside the first cell, below its label

  // box2 is column 1 of row 0: its lines and its label go; its neighbours keep theirs.
  Json hidden = config;
  hidden["hidden"] = Json{{"box2", true}, {"box3", "true"}, {"box0", true}, {"boxes", true}};
  const QImage erased = paintGrid(QSize(200, 100), hidden);
  EXPECT_EQ(erased.pixelColor(24, 20).alpha(), 0);
  EXPECT_EQ(inkInside(erased, 1, 0, 24), 0);
  EXPECT_GT(inkInside(erased, 2, 0, 24), 0);  // the text "true" does not hide
  EXPECT_GT(inkInside(erased, 0, 0, 24), 0);
  EXPECT_GT(erased.pixelColor(24, 44).alpha(), 0);  // the same line in the row below

  // Opacity scales the lines; nothing is drawn on an empty area.
  Json faint = config;
  faint["opacity"] = 50;
  EXPECT_NEAR(paintGrid(QSize(200, 100), faint).pixelColor(24, 20).alphaF(), line.alphaF() / 2, 0.05);
  faint["opacity"] = -5;
  EXPECT_EQ(paintGrid(QSize(200, 100), faint).pixelColor(24, 20).alpha(), 0);
}

TEST(QaGridPainter, LabelsOnEveryCellSecondCellOrNone) {
  struct Case {
    int cell;
    std::vector<std::pair<int, int>> labelled;    // (column, row)
    std::vector<std::pair<int, int>> unlabelled;
  } cases[] = {{24, {{0, 0}, {1, 0}, {1, 1}, {2, 3}}, {}},
               {16, {{0, 0}, {2, 0}, {0, 2}, {2, 2}}, {{1, 0}, {0, 1}, {1, 1}, {3, 2}}},
               {12, {}, {{0, 0}, {1, 0}, {2, 2}}}};
  for (const Case& c : cases) {
    const QImage image = paintGrid(QSize(200, 120), Json{{"cellSize", c.cell}, {"opacity", 100}});
    for (auto [column, row] : c.labelled)
      EXPECT_GT(inkInside(image, column, row, c.cell), 0) << c.cell << " " << column << "," << row;
    for (auto [column, row] : c.unlabelled)
      EXPECT_EQ(inkInside(image, column, row, c.cell), 0) << c.cell << " " << column << "," << row;
  }
  // A zero-sized area paints nothing and does not fail.
  QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
  none.fill(Qt::transparent);
  QPainter painter(&none);
  paintQaGrid(painter, QSizeF(0, 100), Json::object());
  painter.end();
  EXPECT_EQ(none.pixelColor(0, 0).alpha(), 0);
}

// A label is drawn whole: a longer number takes a smaller font so that the label fits its room (its
// cell, or two cells with labels on every second column), and stays out of the next cell (here a
// hidden one, which must stay blank).
TEST(QaGridPainter, LabelsAreWholeAndFitTheirCells) {
  struct Case {
    int cell;
    std::int64_t column;
    std::int64_t row;
  } cases[] = {{24, 14, 20}, {24, 3, 5}, {24, 10, 10}, {24, 79, 44}, {22, 99, 99}, {16, 14, 20}, {14, 40, 20}};
  const QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  for (const Case& c : cases) {
    const QaGridLabelFit fit = qaGridLabelFit(c.cell, c.column, c.row, QFont());
    EXPECT_EQ(fit.text, qaGridLabelText(c.column, c.row)) << c.cell;
    EXPECT_LE(fit.width, c.cell * qaGridLabelStep(c.cell) - 1) << fit.text.toStdString() << " in " << c.cell;
    EXPECT_GE(fit.pixelSize, 4);
  }
  // Short labels keep the cell's own size, cell / 3 up to 10 pixels.
  EXPECT_EQ(qaGridLabelFit(30, 1, 1, QFont()).pixelSize, 10);
  // A label that does not fit even at the smallest size is still drawn whole, past the cell's edge.
  const QaGridLabelFit huge = qaGridLabelFit(14, 999'999, 1'000'000, QFont());
  EXPECT_EQ(huge.text, "999999,1000000y");
  EXPECT_EQ(huge.pixelSize, 4);

  // 17 columns; column 11 of row 10 is box 182, right of the label "10,10y"; column 15 of row 20 is
  // box 356, right of "14,20y".
  const Json config{{"cellSize", 24}, {"opacity", 100}, {"hidden", {{"box182", true}, {"box356", true}}}};
  const QImage image = paintGrid(QSize(400, 520), config);
  EXPECT_GT(inkInside(image, 10, 10, 24), 0);
  EXPECT_EQ(inkInside(image, 11, 10, 24), 0);
  EXPECT_GT(inkInside(image, 14, 20, 24), 0);
  EXPECT_EQ(inkInside(image, 15, 20, 24), 0);
}

// A hidden key far beyond the screen (number past 2^31, row far down) is skipped without trouble.
TEST(QaGridPainter, FarHiddenCellsAreSkipped) {
  const Json config{{"cellSize", 24}, {"hidden", {{"box3000000000", true}, {"box9223372036854775807", true}}}};
  const QImage image = paintGrid(QSize(200, 100), config);
  EXPECT_GT(inkInside(image, 0, 0, 24), 0);
}

// --- the overlay in a window ---

struct GridWindow : test::ShellWindow {
  explicit GridWindow(Json grid) : ShellWindow(Json{{"qaGridPlugin", std::move(grid)}}) {}
  // A click through the window, as the platform delivers it: whatever is on top at the point gets it.
  void clickAt(QWidget* widget, QPoint local) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window.get(), local));
    settle();
  }
  QaGridOverlay* overlay() const { return shell->findChild<QaGridOverlay*>(QStringLiteral("qaGridOverlay")); }
};

TEST(QaGridOverlayWindow, ClicksReachOnlyTheGridAndTheFloatingButtonTurnsItOff) {
  GridWindow f(Json{{"enabled", true}});
  ASSERT_NE(f.overlay(), nullptr);
  auto* toolbarButton = f.shell->findChild<QToolButton*>(QStringLiteral("themePluginButton"));
  ASSERT_NE(toolbarButton, nullptr);
  int toolbarClicks = 0;
  QObject::connect(toolbarButton, &QToolButton::clicked, [&toolbarClicks] { ++toolbarClicks; });

  const QPoint onButton = toolbarButton->rect().center();
  f.clickAt(toolbarButton, onButton);
  EXPECT_EQ(toolbarClicks, 0);
  const QPoint inShell = toolbarButton->mapTo(f.shell, onButton);
  const QaGridCell cell = qaGridCellAt(24, 1000, QPointF(inShell));
  EXPECT_EQ(f.store.pluginData["qaGridPlugin"]["hidden"], (Json{{qaGridBoxKey(cell.number), true}}));
  EXPECT_EQ(f.store.pluginData["qaGridPlugin"]["lastClick"]["boxId"], cell.number);

  // A press dragged away is not a tap.
  QTest::mousePress(f.window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
  QTest::mouseMove(f.window->windowHandle(), QPoint(380, 380));
  QTest::mouseRelease(f.window->windowHandle(), Qt::LeftButton, {}, QPoint(380, 380));
  settle();
  EXPECT_EQ(f.store.pluginData["qaGridPlugin"]["hidden"].size(), 1u);

  auto* off = f.shell->findChild<QToolButton*>(QStringLiteral("qaGridOffButton"));
  ASSERT_NE(off, nullptr);
  f.clickAt(off, off->rect().center());
  EXPECT_EQ(f.store.pluginData["qaGridPlugin"]["enabled"], false);
  EXPECT_EQ(f.overlay(), nullptr);
  // With the grid gone the toolbar answers again.
  f.clickAt(toolbarButton, onButton);
  EXPECT_EQ(toolbarClicks, 1);
}

// The rectangle is in window coordinates, those of the target records' rects: a cell and a target
// drawn under it are found at the same numbers.
TEST(QaGridOverlayWindow, ReportsItsWindowRectangleWithoutNotifyingAndRepaintsOnlyOnChange) {
  GridWindow f(Json{{"enabled", true}});
  const int passesBefore = f.store.saveState().passesStarted;
  f.window->move(150, 90);
  settle();
  QaGridOverlay* overlay = f.overlay();
  ASSERT_NE(overlay, nullptr);
  overlay->scheduleRectReport();
  settle();
  const QRectF expected(QPointF(overlay->mapTo(overlay->window(), QPoint(0, 0))), QSizeF(1000, 700));
  EXPECT_EQ(expected.topLeft(), QPointF(0, 0));
  EXPECT_EQ(f.store.pluginData["qaGridPlugin"]["overlayRect"], qaGridRectJson(expected));
  EXPECT_EQ(qaGridRectJson(expected)["centerX"], expected.left() + 500);
  // A save is scheduled (on a busy machine its short delay may have run out already).
  const SaveState& saves = f.store.saveState();
  EXPECT_TRUE((saves.saveTimer && saves.saveTimer->isActive()) || saves.inFlightSave ||
              saves.passesStarted > passesBefore);

  // The same rectangle is not written again; a new size is.
  int notifications = 0;
  f.store.addListener([&notifications] { ++notifications; });
  f.store.pluginData["qaGridPlugin"].erase("overlayRect");
  overlay->scheduleRectReport();
  settle();
  EXPECT_FALSE(f.store.pluginData["qaGridPlugin"].contains("overlayRect"));
  f.shell->setGeometry(0, 0, 900, 600);
  settle();
  EXPECT_EQ(f.store.pluginData["qaGridPlugin"]["overlayRect"]["width"], 900.0);
  EXPECT_EQ(notifications, 0);

  // A repaint from beneath reuses the drawn layer.
  overlay->repaint();
  const int renders = overlay->layerRenders();
  EXPECT_GE(renders, 1);
  overlay->repaint();
  EXPECT_EQ(overlay->layerRenders(), renders);

  // The painter follows the entry only when its text changes.
  const int repaints = overlay->repaintRequests();
  overlay->setConfig(qaGridConfig(f.store.pluginData));
  overlay->setConfig(qaGridConfig(f.store.pluginData));
  EXPECT_LE(overlay->repaintRequests(), repaints + 1);
  const int afterSync = overlay->repaintRequests();
  f.store.setPluginDataEntry("qaGridPlugin", Json{{"cellSize", 40}});
  settle();
  EXPECT_EQ(overlay->repaintRequests(), afterSync + 1);
  EXPECT_EQ(overlay->config()["cellSize"], 40);
  overlay->repaint();
  EXPECT_EQ(overlay->layerRenders(), renders + 1);
}

}  // namespace
}  // namespace korvane
