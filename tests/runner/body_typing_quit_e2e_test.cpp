// End to end from the program's own start: what the user types into a field of a request's JSON body
// and then quits at once (before the typing pause lets the view rebuild or the save run) is in the
// saved file, and the next start shows it in that field. Runs in the host's suite: it emits the
// application's aboutToQuit, which every quit handler of the process sees.
#include "core/support_directory.h"
#include "renderer/studio_view.h"
#include "shell/app_root.h"
#include "support/wired_program.h"
#include "workspace/records.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

constexpr char kTypedCell[] = "kvTable.Field_title.value";

QLineEdit* cellOf(const test::WiredProgram& program) { return qobject_cast<QLineEdit*>(program.control(kTypedCell)); }

TEST(BodyTypingQuitEndToEnd, TextTypedIntoABodyFieldRightBeforeQuittingIsThereAfterARestart) {
  QByteArray saved;
  {
    test::WiredProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    WorkspaceStore& store = *program.root()->store();
    auto request = std::make_shared<RequestRecord>();
    request->id = "typed-body";
    request->name = "Typed body";
    request->method = "POST";
    request->body = "{\n  \"title\": \"Hello\",\n  \"count\": 2\n}";
    store.activeRequest = request;
    store.notify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellOf(program) != nullptr; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.saveState().inFlightSave && !store.saveState().saveTimer; }, 20000));

    QLineEdit* cell = cellOf(program);
    QApplication::setActiveWindow(program.window.get());
    cell->setFocus();
    cell->end(false);
    QTest::keyClicks(cell, " there");
    // Every key is in the request at once, before any rebuild or save.
    EXPECT_EQ(parseJson(request->body).value_or(Json())["title"], "Hello there");
    EXPECT_EQ(parseJson(request->body).value_or(Json())["count"], 2);

    // What QApplication::exec does when its loop ends.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    saved = test::stateFileBytes();
  }
  ASSERT_FALSE(saved.isEmpty());
  const Json document = parseJson(saved.toStdString()).value_or(Json());
  ASSERT_TRUE(document.contains("activeRequest")) << saved.toStdString();

  test::WiredProgram restarted;
  ASSERT_NO_FATAL_FAILURE(test::writeStateFile(saved));
  ASSERT_NO_FATAL_FAILURE(restarted.start());
  WorkspaceStore& store = *restarted.root()->store();
  ASSERT_NE(store.activeRequest, nullptr);
  EXPECT_EQ(store.activeRequest->id, "typed-body");
  EXPECT_EQ(parseJson(store.activeRequest->body).value_or(Json()), Json({{"title", "Hello there"}, {"count", 2}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cellOf(restarted) != nullptr; }, 20000));
  EXPECT_EQ(cellOf(restarted)->text(), "Hello there");
}

}  // namespace
}  // namespace korvane
