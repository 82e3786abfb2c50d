// Typing is never disturbed by a rebuild: the same input control keeps focus, text, caret and undo
// history while the store notifies, a new definition arrives and the runtime registry changes.
#include "studio_fixture.h"

#include "support/temp_support_dir.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json definition(const std::string& title) {
  return {{"type", "column"},
          {"id", "form"},
          {"children", Json::array({{{"type", "text"}, {"id", "title"}, {"value", title}},
                                    {{"type", "input"}, {"id", "urlInput"}, {"bind", "activeRequest.url"}},
                                    {{"type", "text"}, {"id", "urlEcho"}, {"bind", "activeRequest.url"}}})}};
}

TEST(TypingTest, TheSameInputKeepsFocusTextCaretAndUndoAcrossRebuilds) {
  test::TempSupportDir support;
  test::StudioFixture f(QSize(600, 300));
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = "c1";
  auto request = std::make_shared<RequestRecord>();
  request->id = "r1";
  request->url = "https://a.test";
  collection->requests.push_back(request);
  f.store.collections.push_back(collection);
  f.store.activeCollection = collection;
  f.store.activeRequest = request;

  f.render(definition("First"));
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
  f.view->setRoot(definition("Second"));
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

}  // namespace
}  // namespace korvane
