// The body editor on a real store: the body's top-level fields as rows, every edit rewriting the body
// as two-space JSON with "Content-Type" set and saved, the notices of bodies that are no JSON object,
// and values the user did not retype keeping their JSON types.
#include "editor_test_support.h"

#include "renderer/body_editor_node.h"
#include "renderer/target_registry.h"

#include <QLabel>
#include <QToolButton>

namespace korvane {
namespace {

// The request fixture is a public base so that the edit lambdas further down, which take a
// BodyEditorTest&, can call its cell and typing helpers.
class BodyEditorTest : public ::testing::Test, public test::RequestEditorFixture {
 public:
  BodyEditorTest() : RequestEditorFixture("bodyEditor") {}
  // Each notice is a list of arguments with the text first. With no notice yet this gives an empty
  // text, so a prefix check fails instead of reading past the end.
  QString lastNotice() const { return notices.isEmpty() ? QString() : notices.last().at(0).toString(); }
};

TEST_F(BodyEditorTest, ShowsTheBodysFieldsOrNoRows) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::pair<QString, QString>> rows;
  };
  // Cells show a readable form that is not JSON: null is blank, and {"a": 1} loses its quotes and
  // becomes {a: 1}. The original value can't be parsed back from such a text, so unchanged cells
  // must not be written back as typed. A body that is no object gives no rows.
  const std::vector<Case> cases{
      {"values in their text form", R"({"n": 1, "r": 1.0, "t": "x", "z": null, "o": {"a": 1}, "l": [true, "s"]})",
       {{"n", "1"}, {"r", "1.0"}, {"t", "x"}, {"z", ""}, {"o", "{a: 1}"}, {"l", "[true, s]"}}},
      {"white space", "  \n", {}},
      {"plain text", "hello", {}},
      {"a list", "[1]", {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    request->body = t.body;
    render();
    ASSERT_EQ(entryRows(), static_cast<int>(t.rows.size()));
    for (size_t i = 0; i < t.rows.size(); ++i) {
      EXPECT_EQ(cellAt(static_cast<int>(i), 0)->text(), t.rows[i].first);
      EXPECT_EQ(cellAt(static_cast<int>(i), 1)->text(), t.rows[i].second);
    }
  }
  EXPECT_EQ(TargetRegistry::instance().inspectedNode("bodyEditor.addButton")["text"], "Add Body");
  EXPECT_EQ(TargetRegistry::instance().inspectedNode("bodyEditor.jsonButton")["label"], "Body JSON");
  EXPECT_EQ(qobject_cast<QLabel*>(f.control("bodyEditor.title"))->text(), "Body");

  // With no active request the editor's first label is the message, in place of the title.
  f.store.activeRequest.reset();
  render();
  EXPECT_EQ(f.control("bodyEditor")->findChild<QLabel*>()->text(), kNoRequestSelected);
}

// Enter in a value cell reports its text again; a value the user did not retype stays what it was.
TEST_F(BodyEditorTest, ValuesNotRetypedKeepTheirJsonTypes) {
  request->body = R"({"n": 1, "o": {"a": 1}, "b": false, "t": "x"})";
  render();
  // Rows 0 to 2 hold the number, the object and the boolean. The body must stay on one line as it
  // was, which shows that submitting unchanged text doesn't rewrite it at all.
  for (int row = 0; row < 3; ++row) submit(cellAt(row, 1));
  waitForSaves();
  EXPECT_EQ(request->body, R"({"n": 1, "o": {"a": 1}, "b": false, "t": "x"})");

  // Editing another field rewrites the body with the others intact.
  typeInto(cellAt(3, 1), "y");
  waitForSaves();
  EXPECT_EQ(request->body, "{\n  \"n\": 1,\n  \"o\": {\n    \"a\": 1\n  },\n  \"b\": false,\n  \"t\": \"xy\"\n}");
  EXPECT_EQ(request->headers, Json({{"Content-Type", "application/json"}}));

  // A new text becomes a JSON string.
  typeInto(cellAt(0, 1), "2");
  waitForSaves();
  EXPECT_EQ(parseJson(request->body).value()["n"], "12");
}

// Typing into a value cell writes every key into the request at once, without a rebuild or a save
// per key; once typing pauses, one save and one store notification follow, and the same cell keeps
// focus, text and caret. Undo and redo in the cell reach the body the same way.
TEST_F(BodyEditorTest, TypingWritesEachKeyAtOnceAndSavesAndRebuildsOnceTypingPauses) {
  request->body = R"({"n": 1, "t": "x"})";
  render();
  QLineEdit* value = cellAt(1, 1);
  ASSERT_NE(value, nullptr);
  int notified = 0;
  f.store.addListener([&] { ++notified; }, f.window.get());
  // Build and save counts are taken after the first render, so the checks below measure what
  // typing alone causes.
  const int builds = f.view->buildCount();
  const int saves = savesSoFar();
  const auto typedValue = [&] { return parseJson(request->body).value_or(Json())["t"]; };
  // A widget has keyboard focus only while its window is active, and the focus is checked again
  // after the rebuild.
  QApplication::setActiveWindow(f.window.get());
  value->setFocus();
  value->end(false);
  std::string typed = "x";
  for (const char* key : {"a", "b", "c"}) {
    QTest::keyClicks(value, key);
    // Runs the events already queued, so a rebuild posted by a key would happen now and be caught
    // by the build count below. The expected text grows from "xa" to "xab" to "xabc".
    QApplication::processEvents();
    typed += key;
    EXPECT_EQ(typedValue(), typed);
  }
  EXPECT_EQ(parseJson(request->body).value_or(Json())["n"], 1);
  EXPECT_EQ(request->headers, Json({{"Content-Type", "application/json"}}));
  EXPECT_EQ(f.view->buildCount(), builds);
  EXPECT_EQ(savesSoFar(), saves);
  EXPECT_EQ(notified, 0);

  // Waits for both effects, since either may come first. The counts are compared after the pending
  // saves have finished, so a second save caused by the three keys would be noticed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return savesSoFar() > saves && notified > 0; }, 5000));
  waitForSaves();
  EXPECT_EQ(savesSoFar(), saves + 1);
  EXPECT_EQ(notified, 1);
  EXPECT_GT(f.view->buildCount(), builds);
  // Comparing pointers shows that the rebuild kept the widget itself, not a new one with the same
  // text.
  EXPECT_EQ(cellAt(1, 1), value);
  EXPECT_TRUE(value->hasFocus());
  EXPECT_EQ(value->text(), "xabc");
  EXPECT_EQ(value->cursorPosition(), 4);

  // How much one undo takes back is left open. What matters is that the cell changed and the body
  // follows whatever text it now shows.
  QTest::keyClick(value, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(value->text(), "xabc");
  EXPECT_EQ(typedValue(), value->text().toStdString());
  QTest::keyClick(value, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(value->text(), "xabc");
  EXPECT_EQ(typedValue(), "xabc");
}

// A view closed within the pause after typing still has the body saved and the store notified.
TEST_F(BodyEditorTest, AViewClosedWhileTypingStillSavesAndNotifies) {
  request->body = R"({"t": "x"})";
  render();
  int notified = 0;
  f.store.addListener([&] { ++notified; }, f.window.get());
  const int saves = savesSoFar();
  typeInto(cellAt(0, 1), "y");
  EXPECT_EQ(request->body, "{\n  \"t\": \"xy\"\n}");
  // The view goes away before the pause after typing has ended, so the pending save and
  // notification have to outlive it. The pointer is then cleared so that nothing reaches the
  // deleted view through the fixture.
  delete f.view;
  f.view = nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] { return savesSoFar() > saves && notified > 0; }, 5000));
}

TEST_F(BodyEditorTest, RowEditsRewriteTheBody) {
  struct Case {
    const char* name;
    std::function<void(BodyEditorTest&)> edit;
    std::string expected;
  };
  // Builds an edit that replaces a whole key: selecting the text first makes the typed text
  // overwrite it, and submitting commits it. The row and the new name are captured by value
  // because the edit runs after this call has returned.
  auto rename = [](int row, QString to) {
    return [row, to](BodyEditorTest& t) {
      QLineEdit* key = t.cellAt(row, 0);
      key->selectAll();
      t.typeInto(key, to);
      t.submit(key);
    };
  };
  const std::string source = R"({"a": 1, "b": 2, "c": 3})";
  // When a rename meets an existing key, the two entries merge: the earlier position is kept and
  // the later value wins. Renaming b to a gives a the value 2 in first place, and renaming a to c
  // puts c first with the value 3, not 1.
  const std::vector<Case> cases{
      {"b renamed to a", rename(1, "a"), "{\n  \"a\": 2,\n  \"c\": 3\n}"},
      {"a renamed to c", rename(0, "c"), "{\n  \"c\": 3,\n  \"b\": 2\n}"},
      {"a blank rename", rename(0, "  "), source},
      {"a delete", [](BodyEditorTest& t) { qobject_cast<QToolButton*>(keyValueGridControlAt(t.grid(), 1, 2))->click(); },
       "{\n  \"a\": 1,\n  \"c\": 3\n}"},
      {"an add from the grid",
       [](BodyEditorTest& t) {
         // The new key is trimmed to "d", and the typed 4 is stored as the string "4".
         t.typeInto(t.cell(keyValueAddCellId("Field", false)), " d ");
         t.typeInto(t.cell(keyValueAddCellId("Field", true)), "4");
         t.submit(t.cell(keyValueAddCellId("Field", true)));
       },
       "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3,\n  \"d\": \"4\"\n}"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    request->body = source;
    request->headers = Json{{"content-type", "text/plain"}};
    render();
    const int saves = savesSoFar();
    // The save count was read just before this, so a save made while setting up doesn't count as
    // one made by the edit.
    t.edit(*this);
    waitForSaves();
    EXPECT_EQ(request->body, t.expected);
    if (t.expected == source) {
      EXPECT_EQ(savesSoFar(), saves);
    } else {
      // Header names are matched by exact case here, so the lower-case entry stays and
      // Content-Type is added beside it.
      EXPECT_EQ(request->headers, Json({{"content-type", "text/plain"}, {"Content-Type", "application/json"}}));
    }
    // The texts of the add cells are held by controllers in the view's state, which can outlast a
    // render. They are cleared so that the next case starts with empty cells, and a controller may
    // not exist yet.
    for (bool valueCell : {false, true})
      if (TextController* c = f.view->state().inputController(keyValueAddCellId("Field", valueCell))) c->clear();
  }
}

TEST_F(BodyEditorTest, AddingToABodyThatIsNoObjectKeepsItAndSaysWhy) {
  const std::string notObject = "Exception: Body JSON must be an object";
  // The two bodies fail for different reasons: the list parses but is no object, while the plain
  // text doesn't parse. The exact message is therefore compared for the list alone.
  for (const std::string body : {"[1, 2]", "plain text"}) {
    SCOPED_TRACE(body);
    request->body = body;
    render();
    notices.clear();
    button("bodyEditor.addButton")->click();
    ASSERT_TRUE(answerKeyValue("k", "v"));
    EXPECT_EQ(request->body, body);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(lastNotice().startsWith(kCannotAddBodyField)) << lastNotice().toStdString();
    if (body.starts_with("[")) EXPECT_EQ(lastNotice().toStdString(), kCannotAddBodyField + notObject);

    // The same refusal through the grid's add row, which reports with the update prefix instead of
    // the add prefix. It is now the second notice, so the last one is read.
    typeInto(cell(keyValueAddCellId("Field", false)), "k");
    submit(cell(keyValueAddCellId("Field", false)));
    waitForSaves();
    EXPECT_EQ(request->body, body);
    EXPECT_TRUE(lastNotice().startsWith(kCannotUpdateBodyField)) << lastNotice().toStdString();
    if (TextController* c = f.view->state().inputController(keyValueAddCellId("Field", false))) c->clear();
  }
}

TEST_F(BodyEditorTest, TheAddDialogAddsATrimmedKey) {
  request->body = "";
  render();
  button("bodyEditor.addButton")->click();
  ASSERT_TRUE(answerKeyValue(" title ", "Hello"));
  EXPECT_EQ(request->body, "{\n  \"title\": \"Hello\"\n}");
  EXPECT_EQ(request->headers, Json({{"Content-Type", "application/json"}}));
  EXPECT_EQ(entryRows(), 1);

  // Answering with false cancels the dialog, so the valid key and value typed into it must not
  // reach the body.
  button("bodyEditor.addButton")->click();
  ASSERT_TRUE(answerKeyValue("other", "x", false));
  EXPECT_EQ(request->body, "{\n  \"title\": \"Hello\"\n}");
}

TEST_F(BodyEditorTest, EditBodyJsonAppliesAnObjectOnly) {
  struct Case {
    const char* name;
    QString text;
    bool accept;
    std::string expected;
    std::string notice;  // a prefix; empty: none
  };
  // An empty text is a parse error, not an empty object. Cancel discards even valid JSON without a
  // notice, and an accepted object is laid out with two spaces, so the list [1] spreads over three
  // lines.
  const std::vector<Case> cases{
      {"an object replaces a text body", R"({"a": [1]})", true, "{\n  \"a\": [\n    1\n  ]\n}", ""},
      {"a list", "[1]", true, "plain", "Invalid body JSON: Exception: Body JSON must be an object"},
      {"an empty text", "", true, "plain", "Invalid body JSON: FormatException"},
      {"Cancel", R"({"a": 1})", false, "plain", ""},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    request->body = "plain";
    render();
    notices.clear();
    button("bodyEditor.jsonButton")->click();
    QDialog* d = openDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), kEditBodyJsonTitle);
    // The dialog starts from the raw body even when that isn't JSON, so the user can repair the
    // text instead of starting over.
    EXPECT_EQ(d->findChild<QPlainTextEdit*>(kEditorDialogJsonField)->toPlainText(), "plain");
    ASSERT_TRUE(answerJson(t.text, t.accept));
    EXPECT_EQ(request->body, t.expected);
    if (t.notice.empty()) {
      EXPECT_EQ(notices.count(), 0);
    } else {
      ASSERT_EQ(notices.count(), 1);
      EXPECT_TRUE(lastNotice().startsWith(QString::fromStdString(t.notice))) << lastNotice().toStdString();
    }
  }
}

}  // namespace
}  // namespace korvane
