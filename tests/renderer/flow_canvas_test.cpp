// The flow canvas: edge geometry, the clamping of drop and move points (also on canvases lower than a
// box), what each draggable accepts, and the gestures of a drawn canvas turned into commands.
#include "gesture_events.h"
#include "studio_fixture.h"

#include "renderer/drag_drop_nodes.h"
#include "renderer/flow_canvas_model.h"
#include "renderer/flow_canvas_node.h"
#include "renderer/graph_edges.h"
#include "renderer/studio_view_state.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace korvane {
namespace {

using test::GestureEvents;
using test::GestureReport;
using test::StudioFixture;

// ---- edges ----

TEST(GraphEdgeGeometryTest, CurvesArrowsAndLabelsFollowTheBoxes) {
  // `offset` is how far the control points stand out sideways from the ends of the curve, and
  // `labelY` is the height of the label's centre.
  struct Case {
    const char* name;
    QPointF from, to;
    QPointF start, end;
    double offset;
    double labelY;
  };
  // An edge runs from the middle of the right side of one 172 by 118 box to the middle of the left
  // side of the other: from {0, 0} it starts at {172, 59}. The offset is 0.45 of the horizontal
  // distance, 0.45 * (300 - 172) = 57.6, but a fixed 70 when the ends are near, as at 200 - 172 =
  // 28. The label sits 18 above the midpoint of a rightward edge and 20 below that of a leftward
  // one, so (159 + 59) / 2 = 109 becomes 129.
  const Case cases[] = {
      {"rightward, far", {0, 0}, {300, 0}, {172, 59}, {300, 59}, 57.6, 59 - 18},
      {"rightward, near", {0, 0}, {200, 0}, {172, 59}, {200, 59}, 70, 59 - 18},
      {"leftward, far", {400, 100}, {0, 0}, {572, 159}, {0, 59}, 0.45 * 572, 109 + 20},
      {"leftward, near", {0, 0}, {100, 40}, {172, 59}, {100, 99}, 70, 79 + 20},
  };
  for (const Case& c : cases) {
    const GraphPositions positions{{"a", c.from}, {"b", c.to}};
    const auto g = graphEdgeGeometry(positions, GraphEdge{"a", "b", "label"});
    ASSERT_TRUE(g) << c.name;
    EXPECT_EQ(g->start, c.start) << c.name;
    EXPECT_EQ(g->end, c.end) << c.name;
    // The control points keep the height of their own end and move away from the box, right of the
    // start and left of the end, also for leftward edges. The curve thus leaves and enters its
    // boxes level.
    EXPECT_NEAR(g->control1.x() - g->start.x(), c.offset, 1e-9) << c.name;
    EXPECT_NEAR(g->end.x() - g->control2.x(), c.offset, 1e-9) << c.name;
    EXPECT_EQ(g->control1.y(), g->start.y()) << c.name;
    EXPECT_EQ(g->control2.y(), g->end.y()) << c.name;
    // The base corners of the arrow head lie 8 behind the tip and 5.2 above and below it, whatever
    // the direction of the edge.
    EXPECT_EQ(g->arrowHead[1], QPointF(c.end.x() - 8, c.end.y() - 5.2)) << c.name;
    EXPECT_EQ(g->arrowHead[2], QPointF(c.end.x() - 8, c.end.y() + 5.2)) << c.name;
    EXPECT_DOUBLE_EQ(g->labelCentre.x(), (c.start.x() + c.end.x()) / 2) << c.name;
    EXPECT_DOUBLE_EQ(g->labelCentre.y(), c.labelY) << c.name;
  }
}

TEST(GraphEdgeGeometryTest, EdgesNamingNoBoxAreSkipped) {
  const GraphPositions positions{{"a", {0, 0}}};
  // Both ends must name a box in `positions`; otherwise the result is empty.
  EXPECT_FALSE(graphEdgeGeometry(positions, GraphEdge{"a", "missing", ""}));
  EXPECT_FALSE(graphEdgeGeometry(positions, GraphEdge{"", "a", ""}));
  // Entries that are not maps are dropped. Reading is not given the boxes, so an edge to an
  // unknown one is left out later, when its geometry is asked for.
  const auto edges = readGraphEdges(Json::array({Json{{"from", "a"}, {"to", "b"}, {"label", "uses"}}, "text", 3}));
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].label, "uses");
}

TEST(GraphEdgePainterTest, RepaintsForOtherObjectsOrColourOnly) {
  auto positions = std::make_shared<const GraphPositions>(GraphPositions{{"a", {0, 0}}});
  auto edges = std::make_shared<const std::vector<GraphEdge>>();
  const GraphEdgePainter old(positions, edges, Qt::blue);
  // Painters that share both objects and the colour need no repaint; the pointers are compared,
  // not what they point to.
  EXPECT_FALSE(GraphEdgePainter(positions, edges, Qt::blue).shouldRepaint(old));
  // Equal values in new objects count as new, as a rebuild makes them.
  EXPECT_TRUE(GraphEdgePainter(std::make_shared<const GraphPositions>(*positions), edges, Qt::blue).shouldRepaint(old));
  EXPECT_TRUE(GraphEdgePainter(positions, std::make_shared<const std::vector<GraphEdge>>(), Qt::blue).shouldRepaint(old));
  EXPECT_TRUE(GraphEdgePainter(positions, edges, Qt::red).shouldRepaint(old));
}

TEST(GraphEdgePainterTest, StrokesTheCurveAndFillsTheArrowHead) {
  auto positions = std::make_shared<const GraphPositions>(GraphPositions{{"a", {0, 0}}, {"b", {300, 0}}});
  auto edges = std::make_shared<const std::vector<GraphEdge>>(std::vector<GraphEdge>{{"a", "b", ""}});
  QImage image(520, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  GraphEdgePainter(positions, edges, QColor(0, 0, 255)).paint(painter, QSizeF(520, 200));
  painter.end();
  // On the straight curve between the two sides, and inside the arrow head just left of its tip.
  EXPECT_GT(qAlpha(image.pixel(236, 59)), 100);
  // Both boxes are at height 0, so the curve is a flat line at y 59; x 236 is halfway between 172
  // and 300, and x 296 is halfway into the 8-long arrow head.
  EXPECT_GT(qBlue(image.pixel(236, 59)), 100);
  EXPECT_GT(qAlpha(image.pixel(296, 59)), 100);
  EXPECT_EQ(qAlpha(image.pixel(236, 150)), 0);
}

// ---- clamps ----

TEST(FlowCanvasClampTest, DropPointsStayInsideTheDropRange) {
  struct Case {
    const char* name;
    QPointF point;
    double height;
    QPointF expected;
  };
  // A drop is held to x 8 to 980 and y 8 to height - 126, which for 520 gives 394. The lower bound
  // wins when the range turns over: at height 100 the upper end would be -26, and y becomes 8.
  const Case cases[] = {
      {"inside", {100, 100}, 520, {100, 100}},
      {"bottom right of a 520-high canvas", {2000, 600}, 520, {980, 394}},
      {"top left", {-5, 2}, 520, {8, 8}},
      {"canvas lower than the drop margin", {100, 50}, 100, {100, 8}},
      {"canvas of no height", {100, 300}, 0, {100, 8}},
      {"canvas exactly at the margin", {100, 50}, 126, {100, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(clampDropPoint(c.point, c.height), c.expected) << c.name;
}

TEST(FlowCanvasClampTest, BoxPlacesStayInsideTheCanvas) {
  struct Case {
    const char* name;
    QPointF point;
    double width, height;
    QPointF expected;
  };
  // A box is kept inside the canvas: x runs from 0 to width - 172 and y from 0 to height - 118, so
  // 800 by 520 gives {628, 402}. A negative upper end, as 100 - 172 = -72, counts as 0. Apart from
  // the width, x stops at 9999, although 20000 - 172 would allow 19828.
  const Case cases[] = {
      {"inside", {100, 100}, 800, 520, {100, 100}},
      {"past the right and bottom", {900, 500}, 800, 520, {628, 402}},
      {"negative", {-10, -3}, 800, 520, {0, 0}},
      {"canvas narrower than a box", {50, 10}, 100, 520, {0, 10}},
      {"canvas lower than a box", {50, 60}, 800, 100, {50, 0}},
      {"very wide canvas", {20000, 0}, 20000, 520, {9999, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(clampBoxPlace(c.point, c.width, c.height), c.expected) << c.name;
}

TEST(FlowCanvasClampTest, MovesStartAtSixUnits) {
  // The threshold itself counts: 24 to 29 is five units and no move, 24 to 30 is six and one. The
  // last check goes upward, so the sign of the distance does not matter.
  EXPECT_FALSE(movedFarEnough({24, 24}, {29, 24}));
  EXPECT_TRUE(movedFarEnough({24, 24}, {30, 24}));
  EXPECT_TRUE(movedFarEnough({24, 24}, {24, 18}));
}

// ---- model and acceptance ----

TEST(FlowCanvasModelTest, ReadsNodesWithTheirDefaults) {
  // The second node has no id, a text for x and null for y, so it takes the default place and
  // label: numbers in text form are not converted. The plain text entry makes no node.
  const FlowCanvasModel m = readFlowCanvas(Json{
      {"nodes", Json::array({Json{{"id", "a"}, {"x", 40}, {"y", 50}, {"label", "Form"}, {"outputs", {"ok", "fail"}}},
                             Json{{"x", "12"}, {"y", nullptr}}, "not a map"})},
      {"style", {{"height", 300}}},
      {"emptyText", ""}});
  ASSERT_EQ(m.nodes.size(), 2u);
  EXPECT_EQ(m.nodes[0].place, QPointF(40, 50));
  EXPECT_EQ(m.nodes[0].outputs, (std::vector<QString>{"ok", "fail"}));
  EXPECT_FALSE(m.nodes[1].hasId);
  EXPECT_EQ(m.nodes[1].place, QPointF(24, 24));
  EXPECT_EQ(m.nodes[1].label, kDefaultGraphNodeLabel);
  // A node without an id gets no entry here, so no edge can end at it.
  EXPECT_EQ(*m.positions, (GraphPositions{{"a", {40, 50}}}));
  EXPECT_EQ(m.height, 300);
  EXPECT_EQ(m.emptyText, kDefaultCanvasEmptyText);
  // A height in text form is ignored like a text coordinate, and the default stands.
  EXPECT_EQ(readFlowCanvas(Json{{"height", "200"}}).height, kDefaultCanvasHeight);
}

TEST(FlowCanvasModelTest, WhatTheCanvasAndItsBoxesAccept) {
  FlowCanvasModel canvas;
  EXPECT_FALSE(canvasAcceptsDrop(canvas, "button"));
  canvas.dropCommand = " ";
  EXPECT_TRUE(canvasAcceptsDrop(canvas, "button"));
  EXPECT_TRUE(canvasAcceptsDrop(canvas, boxDragData("a")));
  // An output is meant for a box, so the canvas itself turns it away although it takes the other
  // values.
  EXPECT_FALSE(canvasAcceptsDrop(canvas, outputDragData("a", "ok")));

  EXPECT_TRUE(boxAcceptsConnection(outputDragData("a", "ok"), "b"));
  // A box cannot be connected to itself; the source id travels in the drag data and is compared
  // with the box's own.
  EXPECT_FALSE(boxAcceptsConnection(outputDragData("a", "ok"), "a"));
  EXPECT_FALSE(boxAcceptsConnection(boxDragData("a"), "b"));
  EXPECT_FALSE(boxAcceptsConnection("a", "b"));
}

// ---- gestures on a drawn canvas ----

void sendCanvasMouse(QWidget* w, QEvent::Type type, QPoint at) {
  // Qt reports in `buttons` what is still held after the event, so a release carries none there,
  // while presses and moves carry the left one.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
  // The event goes straight to `w` without a search for the widget under the pointer, so points
  // outside `w` reach it too.
  QApplication::sendEvent(w, &event);
}

// Presses `w` at `from`, moves to `to` in two steps and releases there (all sent to `w`, as the
// pointer's grab would).
void dragWithin(QWidget* w, QPoint from, QPoint to) {
  sendCanvasMouse(w, QEvent::MouseButtonPress, from);
  sendCanvasMouse(w, QEvent::MouseMove, (from + to) / 2);
  sendCanvasMouse(w, QEvent::MouseMove, to);
  sendCanvasMouse(w, QEvent::MouseButtonRelease, to);
}

// Offers a value to `w` as a drag from outside; true when it took the drop.
bool dropValue(QWidget* w, QPoint at, const Json& value, QPoint hotspot = {}) {
  // The events hold just a pointer to the data, so it has to outlive both of them.
  std::unique_ptr<QMimeData> data(makeNodeDragData(value, hotspot));
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &enter);
  // Qt sends no drop to a widget that refused the enter, so neither does this helper.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &drop);
  return drop.isAccepted();
}

class FlowCanvasGestureTest : public ::testing::Test {
 protected:
  void SetUp() override { f.view->state().setNodeEvents(events); }
  // Takes the canvas by value because it fills in the type and id. Gives null when the drawn
  // control is not a flow canvas, which is why the tests assert the result first.
  FlowCanvasControl* render(Json canvas) {
    canvas["type"] = "flowCanvas";
    canvas["id"] = "canvas";
    f.render(Json{{"type", "column"}, {"id", "root"}, {"children", Json::array({canvas})}});
    return qobject_cast<FlowCanvasControl*>(f.control("canvas"));
  }
  // Box "a" covers x 24 to 196 and y 24 to 142, box "b" x 400 to 572 at the same height. Tests
  // erase the command or the selection they need gone.
  static Json graph() {
    return Json{{"nodes", Json::array({Json{{"id", "a"}, {"x", 24}, {"y", 24}, {"label", "Form"}, {"outputs", {"ok"}}},
                                       Json{{"id", "b"}, {"x", 400}, {"y", 24}, {"label", "Save"}}})},
                {"edges", Json::array({Json{{"from", "a"}, {"to", "b"}}})},
                {"selectedId", "b"},
                {"dropCommand", "graph.drop"},
                {"selectCommand", "graph.select"},
                {"moveCommand", "graph.move"},
                {"connectCommand", "graph.connect"}};
  }

  StudioFixture f{QSize(1000, 700)};
  std::shared_ptr<GestureEvents> events = std::make_shared<GestureEvents>();
};

TEST_F(FlowCanvasGestureTest, DrawsBoxesAtTheirPlacesWithTheSelectedOneHighlighted) {
  FlowCanvasControl* canvas = render(graph());
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->height(), 520);
  ASSERT_EQ(canvas->boxes().size(), 2u);
  EXPECT_EQ(canvas->boxWithId("a")->geometry(), QRect(24, 24, 172, 118));
  EXPECT_EQ(canvas->boxWithId("a")->titleText(), "Form");
  EXPECT_FALSE(canvas->boxWithId("a")->highlighted());
  EXPECT_TRUE(canvas->boxWithId("b")->highlighted());
  EXPECT_FALSE(canvas->emptyLabel()->isVisible());
  EXPECT_EQ(canvas->edgePainter().edges().size(), 1u);
}

TEST_F(FlowCanvasGestureTest, AnEmptyCanvasShowsItsTextAndTheReleaseTextWhileAValueHovers) {
  FlowCanvasControl* canvas = render(Json{{"dropCommand", "graph.drop"}, {"emptyText", "Nothing yet"}});
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->emptyLabel()->isVisible());
  EXPECT_EQ(canvas->emptyLabel()->text(), "Nothing yet");
  std::unique_ptr<QMimeData> data(makeNodeDragData("button"));
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &enter);
  EXPECT_TRUE(canvas->dropHovering());
  EXPECT_EQ(canvas->emptyLabel()->text(), kCanvasReleaseText);
  QDragLeaveEvent leave;
  QApplication::sendEvent(canvas, &leave);
  EXPECT_EQ(canvas->emptyLabel()->text(), "Nothing yet");
}

TEST_F(FlowCanvasGestureTest, TappingABoxSelectsIt) {
  FlowCanvasControl* canvas = render(graph());
  ASSERT_NE(canvas, nullptr);
  // No move comes between press and release, so this is a tap: neither a drop nor a move is
  // reported.
  sendCanvasMouse(canvas->boxWithId("a"), QEvent::MouseButtonPress, QPoint(30, 30));
  sendCanvasMouse(canvas->boxWithId("a"), QEvent::MouseButtonRelease, QPoint(30, 30));
  EXPECT_EQ(events->seen, (std::vector<GestureReport>{{"run", "graph.select", Json{{"nodeId", "a"}}}}));
}

TEST_F(FlowCanvasGestureTest, ABoxMovedBySixOffersItselfAsADropThenMoves) {
  FlowCanvasControl* canvas = render(graph());
  ASSERT_NE(canvas, nullptr);
  // The box starts at {24, 24} and follows the pointer by five units to x 29. That is enough to be
  // offered as a drop, while a move needs six.
  dragWithin(canvas->boxWithId("a"), QPoint(30, 30), QPoint(35, 30));
  EXPECT_EQ(events->seen, (std::vector<GestureReport>{
                              {"run", "graph.drop", Json{{"dragData", {{"graphNodeId", "a"}}}, {"x", 29}, {"y", 24}}}}))
      << "five units: offered as a drop, not moved";
  events->seen.clear();
  // Six right and 100 down give {30, 124}. The drop is reported before the move, and both carry
  // the same place.
  dragWithin(canvas->boxWithId("a"), QPoint(30, 30), QPoint(36, 130));
  EXPECT_EQ(events->seen,
            (std::vector<GestureReport>{
                {"run", "graph.drop", Json{{"dragData", {{"graphNodeId", "a"}}}, {"x", 30}, {"y", 124}}},
                {"run", "graph.move", Json{{"nodeId", "a"}, {"x", 30}, {"y", 124}}}}));
  EXPECT_DOUBLE_EQ(controlOpacity(canvas->boxWithId("a")), 1.0) << "the box left behind is shown again";
}

TEST_F(FlowCanvasGestureTest, AMoveWithoutADropCommandOnlyMovesAndIsClamped) {
  Json g = graph();
  g.erase("dropCommand");
  FlowCanvasControl* canvas = render(g);
  ASSERT_NE(canvas, nullptr);
  // Released past the canvas's bottom: the move is clamped to the lowest place for a box.
  dragWithin(canvas->boxWithId("a"), QPoint(30, 30), QPoint(30, 900));
  // The pointer travelled 870 down: 24 + 870 = 894 is cut to 520 - 118 = 402, and x stays at 24.
  EXPECT_EQ(events->seen,
            (std::vector<GestureReport>{{"run", "graph.move", Json{{"nodeId", "a"}, {"x", 24}, {"y", 402}}}}));
}

TEST_F(FlowCanvasGestureTest, AnOutputDroppedOnAnotherBoxConnectsThem) {
  Json g = graph();
  // A selected "b" would be highlighted from the start, and the checks on its highlight would
  // prove nothing about hovering.
  g.erase("selectedId");
  FlowCanvasControl* canvas = render(g);
  ASSERT_NE(canvas, nullptr);
  GraphOutputPort* port = canvas->boxWithId("a")->ports().at(0);
  // Mouse events to the port carry port coordinates. The target is worked out in canvas
  // coordinates, and its distance from the grabbed point is added to that point.
  const QPoint portInCanvas = port->mapTo(canvas, QPoint(5, 5));
  const QPoint overB = QPoint(5, 5) + (canvas->boxWithId("b")->geometry().center() - portInCanvas);
  sendCanvasMouse(port, QEvent::MouseButtonPress, QPoint(5, 5));
  // Press and move are sent singly here, so that the state in the middle of the drag can be looked
  // at before the release.
  sendCanvasMouse(port, QEvent::MouseMove, overB);
  EXPECT_TRUE(canvas->boxWithId("b")->highlighted()) << "the box under an acceptable connection lights up";
  EXPECT_DOUBLE_EQ(controlOpacity(port), 0.35);
  sendCanvasMouse(port, QEvent::MouseButtonRelease, overB);
  EXPECT_FALSE(canvas->boxWithId("b")->highlighted());
  EXPECT_EQ(events->seen, (std::vector<GestureReport>{
                              {"run", "graph.connect", Json{{"from", "a"}, {"output", "ok"}, {"to", "b"}}}}));

  events->seen.clear();
  const QPoint overA = canvas->boxWithId("a")->geometry().center();
  dragWithin(port, QPoint(5, 5), QPoint(5, 5) + (overA - portInCanvas));
  dragWithin(port, QPoint(5, 5), QPoint(5, 5) + (QPoint(700, 400) - portInCanvas));
  EXPECT_TRUE(events->seen.empty()) << "its own box and the empty canvas take no connection";
}

TEST_F(FlowCanvasGestureTest, AValueDroppedOnTheCanvasLandsAtTheImagesCorner) {
  FlowCanvasControl* canvas = render(graph());
  ASSERT_NE(canvas, nullptr);
  // The place is the pointer less the hotspot, 620 - 20 and 300 - 10.
  EXPECT_TRUE(dropValue(canvas, QPoint(620, 300), Json{{"kind", "button"}}, QPoint(20, 10)));
  EXPECT_TRUE(dropValue(canvas, QPoint(990, 510), "text", QPoint(0, 0)));
  EXPECT_FALSE(dropValue(canvas, QPoint(620, 300), outputDragData("a", "ok")));
  EXPECT_EQ(events->seen,
            (std::vector<GestureReport>{
                {"run", "graph.drop", Json{{"dragData", {{"kind", "button"}}}, {"x", 600}, {"y", 290}}},
                {"run", "graph.drop", Json{{"dragData", "text"}, {"x", 980}, {"y", 394}}}}));
}

TEST_F(FlowCanvasGestureTest, AConnectionCarriedByADragConnectsOnlyToAnotherBox) {
  FlowCanvasControl* canvas = render(graph());
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(dropValue(canvas->boxWithId("b"), QPoint(10, 10), outputDragData("a", "ok")));
  EXPECT_FALSE(dropValue(canvas->boxWithId("a"), QPoint(10, 10), outputDragData("a", "ok")));
  EXPECT_EQ(events->seen, (std::vector<GestureReport>{
                              {"run", "graph.connect", Json{{"from", "a"}, {"output", "ok"}, {"to", "b"}}}}));
}

TEST_F(FlowCanvasGestureTest, ACanvasWithoutCommandsTakesNothing) {
  FlowCanvasControl* canvas = render(Json{{"nodes", Json::array({Json{{"id", "a"}}})}});
  ASSERT_NE(canvas, nullptr);
  EXPECT_FALSE(dropValue(canvas, QPoint(600, 300), "button"));
  // A tap and then a drag of 70 units follow; with the commands set both would report, so their
  // absence is what keeps the list empty.
  sendCanvasMouse(canvas->boxWithId("a"), QEvent::MouseButtonPress, QPoint(30, 30));
  sendCanvasMouse(canvas->boxWithId("a"), QEvent::MouseButtonRelease, QPoint(30, 30));
  dragWithin(canvas->boxWithId("a"), QPoint(30, 30), QPoint(100, 100));
  EXPECT_TRUE(events->seen.empty());
}

// A canvas lower than the drop margin once gave drops a y below zero (the clamp's range turned over).
TEST_F(FlowCanvasGestureTest, ALowCanvasKeepsDropsAndBoxesInside) {
  Json g = graph();
  g["height"] = 100;
  FlowCanvasControl* canvas = render(g);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->height(), 100);
  // The node asks for y 24, but 100 - 118 leaves no room, so the box is drawn at 0.
  EXPECT_EQ(canvas->boxWithId("a")->y(), 0);
  // The corner would be at 60 - 10 = 50, but the upper end of the drop range is 100 - 126 = -26
  // here, so the lower bound of 8 wins.
  EXPECT_TRUE(dropValue(canvas, QPoint(300, 60), "button", QPoint(0, 10)));
  ASSERT_EQ(events->seen.size(), 1u);
  EXPECT_EQ(events->seen[0].value, (Json{{"dragData", "button"}, {"x", 300}, {"y", 8}}));
}

}  // namespace
}  // namespace korvane
