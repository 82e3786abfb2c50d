// End to end: the program as its entry starts it shows the cURL editor in the built-in request
// composer, and a curl command pasted into it becomes the active request's method, URL, headers and
// body through the built-in cURL import plugin.
#include "renderer/curl_editor.h"
#include "renderer/studio_view.h"
#include "shell/app_root.h"
#include "support/wired_program.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ComposerCurlPasteEndToEnd, APastedCommandBecomesTheActiveRequest) {
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(program.start());
  auto* editor = program.view()->findChild<RequestCurlEditor*>();
  ASSERT_NE(editor, nullptr) << "the composer places no cURL editor";
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible() && editor->field()->isVisible(); }, 5000));
  // It shows the active request as a command to begin with.
  EXPECT_TRUE(editor->text().startsWith(QStringLiteral("curl --request"))) << editor->text().toStdString();

  const QString command = QStringLiteral(
      "curl -X PUT 'https://api.example.test/items/7?x=1' \\\n"
      "  -H 'Content-Type: application/json' -H 'X-Trace: abc' \\\n"
      "  --data-raw '{\"name\":\"seven\"}'");
  QApplication::clipboard()->setText(command);
  QApplication::setActiveWindow(program.window.get());
  editor->field()->setFocus();
  editor->field()->selectAll();
  QTest::keyClick(editor->field(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(editor->text(), command);

  WorkspaceStore* store = program.root()->store();
  ASSERT_TRUE(QTest::qWaitFor([&] { return store->activeRequest && store->activeRequest->method == "PUT"; }, 15000))
      << editor->errorText().toStdString();
  EXPECT_EQ(store->activeRequest->url, "https://api.example.test/items/7?x=1");
  EXPECT_EQ(store->activeRequest->body, "{\"name\":\"seven\"}");
  EXPECT_EQ(textOf(store->activeRequest->headers, "Content-Type"), "application/json");
  EXPECT_EQ(textOf(store->activeRequest->headers, "X-Trace"), "abc");
  EXPECT_TRUE(editor->errorText().isEmpty()) << editor->errorText().toStdString();
  // The composer's own fields follow.
  auto* url = qobject_cast<QLineEdit*>(program.control("urlInput"));
  ASSERT_NE(url, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return url->text() == "https://api.example.test/items/7?x=1"; }, 5000))
      << url->text().toStdString();
}

}  // namespace
}  // namespace korvane
