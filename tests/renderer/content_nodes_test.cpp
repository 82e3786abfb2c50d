// Content nodes on a real studio view: text from binds and values with their styles, buttons (labels,
// compact sizes, margins, disabled states, translateY), text area previews, images, spacers and
// dividers.
#include "studio_fixture.h"

#include "renderer/image_node.h"
#include "renderer/textarea_node.h"
#include "support/temp_support_dir.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

// The gap of 0 lets tests compare positions of neighbours without spacing in between.
Json column(Json children) { return {{"type", "column"}, {"id", "root"}, {"gap", 0}, {"children", std::move(children)}}; }

// A widget of another type, or null, yields a marker text, so the comparison fails with a readable
// message instead of a crash.
QString labelText(QWidget* w) {
  auto* label = qobject_cast<QLabel*>(w);
  return label ? label->text() : QString("<no label>");
}

// A button node is a box with the real push button inside, so the box carries the outer height and
// the button the margins.
QPushButton* buttonIn(QWidget* w) { return w ? w->findChild<QPushButton*>() : nullptr; }

TEST(ContentNodesTest, TextFollowsItsBindAndStyle) {
  test::TempSupportDir support;
  StudioFixture f(QSize(500, 300));
  auto request = std::make_shared<RequestRecord>();
  request->url = "https://one.test";
  f.store.activeRequest = request;
  // The first two nodes carry both a bind and a value, to show which one is used. The number 42
  // checks that a value need not be text.
  f.render(column({{{"type", "text"}, {"id", "url"}, {"bind", "activeRequest.url"}, {"value", "ignored"}},
                   {{"type", "text"}, {"id", "empty"}, {"bind", "response.body"}, {"value", "ignored"}},
                   {{"type", "text"}, {"id", "num"}, {"value", 42}},
                   {{"type", "text"}, {"id", "h"}, {"value", "Head"}, {"style", "heading"}},
                   {{"type", "selectableText"}, {"id", "sel"}, {"value", "copy me"}}}));
  EXPECT_EQ(labelText(f.control("url")), "https://one.test");
  EXPECT_EQ(labelText(f.control("empty")), "");  // bind wins even when it resolves to nothing
  EXPECT_EQ(labelText(f.control("num")), "42");
  auto* heading = qobject_cast<QLabel*>(f.control("h"));
  EXPECT_TRUE(heading->font().bold());
  EXPECT_EQ(heading->font().pixelSize(), 20);
  EXPECT_TRUE(qobject_cast<QLabel*>(f.control("sel"))->textInteractionFlags() & Qt::TextSelectableByMouse);
  // Plain text gets 4 px above it by default, selectable text none.
  EXPECT_EQ(f.control("url")->contentsMargins().top(), 4);
  EXPECT_EQ(f.control("sel")->contentsMargins().top(), 0);

  // The record is changed in place through the shared pointer, so the view learns of it only
  // through notify(), and the label is current only after settle().
  request->url = "https://two.test";
  f.store.notify();
  f.settle();
  EXPECT_EQ(labelText(f.control("url")), "https://two.test");
}

TEST(ContentNodesTest, ButtonSizesAndMargins) {
  StudioFixture f(QSize(600, 400));
  struct Case {
    const char* name;
    Json node;
    QString label;
    int marginX, marginY;
    int height;
  };
  // Each node is laid over a bare button, and height is that of the button alone: the box adds the
  // vertical margin twice, so the default gives 28 + 2 * 2 = 32. A height of exactly 28 shrinks
  // both margins to 1, while 28.5 keeps 4 and 2 and comes out as 29.
  const Case cases[] = {
      {"defaults", Json::object(), "Button", 4, 2, 28},
      {"height 28 is compact", {{"text", "Go"}, {"height", 28}}, "Go", 1, 1, 28},
      {"height 28.5 is not", {{"label", "Go"}, {"height", 28.5}}, "Go", 4, 2, 29},
      {"paddingVertical wins over marginY", {{"value", "V"}, {"marginY", 10}, {"paddingVertical", 3}}, "V", 4, 3, 28},
      {"a text paddingVertical is ignored", {{"marginY", 10}, {"paddingVertical", "3"}}, "Button", 4, 10, 28},
      {"style keys", {{"style", {{"paddingHorizontal", 7}}}}, "Button", 7, 2, 28},
  };
  for (const auto& c : cases) {
    Json node{{"type", "button"}, {"id", "b"}};
    node.update(c.node);
    f.render(column({node}));
    QWidget* box = f.control("b");
    QPushButton* button = buttonIn(box);
    ASSERT_NE(button, nullptr) << c.name;
    EXPECT_EQ(button->findChild<QLabel*>()->text(), c.label) << c.name;
    EXPECT_EQ(button->x(), c.marginX) << c.name;
    EXPECT_EQ(button->y(), c.marginY) << c.name;
    EXPECT_EQ(box->height(), c.height + 2 * c.marginY) << c.name;
  }

  // translateY moves the button, not the space it takes; a width is exact.
  f.render(column({{{"type", "button"}, {"id", "up"}, {"translateY", -4}, {"width", 90}},
                   {{"type", "text"}, {"id", "after"}, {"value", "after"}}}));
  // The same tree is rendered a second time, so an offset that added up over builds would show: y
  // must still be -2, not -6.
  f.render(column({{{"type", "button"}, {"id", "up"}, {"translateY", -4}, {"width", 90}},
                   {{"type", "text"}, {"id", "after"}, {"value", "after"}}}));
  EXPECT_EQ(buttonIn(f.control("up"))->y(), 2 - 4);
  EXPECT_EQ(buttonIn(f.control("up"))->width(), 90);
  // QRect::bottom() is the last row inside the rectangle, so the next widget starts one further
  // down. With a gap of 0 this proves that the shifted button still holds its full place in the
  // column.
  EXPECT_EQ(f.rectOf("after").top(), f.rectOf("up").bottom() + 1);
}

// Two causes are kept apart here: the node's own flag, which may sit inside its style, and the
// store's loading flag. Loading disables icon buttons too, although their own flag does not.
TEST(ContentNodesTest, ButtonsAreDisabledWhileSendingOrWhenTheySaySo) {
  StudioFixture f(QSize(500, 300));
  f.render(column({{{"type", "button"}, {"id", "plain"}},
                   {{"type", "button"}, {"id", "styled"}, {"style", {{"disabled", true}}}},
                   {{"type", "iconButton"}, {"id", "icon"}, {"icon", "add"}, {"tooltip", "Add"}, {"disabled", true}}}));
  EXPECT_TRUE(buttonIn(f.control("plain"))->isEnabled());
  EXPECT_FALSE(buttonIn(f.control("styled"))->isEnabled());
  auto* icon = qobject_cast<QToolButton*>(f.control("icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->isEnabled());  // `disabled` has no effect on icon buttons
  EXPECT_EQ(icon->toolTip(), "Add");

  f.store.loading = true;
  f.store.notify();
  f.settle();
  EXPECT_FALSE(buttonIn(f.control("plain"))->isEnabled());
  EXPECT_FALSE(qobject_cast<QToolButton*>(f.control("icon"))->isEnabled());
  f.store.loading = false;
  f.store.notify();
  f.settle();
  EXPECT_TRUE(buttonIn(f.control("plain"))->isEnabled());
  // The end of loading must not enable a button that its node disables.
  EXPECT_FALSE(buttonIn(f.control("styled"))->isEnabled());
}

TEST(ContentNodesTest, TextareaPreviews) {
  const std::string content(2000, 'x');
  // 2000 characters less the default limit of 1600 leave the 400 named in the closing line, which
  // comes on top of the limit.
  EXPECT_EQ(textareaPreviewText(content, Json::object()), std::string(1600, 'x') + "\n... truncated 400 chars ...");
  EXPECT_EQ(textareaPreviewText("short", Json::object()), "short");
  struct Case {
    Json node;
    int limit, lines;
  };
  // Numbers out of range are moved to the nearest bound: a limit of 100 becomes 240 and 9000
  // becomes 6000, while 200 lines become 80 and 2 become 4. A number given as text is ignored, so
  // "500" leaves the default 1600, and 10.7 lines are cut to 10. Both spellings of each key are
  // read.
  const Case cases[] = {{Json::object(), 1600, 18},
                        {{{"previewLimit", 100}, {"previewMaxLines", 200}}, 240, 80},
                        {{{"maxPreviewChars", 9000}, {"maxLines", 2}}, 6000, 4},
                        {{{"previewLimit", "500"}, {"maxLines", 10.7}}, 1600, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(textareaPreviewLimit(c.node), c.limit) << c.node.dump();
    EXPECT_EQ(textareaPreviewLines(c.node), c.lines) << c.node.dump();
  }
  // This id is read-only by itself, without any flag in the node.
  EXPECT_FALSE(isEditableTextarea({{"id", "responseBody"}}));
  EXPECT_FALSE(isEditableTextarea({{"id", "x"}, {"readOnly", true}}));
  EXPECT_TRUE(isEditableTextarea({{"id", "notes"}}));
  EXPECT_TRUE(isEditableTextarea(Json::object()));

  StudioFixture f(QSize(500, 500));
  // An explicit false does not make the response body editable; the id decides.
  f.render(column({{{"type", "textarea"}, {"id", "responseBody"}, {"readonly", false}, {"value", content}},
                   {{"type", "textarea"}, {"id", "fixed"}, {"readonly", true}, {"value", "a"}, {"height", 60}}}));
  auto* preview = qobject_cast<QPlainTextEdit*>(f.control("responseBody"));
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isReadOnly());
  EXPECT_TRUE(preview->toPlainText().endsWith("... truncated 400 chars ..."));
  EXPECT_GE(preview->height(), 120);
  // The widget comes out 16 px taller than the height in the node.
  EXPECT_EQ(f.control("fixed")->height(), 60 + 16);
}

TEST(ContentNodesTest, ImageFits) {
  struct Case {
    const char* fit;
    QRectF drawn;  // a 200 x 100 picture in a 100 x 100 box
  };
  // The names are matched without regard to case, and an empty one acts like contain. Contain
  // scales by 0.5 to 100 x 50 and centres it, hence y = 25; cover keeps the scale 1 that fills the
  // height, so 100 px of width stick out, 50 on each side.
  const Case cases[] = {
      {"FitWidth", QRectF(0, 25, 100, 50)},  {"cover", QRectF(-50, 0, 200, 100)}, {"FILL", QRectF(0, 0, 100, 100)},
      {"contain", QRectF(0, 25, 100, 50)},  {"", QRectF(0, 25, 100, 50)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fittedImageRect(imageFitOf(c.fit), QSizeF(200, 100), QRectF(0, 0, 100, 100)), c.drawn) << c.fit;
  // A tall picture tells fitWidth from contain: the width sets the scale of 2, so the height
  // becomes 200 and the picture sticks out 50 px above and below the box.
  EXPECT_EQ(fittedImageRect(ImageFit::fitWidth, QSizeF(50, 100), QRectF(0, 0, 100, 100)), QRectF(0, -50, 100, 200));
}

TEST(ContentNodesTest, SpacersDividersAndImages) {
  StudioFixture f(QSize(500, 400));
  f.render(column({{{"type", "spacer"}, {"id", "s"}},
                   {{"type", "spacer"}, {"id", "s30"}, {"height", 30}},
                   {{"type", "divider"}, {"id", "d"}},
                   {{"type", "image"}, {"id", "none"}},
                   {{"type", "image"}, {"id", "missing"}, {"asset", "assets/nope.png"}, {"width", 40}, {"height", 30}}}));
  // A spacer without a height takes 12 px.
  EXPECT_EQ(f.control("s")->height(), 12);
  EXPECT_EQ(f.control("s30")->height(), 30);
  EXPECT_EQ(qobject_cast<QFrame*>(f.control("d"))->frameShape(), QFrame::HLine);
  // An image node that names no asset takes no room at all, unlike one whose file cannot be found.
  EXPECT_EQ(f.control("none")->size(), QSize(0, 0));
  EXPECT_EQ(f.control("missing")->size(), QSize(40, 30));  // the placeholder keeps the box
  EXPECT_EQ(f.control("missing")->accessibleName(), "Illustration");
}

}  // namespace
}  // namespace korvane
