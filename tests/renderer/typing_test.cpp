// Typing is never disturbed by a rebuild: the same input control keeps focus, text, caret and undo
// history while the store notifies, a new definition arrives and the runtime registry changes, in
// every kind of studio view (the main layout, a modal's content, a drawer panel).
#include "studio_fixture.h"

#include "renderer/reconciler.h"
#include "support/active_request.h"
#include "support/temp_support_dir.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json typingDefinition(const std::string& title) {
  return {{"type", "column"},
          {"id", "form"},
          {"children", Json::array({{{"type", "text"}, {"id", "title"}, {"value", title}},
                                    {{"type", "input"}, {"id", "urlInput"}, {"bind", "activeRequest.url"}},
                                    {{"type", "text"}, {"id", "urlEcho"}, {"bind", "activeRequest.url"}}})}};
}

class TypingTest : public ::testing::TestWithParam<StudioViewRole> {};

std::string typingRoleName(const ::testing::TestParamInfo<StudioViewRole>& info) {
  switch (info.param) {
    case StudioViewRole::main: return "Main";
    case StudioViewRole::modal: return "Modal";
    case StudioViewRole::drawer: return "Drawer";
  }
  return "Unknown";
}

TEST_P(TypingTest, TheSameInputKeepsFocusTextCaretAndUndoAcrossRebuilds) {
  test::TempSupportDir support;
  test::StudioFixture f(QSize(600, 300), GetParam());
  RequestPtr request = test::addActiveRequest(f.store);
  request->url = "https://a.test";

  f.render(typingDefinition("First"));
  auto* edit = qobject_cast<QLineEdit*>(f.control("urlInput"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "https://a.test");
  QApplication::setActiveWindow(f.window.get());
  edit->setFocus();
  edit->setCursorPosition(8);  // after "https://"
  QTest::keyClicks(edit, "b.");
  EXPECT_EQ(request->url, "https://b.a.test");

  // Everything that rebuilds the view happens while the caret sits inside the text.
  f.store.notify();
  f.view->setRoot(typingDefinition("Second"));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  f.registry().setOverride("title", {{"value", "Overridden"}});
  f.registry().setHidden("somethingElse", true);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QTest::keyClicks(edit, "x");
  f.store.notify();
  f.settle();

  EXPECT_EQ(qobject_cast<QLineEdit*>(f.control("urlInput")), edit);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->text(), "https://b.xa.test");
  EXPECT_EQ(edit->cursorPosition(), 11);
  EXPECT_EQ(request->url, "https://b.xa.test");
  EXPECT_EQ(qobject_cast<QLabel*>(f.control("urlEcho"))->text(), "https://b.xa.test");
  EXPECT_EQ(qobject_cast<QLabel*>(f.control("title"))->text(), "Overridden");
  EXPECT_GE(f.view->buildCount(), 3);

  // The typing was one continuous edit, so one undo takes it all back: the history survived.
  ASSERT_TRUE(edit->isUndoAvailable());
  edit->undo();
  EXPECT_EQ(edit->text(), "https://a.test");

  // A value written from elsewhere reaches the input once it has no focus (a focused field keeps
  // what the user typed); equal text leaves the caret alone.
  edit->clearFocus();
  request->url = "https://elsewhere.test";
  f.store.notify();
  f.settle();
  EXPECT_EQ(edit->text(), "https://elsewhere.test");
  edit->setCursorPosition(3);
  f.store.notify();
  f.settle();
  EXPECT_EQ(edit->cursorPosition(), 3);
}

// Nodes without an id get generated ids. A modal's content and a drawer panel do not start the shared
// registry afresh, so those ids take a new suffix at each of their builds; the controls, and the text
// of an input that nothing binds, stay all the same.
Json idlessDefinition(const std::string& heading) {
  return {{"type", "column"},
          {"children", Json::array({{{"type", "text"}, {"value", heading}},
                                    {{"type", "input"}, {"label", "Notes"}},
                                    {{"type", "input"}, {"label", "Notes"}},
                                    {{"type", "button"}, {"text", "Go"}}})}};
}

TEST_P(TypingTest, ControlsWithoutIdsKeepFocusCaretAndUnboundTextAcrossRebuilds) {
  test::TempSupportDir support;
  test::StudioFixture f(QSize(600, 300), GetParam());
  f.render(idlessDefinition("First"));
  const QList<QLineEdit*> edits = f.view->findChildren<QLineEdit*>();
  ASSERT_EQ(edits.size(), 2);
  QPointer<QLineEdit> second = edits.at(1)->y() > edits.at(0)->y() ? edits.at(1) : edits.at(0);
  QPointer<QLineEdit> first = second == edits.at(0) ? edits.at(1) : edits.at(0);
  QPointer<QPushButton> button = f.view->findChild<QPushButton*>();
  ASSERT_TRUE(button);
  QApplication::setActiveWindow(f.window.get());
  second->setFocus();
  QTest::keyClicks(second, "draft");
  second->setCursorPosition(2);

  f.store.notify();
  f.view->setRoot(idlessDefinition("Second"));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  f.registry().setHidden("somethingElse", true);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QTest::keyClicks(second, "X");
  f.store.notify();
  f.settle();

  // The generated ids are those the target rules give: the same at every build of the main layout,
  // a new suffix at every build of the other views.
  ASSERT_TRUE(second);
  const std::string idBefore = textOf(f.view->reconciler().recordOf(second), "targetId");
  EXPECT_EQ(idBefore == "core.input.notes.1", GetParam() == StudioViewRole::main) << idBefore;

  // The main layout starts the shared registry afresh between two builds of this view: ids used by
  // this view's first build are free again.
  resetTargetRegistry(&f.store);
  f.store.notify();
  f.settle();

  ASSERT_TRUE(second && first && button);
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(second->hasFocus());
  EXPECT_EQ(second->text(), "drXaft");
  EXPECT_EQ(second->cursorPosition(), 3);
  EXPECT_EQ(first->text(), "");
  EXPECT_EQ(f.view->findChildren<QLineEdit*>().size(), 2);
  EXPECT_EQ(f.view->reconciler().createdInLastPass, 0);
  // The view's text controller follows the id.
  const std::string id = textOf(f.view->reconciler().recordOf(second), "targetId");
  ASSERT_NE(f.view->state().inputController(id), nullptr) << id;
  EXPECT_EQ(f.view->state().inputController(id)->text(), "drXaft");
  EXPECT_EQ(f.view->state().inputControllers.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(EveryViewRole, TypingTest,
                         ::testing::Values(StudioViewRole::main, StudioViewRole::modal, StudioViewRole::drawer),
                         typingRoleName);

}  // namespace
}  // namespace korvane
