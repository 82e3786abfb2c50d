// Drag sources and drop zones: the value a drag carries, the payload a drop queues, and what the
// drawn controls report on taps, drag starts and (synthetic) drops.
#include "gesture_events.h"
#include "studio_fixture.h"

#include "renderer/drag_drop_nodes.h"
#include "renderer/studio_view_state.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::GestureEvents;
using test::GestureReport;
using test::StudioFixture;

// Caption and value follow separate fallback chains. The caption takes text before label and ends
// at "Component"; the value takes dragData, then payload, then the caption. With label "Button"
// and payload [1, 2], the chip reads "Button" but carries [1, 2].
TEST(DragSourceValueTest, CaptionAndCarriedValue) {
  struct Case {
    const char* name;
    Json node;
    std::string caption;
    Json value;
  };
  const Case cases[] = {
      {"nothing given", Json::object(), "Component", "Component"},
      {"label only: the caption is carried", Json{{"label", "Button"}}, "Button", "Button"},
      {"text before label", Json{{"text", "A"}, {"label", "B"}}, "A", "A"},
      {"a number caption as text", Json{{"value", 3}}, "3", "3"},
      {"dragData carried unchanged", Json{{"label", "Button"}, {"dragData", {{"kind", "button"}}}}, "Button",
       Json{{"kind", "button"}}},
      {"payload when no dragData", Json{{"label", "Button"}, {"payload", {1, 2}}}, "Button", Json{1, 2}},
      {"null dragData falls to payload", Json{{"dragData", nullptr}, {"payload", "p"}}, "Component", "p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dragSourceCaption(c.node), c.caption) << c.name;
    EXPECT_EQ(dragSourceValue(c.node), c.value) << c.name;
  }
}

// Only a payload that is a map contributes keys; a list is ignored as a whole. The dropped value
// goes in last under dragData, so {"slot": "main"} keeps its slot, while a dragData of 1 gives
// way.
TEST(DropZonePayloadTest, TheNodesPayloadMapWithTheDroppedValue) {
  struct Case {
    const char* name;
    Json node;
    Json expected;
  };
  const Json dropped{{"kind", "button"}};
  const Case cases[] = {
      {"map payload", Json{{"payload", {{"slot", "main"}}}}, Json{{"slot", "main"}, {"dragData", dropped}}},
      {"list payload", Json{{"payload", {1, 2}}}, Json{{"dragData", dropped}}},
      {"no payload", Json::object(), Json{{"dragData", dropped}}},
      {"dragData in the payload is replaced", Json{{"payload", {{"dragData", 1}}}}, Json{{"dragData", dropped}}},
  };
  for (const Case& c : cases) EXPECT_EQ(dropZonePayload(c.node, dropped), c.expected) << c.name;
  // The command is not trimmed here: a single space still makes the zone accept, while an empty or
  // absent command does not.
  EXPECT_TRUE(dropZoneAccepts(Json{{"command", " "}}));
  EXPECT_FALSE(dropZoneAccepts(Json{{"command", ""}}));
  EXPECT_FALSE(dropZoneAccepts(Json::object()));
}

TEST(NodeDragDataTest, CarriesAnyValueAndWhereTheImageIsHeld) {
  // Null is among the values because a carried null must differ from no value: the result has to
  // test true and then compare equal to null.
  for (const Json& value : {Json("text"), Json(nullptr), Json{{"a", {1, 2}}}, Json(2.5)}) {
    std::unique_ptr<QMimeData> data(makeNodeDragData(value, QPoint(7, 9)));
    ASSERT_TRUE(nodeDragValue(data.get()));
    EXPECT_EQ(*nodeDragValue(data.get()), value);
    EXPECT_EQ(nodeDragHotspot(data.get()), QPoint(7, 9));
  }
  // Mime data with plain text only, as a drag from another program might bring, yields no value.
  QMimeData foreign;
  foreign.setText("from elsewhere");
  EXPECT_FALSE(nodeDragValue(&foreign));
}

// Delivers the event synchronously, so its effects can be checked on the next line. A release
// reports no held buttons, because Qt gives the state after the event; press and move report the
// left button as down.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

class DragDropNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.view->state().setNodeEvents(events);
    // Stands in for the real drag, so the test receives what would be dragged and control comes
    // back at once.
    dragDropStateOf(f.view->state()).runDrag = [this](QWidget* source, QMimeData* data, const QPixmap& image,
                                                      QPoint hotspot) {
      // The hook owns the data it is given. The value is copied into drags before the pointer
      // frees the data at the end of the call.
      std::unique_ptr<QMimeData> owned(data);
      drags.push_back(*nodeDragValue(owned.get()));
      // Read while the drag is still running, since the fading ends with it.
      opacityDuringDrag = controlOpacity(source);
      EXPECT_FALSE(image.isNull());
      // Dividing by the pixel ratio gives logical pixels: an image 440 pixels wide at ratio 2
      // counts as 220 and just fits.
      EXPECT_LE(image.width() / image.devicePixelRatio(), 220);
    };
  }
  // Overwrites any id in the node with "it", so each test can find its control the same way. Gives
  // what the fixture finds under that id, so callers check for null.
  QWidget* render(Json node) {
    node["id"] = "it";
    f.render(Json{{"type", "column"}, {"id", "root"}, {"children", Json::array({node})}});
    return f.control("it");
  }

  StudioFixture f{QSize(600, 400)};
  // Shared with the view state, which reports into it while the test reads from it.
  std::shared_ptr<GestureEvents> events = std::make_shared<GestureEvents>();
  std::vector<Json> drags;
  // Starts outside the range of opacities, so a drag that never ran cannot pass for a faded one.
  double opacityDuringDrag = -1;
};

TEST_F(DragDropNodesTest, ADragSourceReportsTapsAndDragStartsAndCarriesItsValue) {
  const Json node{{"type", "dragSource"}, {"label", "Button"}, {"dragData", {{"kind", "button"}}}, {"command", "p.pick"}};
  QWidget* chip = render(node);
  ASSERT_NE(chip, nullptr);
  EXPECT_GE(chip->width(), 126);
  EXPECT_GE(chip->height(), 48);
  // Press and release on one spot make a tap. The second press then moves 50 pixels, far enough to
  // start a drag.
  sendMouse(chip, QEvent::MouseButtonPress, QPoint(10, 10));
  sendMouse(chip, QEvent::MouseButtonRelease, QPoint(10, 10));
  sendMouse(chip, QEvent::MouseButtonPress, QPoint(10, 10));
  sendMouse(chip, QEvent::MouseMove, QPoint(60, 10));
  sendMouse(chip, QEvent::MouseButtonRelease, QPoint(60, 10));
  // The release after the drag must not add a third report. Both reports have the kind "tap", so a
  // drag start is told apart only by the entry in drags.
  ASSERT_EQ(events->seen.size(), 2u) << "one tap, one drag start";
  for (const GestureReport& r : events->seen) {
    EXPECT_EQ(r.kind, "tap");
    EXPECT_EQ(r.command, "p.pick");
    EXPECT_EQ(textOf(r.value, "label"), "Button");
  }
  EXPECT_EQ(drags, std::vector<Json>{Json({{"kind", "button"}})});
  EXPECT_DOUBLE_EQ(opacityDuringDrag, 0.35);
  // The test's runDrag has returned by now, so the chip must be back from 0.35 to full opacity.
  EXPECT_DOUBLE_EQ(controlOpacity(chip), 1.0);
}

// The same press, move and release that start a drag on an enabled chip must give neither a report
// nor a drag here.
TEST_F(DragDropNodesTest, ADisabledDragSourceIsFadedAndInert) {
  QWidget* chip = render(Json{{"type", "dragSource"}, {"label", "Button"}, {"disabled", true}, {"command", "p.pick"}});
  ASSERT_NE(chip, nullptr);
  EXPECT_DOUBLE_EQ(controlOpacity(chip), 0.45);
  sendMouse(chip, QEvent::MouseButtonPress, QPoint(10, 10));
  sendMouse(chip, QEvent::MouseMove, QPoint(60, 10));
  sendMouse(chip, QEvent::MouseButtonRelease, QPoint(60, 10));
  EXPECT_TRUE(events->seen.empty());
  EXPECT_TRUE(drags.empty());
}

TEST_F(DragDropNodesTest, ADropZoneQueuesItsCommandWithTheDroppedValue) {
  QWidget* zone =
      render(Json{{"type", "dropZone"}, {"text", "Put it here"}, {"command", "p.add"}, {"payload", {{"slot", "main"}}},
                  {"style", {{"minHeight", 120}}}});
  ASSERT_NE(zone, nullptr);
  EXPECT_GE(zone->height(), 120);
  // The zone's one caption serves both states, so the same label is read before, during and after
  // the drop.
  QLabel* caption = zone->findChild<QLabel*>();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Put it here");

  // Owned by the test and kept until its end, because the enter and drop events only point to it.
  std::unique_ptr<QMimeData> data(makeNodeDragData(Json{{"kind", "button"}}));
  // The enter comes before the drop, as in a real drag: accepting it is what switches the caption
  // to the hover text, and the drop switches it back.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(caption->text(), kDropZoneHoverCaption);
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &drop);
  EXPECT_EQ(caption->text(), "Put it here");

  // A plain click on the zone is reported too, after the drop and with the same command.
  sendMouse(zone, QEvent::MouseButtonPress, QPoint(10, 10));
  sendMouse(zone, QEvent::MouseButtonRelease, QPoint(10, 10));
  ASSERT_EQ(events->seen.size(), 2u);
  // The node's slot and the dropped value arrive together in one map, in the form
  // dropZonePayload() builds.
  EXPECT_EQ(events->seen[0],
            (GestureReport{"drop", "p.add", Json{{"slot", "main"}, {"dragData", {{"kind", "button"}}}}}));
  EXPECT_EQ(events->seen[1].kind, "tap");
  EXPECT_EQ(events->seen[1].command, "p.add");
}

// Without a command the zone refuses the drag on entry, so the caption never changes to the hover
// text, and a click reports nothing either.
TEST_F(DragDropNodesTest, ADropZoneWithoutCommandTakesNothing) {
  QWidget* zone = render(Json{{"type", "dropZone"}});
  ASSERT_NE(zone, nullptr);
  EXPECT_GE(zone->height(), 82);
  std::unique_ptr<QMimeData> data(makeNodeDragData("button"));
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_EQ(zone->findChild<QLabel*>()->text(), kDefaultDropZoneCaption);
  sendMouse(zone, QEvent::MouseButtonPress, QPoint(10, 10));
  sendMouse(zone, QEvent::MouseButtonRelease, QPoint(10, 10));
  EXPECT_TRUE(events->seen.empty());
}

}  // namespace
}  // namespace korvane
