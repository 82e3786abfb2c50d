// The headers editor on a real store: rows of the active request's headers, the card's parts as UI
// targets, grid edits and the two dialogs, each saved and shown again after the store notifies.
#include "editor_test_support.h"

#include "renderer/headers_editor_node.h"
#include "renderer/target_registry.h"
#include "renderer/theme.h"
#include "renderer/theme_style.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace korvane {
namespace {

// The editing helpers are public, so the functions in the case table can call them on the test
// they are given.
class HeadersEditorTest : public ::testing::Test, public test::RequestEditorFixture {
 public:
  HeadersEditorTest() : RequestEditorFixture("headersEditor") {}
};

TEST_F(HeadersEditorTest, WithoutAnActiveRequestItSaysSo) {
  // The fixture has already made a request active, so it is taken away before the editor is drawn.
  f.store.activeRequest.reset();
  render();
  QWidget* editor = f.control("headersEditor");
  ASSERT_NE(editor, nullptr);
  QLabel* label = editor->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), kNoRequestSelected);
  EXPECT_EQ(grid(), nullptr);
}

TEST_F(HeadersEditorTest, ShowsRowsAndItsPartsAsTargets) {
  // The name of two spaces gets no row, so three headers give two rows and "X-Id" moves up to row
  // 1.
  request->headers = Json{{"Accept", "text/plain"}, {"  ", "hidden"}, {"X-Id", "7"}};
  render();
  ASSERT_EQ(entryRows(), 2);
  EXPECT_EQ(cellAt(0, 0)->text(), "Accept");
  EXPECT_EQ(cellAt(0, 1)->text(), "text/plain");
  EXPECT_EQ(cellAt(1, 0)->text(), "X-Id");
  EXPECT_EQ(cellAt(1, 1)->text(), "7");
  EXPECT_EQ(cellAt(0, 0)->placeholderText(), "Header");

  // Reads a part's node from the registry, while button() looks at the drawn control. The two need
  // not match: the JSON button is labelled "Headers JSON" but shows "JSON".
  auto node = [](const std::string& id) { return TargetRegistry::instance().inspectedNode(id); };
  EXPECT_EQ(node("headersEditor.title")["text"], "Headers");
  EXPECT_EQ(node("headersEditor.jsonButton")["label"], "Headers JSON");
  EXPECT_EQ(node("headersEditor.addButton")["text"], "Add Header");
  EXPECT_EQ(button("headersEditor.addButton")->text(), "Add Header");
  EXPECT_EQ(button("headersEditor.jsonButton")->text(), "JSON");

  // Overrides of the editor's label and of a part's text show on the controls.
  f.view->state().setRuntimeOverride("headersEditor.addButton", Json{{"text", "New header"}});
  // The editor's own label feeds the title, so this override is looked for on a different target.
  f.view->state().setRuntimeOverride("headersEditor", Json{{"label", "Request headers"}});
  f.settle();
  EXPECT_EQ(button("headersEditor.addButton")->text(), "New header");
  EXPECT_EQ(node("headersEditor.title")["text"], "Request headers");
  EXPECT_EQ(qobject_cast<QLabel*>(f.control("headersEditor.title"))->text(), "Request headers");
}

TEST_F(HeadersEditorTest, GridEditsChangeTheHeadersAndSave) {
  struct Case {
    const char* name;
    std::function<void(HeadersEditorTest&)> edit;
    Json expected;
  };
  // The rows start as A = 1 and B = 2. Typing goes to the end of a cell, so "2" makes 12, and it
  // is saved without Return.
  const std::vector<Case> cases{
      {"a value typed",
       [](HeadersEditorTest& t) { t.typeInto(t.cellAt(0, 1), "2"); },
       Json{{"A", "12"}, {"B", "2"}}},
      {"a rename onto a later name keeps the later value at the earlier place",
       [](HeadersEditorTest& t) {
         // The selection makes the typed name replace "A" instead of following it, and Return
         // commits the rename. Trimmed, the name meets the existing "B", whose value 2 stays while
         // the 1 of the renamed row is lost.
         QLineEdit* a = t.cellAt(0, 0);
         a->selectAll();
         t.typeInto(a, " B ");
         t.submit(a);
       },
       Json{{"B", "2"}}},
      {"a delete", [](HeadersEditorTest& t) { qobject_cast<QToolButton*>(keyValueGridControlAt(t.grid(), 0, 2))->click(); },
       Json{{"B", "2"}}},
      {"an add under an existing name keeps its place, the name trimmed",
       [](HeadersEditorTest& t) {
         // The flag picks the cell of the add row: false the name, true the value. Return in the
         // value cell adds the header.
         t.typeInto(t.cell(keyValueAddCellId("Header", false)), " A ");
         t.typeInto(t.cell(keyValueAddCellId("Header", true)), "new");
         t.submit(t.cell(keyValueAddCellId("Header", true)));
       },
       Json{{"A", "new"}, {"B", "2"}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    request->headers = Json{{"A", "1"}, {"B", "2"}};
    render();
    const int saves = savesSoFar();
    t.edit(*this);
    waitForSaves();
    EXPECT_EQ(request->headers, t.expected);
    EXPECT_GT(savesSoFar(), saves);
    // The add row's text sits in controllers of the view state, so it is emptied here for the next
    // case; a cell without a controller is passed over.
    for (bool valueCell : {false, true})
      if (TextController* c = f.view->state().inputController(keyValueAddCellId("Header", valueCell))) c->clear();
  }
}

// Values past Qt's default 32,767-character limit of a one-line field are edited whole: a committed
// cell, a paste into the add row and typing at the end of a long value lose nothing.
TEST_F(HeadersEditorTest, LongValuesAreEditedWhole) {
  const std::string stored(50'000, 'h');
  request->headers = Json{{"Big", stored}};
  render();
  ASSERT_EQ(cellAt(0, 1)->text().size(), 50'000);
  // Committing the untouched cell writes its text back, which would cut the stored value if the
  // field had shortened it.
  submit(cellAt(0, 1));
  waitForSaves();
  EXPECT_EQ(request->headers["Big"], stored);

  typeInto(cellAt(0, 1), "!");
  waitForSaves();
  EXPECT_EQ(request->headers["Big"], stored + "!");

  // The text takes one byte per character, so the length of the QString can be compared with that
  // of the stored string.
  const QString megabyte(1024 * 1024, QLatin1Char('p'));
  QApplication::clipboard()->setText(megabyte);
  QLineEdit* key = cell(keyValueAddCellId("Header", false));
  QLineEdit* value = cell(keyValueAddCellId("Header", true));
  typeInto(key, "Pasted");
  QApplication::setActiveWindow(f.window.get());
  value->setFocus();
  QTest::keySequence(value, QKeySequence::Paste);
  submit(value);
  waitForSaves();
  // Asserted first, because indexing a missing name would add it to the map.
  ASSERT_TRUE(request->headers.contains("Pasted"));
  EXPECT_EQ(request->headers["Pasted"].get<std::string>().size(), static_cast<size_t>(megabyte.size()));
}

TEST_F(HeadersEditorTest, TheAddHeaderDialogSetsATrimmedName) {
  struct Case {
    const char* name;
    QString key;
    QString value;
    bool accept;
    Json expected;
  };
  // The name is trimmed but the value is not: " v " is stored with its spaces.
  const std::vector<Case> cases{
      {"a new name goes to the end", "X-New", "v", true, Json{{"A", "1"}, {"X-New", "v"}}},
      {"an existing name keeps its place", "A", "2", true, Json{{"A", "2"}}},
      // A blank name would be stored without a row, and no row could remove it.
      {"a name of spaces is refused", "   ", "v", true, Json{{"A", "1"}}},
      {"spaces around a name are trimmed", " X-Pad ", " v ", true, Json{{"A", "1"}, {"X-Pad", " v "}}},
      {"Cancel changes nothing", "X-New", "v", false, Json{{"A", "1"}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    request->headers = Json{{"A", "1"}};
    render();
    button("headersEditor.addButton")->click();
    ASSERT_TRUE(answerKeyValue(t.key, t.value, t.accept));
    EXPECT_EQ(request->headers, t.expected);
    // No blank name gets in, so the grid has one row for each stored header.
    EXPECT_EQ(entryRows(), static_cast<int>(t.expected.size()));
  }
}

TEST_F(HeadersEditorTest, EditHeadersJsonReplacesTheMapOrShowsTheNotice) {
  struct Case {
    const char* name;
    QString text;
    Json expected;
    QString notice;  // empty: none
  };
  // Nested values are stored as text without quotes around the keys, and 2.0 keeps its decimal
  // part. Input that is refused leaves the old map as it was.
  const std::vector<Case> cases{
      {"values in their text form", R"({"N": null, "C": 5, "B": true, "O": {"a": [1, 2.0]}})",
       Json{{"N", ""}, {"C", "5"}, {"B", "true"}, {"O", "{a: [1, 2.0]}"}}, ""},
      {"an empty object removes every header", "{}", Json::object(), ""},
      {"a number is no object", "5", Json{{"A", "1"}},
       "Invalid headers JSON: Exception: Headers JSON must be an object"},
      {"text that is no JSON", "{nope", Json{{"A", "1"}}, "Invalid headers JSON: FormatException"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    request->headers = Json{{"A", "1"}};
    render();
    // The spy gathers over the cases, so it is emptied to count this one's notices alone.
    notices.clear();
    button("headersEditor.jsonButton")->click();
    QDialog* d = openDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), kEditHeadersJsonTitle);
    EXPECT_EQ(d->findChild<QPlainTextEdit*>(kEditorDialogJsonField)->toPlainText().toStdString(),
              dumpIndented(Json{{"A", "1"}}));
    ASSERT_TRUE(answerJson(t.text));
    EXPECT_EQ(request->headers, t.expected);
    if (t.notice.isEmpty()) {
      EXPECT_EQ(notices.count(), 0);
    } else {
      ASSERT_EQ(notices.count(), 1);
      EXPECT_TRUE(notices.at(0).at(0).toString().startsWith(t.notice)) << notices.at(0).at(0).toString().toStdString();
    }
  }
}

TEST(HeaderRename, LaterValueWinsAtTheEarlierPlace) {
  const Json source{{"A", "1"}, {"B", "2"}, {"C", "3"}};
  // "B" is the later member, so its 2 wins and goes where "A" stood. In the next check "C" is
  // later, and its 3 moves to the front.
  EXPECT_EQ(renamedMembers(source, "B", "A"), Json({{"A", "2"}, {"C", "3"}}));
  EXPECT_EQ(renamedMembers(source, "A", "C"), Json({{"C", "3"}, {"B", "2"}}));
  // A blank new name, or an old name that is not there, leaves the members unchanged.
  EXPECT_EQ(renamedMembers(source, "A", "  "), source);
  EXPECT_EQ(renamedMembers(source, "Z", "Y"), source);
}

// The card's flat buttons draw their icons in their text colour, which the theme's style sets for
// flat buttons only; a rebuild must not turn the icon into the colour of raised buttons' text
// (white on white).
TEST_F(HeadersEditorTest, ButtonIconsKeepTheTextColourOfFlatButtonsAcrossRebuilds) {
  const ThemeSetup theme = defaultThemeSetup();
  installThemeStyle(f.window.get(), theme);
  render();
  // Gives the colour of the first fully opaque pixel of the icon, since soft edges are partly
  // transparent; an icon without one gives an invalid colour.
  auto iconColour = [&](const std::string& id) {
    QPushButton* b = button(id);
    const QImage image = b->icon().pixmap(QSize(14, 14)).toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) == 255) return QColor(image.pixel(x, y));
    return QColor();
  };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first build" : "after a rebuild");
    for (const char* id : {"headersEditor.addButton", "headersEditor.jsonButton"})
      EXPECT_EQ(iconColour(id), theme.primary) << id;
    // The new label makes the card rebuild, and the next pass looks at the rebuilt buttons.
    f.view->state().setRuntimeOverride("headersEditor", Json{{"label", "Request headers"}});
    f.settle();
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A dialog still open when its view goes away closes with it; its flow ends without a change.
TEST_F(HeadersEditorTest, AViewClosedUnderAnOpenDialogChangesNothing) {
  for (const char* buttonId : {"headersEditor.addButton", "headersEditor.jsonButton"}) {
    SCOPED_TRACE(buttonId);
    // A second studio is used because its window is destroyed below, while the fixture's helpers
    // still need theirs.
    test::StudioFixture other{QSize(600, 400)};
    // Sharing the request lets the test look at the headers after the other studio's window is
    // gone.
    other.store.activeRequest = request;
    request->headers = Json{{"A", "1"}};
    other.render(Json{{"type", "headersEditor"}});
    // The click has to return with the dialog still open, or the test could not close the view
    // under it.
    qobject_cast<QPushButton*>(other.control(buttonId))->click();
    (void)QTest::qWaitFor([&] { return !other.view->findChildren<QDialog*>().isEmpty(); }, 5000);
    ASSERT_FALSE(other.view->findChildren<QDialog*>().isEmpty());
    other.window.reset();
    // Lets what the closing queued run before the headers are checked.
    QApplication::processEvents();
    EXPECT_EQ(request->headers, Json({{"A", "1"}}));
  }
}

}  // namespace
}  // namespace korvane
