// The plugin builder panel drawn for a `pluginBuilder` node: its texts, its fields and their loaders,
// the key buttons, the instructions preview and dialog, and the build button's state.
#include "ai/ai_console_card.h"
#include "ai/plugin_build_flow.h"
#include "ai/plugin_builder_panel.h"
#include "ai/plugin_builder_text.h"
#include "ai/pre_request_text_dialog.h"
#include "renderer/ui_state_snapshot.h"

#include "ai_studio_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace korvane;
using namespace korvane::test;

namespace {

// Fixture in which show() builds a view from one JSON node and keeps the panel found in it, while
// field() reads a value through the view state's input controllers. A test that checks both
// field() and a line edit therefore checks two ends: the controller that holds the text and the
// widget bound to it.
class BuilderPanelTest : public AiStudioTest {
 protected:
  // The default node has only a type, so titles, ids and texts then come from the panel's own
  // defaults. A fatal assertion leaves just this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE; otherwise a test would run on with a null panel.
  void show(Json node = Json{{"type", "pluginBuilder"}}) {
    ASSERT_NO_FATAL_FAILURE(makeView(std::move(node)));
    panel = widget<PluginBuilderPanel>("pluginBuilderPanel");
    ASSERT_NE(panel, nullptr);
  }
  QString field(const std::string& id) { return view->state().ensureInputController(id)->text(); }

  // Null until show() succeeds. The panel is a descendant of the view, so this pointer dangles
  // after `delete view`; a test that builds a second view has to look its panel up again.
  PluginBuilderPanel* panel = nullptr;
};

TEST_F(BuilderPanelTest, ShowsItsTextsAndATruthfulKeyHint) {
  ASSERT_NO_FATAL_FAILURE(show());
  EXPECT_EQ(panel->title()->text(), "Korvane");
  EXPECT_EQ(panel->saveKeyButton()->text(), "Save key on this device");
  EXPECT_EQ(panel->clearKeyButton()->text(), "Clear saved key");
  EXPECT_EQ(panel->instructionsButton()->text(), "Show / edit AI pre-request text");
  EXPECT_EQ(panel->buildButton()->text(), "Build and Load Plugin");
  EXPECT_EQ(panel->descriptionField()->placeholderText(), kDescriptionFieldHint);
  EXPECT_EQ(panel->apiKeyField()->echoMode(), QLineEdit::Password);
  // The key is kept in the keychain (or for this run); no build-time key is read anywhere.
  EXPECT_EQ(panel->apiKeyHint()->text(), "Saved in the system keychain on this device.");
  EXPECT_FALSE(panel->apiKeyHint()->text().contains("provided with"));
  // The labels are matched by text among all QLabel children, so the check doesn't depend on where
  // the layout puts them.
  for (const char* label : {kNameFieldLabel, kPlacementFieldLabel, kApiKeyFieldLabel, kDescriptionFieldLabel}) {
    bool found = false;
    for (QLabel* shown : panel->findChildren<QLabel*>()) found = found || shown->text() == label;
    EXPECT_TRUE(found) << label;
  }
  EXPECT_NE(panel->console(), nullptr);
}

// In a narrow side panel the two key buttons wrap under each other instead of cutting their texts.
TEST_F(BuilderPanelTest, TheKeyButtonsWrapInsteadOfCuttingTheirTexts) {
  ASSERT_NO_FATAL_FAILURE(show());
  for (int width : {1200, 240}) {
    SCOPED_TRACE(width);
    window.resize(width, 1400);
    view->resize(width, 1400);
    // Layouts settle through posted events. Without running the event loop here, the geometry read
    // below could still belong to the previous width.
    QTest::qWait(20);
    for (QPushButton* button : {panel->saveKeyButton(), panel->clearKeyButton()})
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    const QRect save = panel->saveKeyButton()->geometry();
    // The buttons share a row when the clear button starts above the save button's bottom edge.
    // With a save button at y 0 and 30 high, bottom() is 29: a clear button at y 0 counts as
    // beside it, one at y 36 as wrapped.
    const bool sideBySide = panel->clearKeyButton()->y() < save.bottom();
    EXPECT_EQ(sideBySide, width == 1200);
  }
}

TEST_F(BuilderPanelTest, FieldsStartFromTheirDefaultsAndTheNodeAndKeepTextsAcrossBuilds) {
  // Plugin data has to be set before the view is built, as the fields take their first texts from
  // it. The blanks around the key show that the copy enters the field unchanged; trimming happens
  // when the key is saved.
  store.pluginData = Json{{"openAiApiKey", " sk-copy "}, {"aiPluginBuildInstructions", "Override text"}};
  // `nameId` moves only the name field to another controller id; the other fields keep their
  // `pluginBuilder.` ids.
  ASSERT_NO_FATAL_FAILURE(show(Json{{"type", "pluginBuilder"}, {"title", "My Builder"}, {"defaultPlacement", "footer"},
                                    {"nameId", "b.name"}}));
  EXPECT_EQ(panel->title()->text(), "My Builder");
  EXPECT_EQ(field("b.name"), "Generated Plugin");
  EXPECT_EQ(field("pluginBuilder.placement"), "footer");
  EXPECT_EQ(field("pluginBuilder.openAiApiKey"), " sk-copy ");
  EXPECT_EQ(field("pluginBuilder.aiBuildInstructions"), "Override text");
  EXPECT_EQ(field("pluginBuilder.prompt"), "");
  EXPECT_EQ(panel->instructionsSummary()->fullText(), "Current AI pre-request text: Override text");
  // With an override, the user file is not read.
  EXPECT_EQ(authoring->userInstructionReads, 0);

  QTest::keyClicks(panel->nameField(), " X");
  QTest::keyClicks(panel->descriptionField(), "Show a card");
  // A rebuild must not put the defaults back over typed text, so "Generated Plugin" followed by "
  // X" has to survive it. `panel` is used again without a new lookup, which also requires the
  // rebuild to keep the same widget.
  view->rebuildNow();
  EXPECT_EQ(field("b.name"), "Generated Plugin X");
  EXPECT_EQ(panel->nameField()->text(), "Generated Plugin X");
  EXPECT_EQ(field("pluginBuilder.prompt"), "Show a card");
}

TEST_F(BuilderPanelTest, TwoPanelsWithTheSameIdsShareTheirFields) {
  // The nodes differ in `id`, but the field ids aren't derived from it. Both placement fields use
  // the same controller, so an X typed after the default "rightPanel" in one shows up in the
  // other.
  ASSERT_NO_FATAL_FAILURE(show(Json{{"type", "column"},
                                    {"children", Json::array({Json{{"type", "pluginBuilder"}, {"id", "one"}},
                                                              Json{{"type", "pluginBuilder"}, {"id", "two"}}})}}));
  const auto panels = view->findChildren<PluginBuilderPanel*>();
  ASSERT_EQ(panels.size(), 2);
  QTest::keyClicks(panels[0]->placementField(), "X");
  view->rebuildNow();
  EXPECT_EQ(panels[1]->placementField()->text(), "rightPanelX");
}

TEST_F(BuilderPanelTest, TheKeyFieldNeverReachesTheUiStateOfCommands) {
  ASSERT_NO_FATAL_FAILURE(show());
  // The key is typed first so that its absence from the snapshot can't come from an empty field.
  // The name check then shows that the snapshot does carry this panel's other fields.
  QTest::keyClicks(panel->apiKeyField(), "sk-typed");
  const Json state = buildUiStateSnapshot(view->state(), std::nullopt);
  EXPECT_FALSE(state.contains("pluginBuilder.openAiApiKey"));
  EXPECT_TRUE(state.contains("pluginBuilder.name"));
}

TEST(BuildInstructionsSummary, CollapsesWhiteSpaceAndCutsAt120Characters) {
  QString twoHundredWords;
  // Simplified, this is 200 five-letter words with single spaces, 1199 characters. The first 120
  // are exactly twenty times a word and its space, so the expected summary ends in "word9 ..."
  // with the space kept: the text isn't trimmed again after the cut.
  for (int i = 0; i < 200; ++i) twoHundredWords += QStringLiteral("word%1 \n ").arg(i % 10);
  struct Case {
    QString text;
    QString summary;
  };
  // Blank text counts as empty. The limit is inclusive: 120 characters stay whole, while 121
  // become the first 120 plus three dots, 123 in all.
  const Case cases[] = {
      {"", "default instructions"},
      {"  \n\t ", "default instructions"},
      {"  Build\n\n a   plugin.\t", "Build a plugin."},
      {QString(120, 'a'), QString(120, 'a')},
      {QString(121, 'a'), QString(120, 'a') + "..."},
      {twoHundredWords, twoHundredWords.simplified().left(120) + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(summarizeBuildInstructions(c.text), c.summary) << c.text.toStdString();
}

TEST_F(BuilderPanelTest, AStoredKeyFillsAnEmptyKeyFieldOnceButNeverATypedOne) {
  authoring->storedKey = "sk-stored";
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_TRUE(waitUntil([&] { return panel->apiKeyField()->text() == "sk-stored"; }));

  // A second view whose user typed before the read ended keeps the typed key.
  delete view;
  view = nullptr;
  notices.clear();
  WorkspaceStore other;
  view = new StudioView(&other, &host, StudioViewRole::main, &window);
  // The controller can be filled before the view has a root, which puts the typed key in place
  // before any panel could start reading the stored one.
  view->state().ensureInputController("pluginBuilder.openAiApiKey")->setText("sk-typed");
  view->setRoot(Json{{"type", "pluginBuilder"}});
  view->rebuildNow();
  // The expected result is that nothing changes, so there is no condition to wait for; a fixed
  // pause gives the read time to end, and the next rebuild another chance to overwrite the field.
  QTest::qWait(50);
  view->rebuildNow();
  EXPECT_EQ(view->state().ensureInputController("pluginBuilder.openAiApiKey")->text(), "sk-typed");
  // The view was given a pointer to the local store, so it has to go before `other` is destroyed
  // at the end of the test.
  delete view;
  view = nullptr;
}

TEST_F(BuilderPanelTest, TheInstructionsLoaderCreatesTheUserFileOnceOrLoadsIt) {
  ASSERT_NO_FATAL_FAILURE(show());
  // No user file exists at first, so the loader writes the default instructions as the user's
  // text. This happens asynchronously, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return authoring->userInstructions.has_value(); }));
  EXPECT_EQ(*authoring->userInstructions, authoring->defaultInstructions);
  view->rebuildNow();
  view->rebuildNow();
  EXPECT_EQ(authoring->userInstructionReads, 1);  // once per field and view

  // A later view finds the user's text and shows it.
  delete view;
  view = nullptr;
  authoring->userInstructions = QStringLiteral("My own instructions");
  // The new view comes with an empty store, so no override hides the user's text, and with its own
  // state, so the earlier view's finished load doesn't count for it.
  WorkspaceStore other;
  view = new StudioView(&other, &host, StudioViewRole::main, &window);
  view->setRoot(Json{{"type", "pluginBuilder"}});
  view->rebuildNow();
  auto* shown = view->findChild<PluginBuilderPanel*>();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    return shown->instructionsSummary()->fullText() == "Current AI pre-request text: My own instructions";
  }));
  delete view;
  view = nullptr;
}

TEST_F(BuilderPanelTest, SaveKeyStoresTheTrimmedKeyOrSaysWhyNot) {
  ASSERT_NO_FATAL_FAILURE(show());
  panel->saveKeyButton()->click();
  ASSERT_TRUE(noticed("Paste an OpenAI API key first."));
  EXPECT_EQ(authoring->keyWrites, 0);

  QTest::keyClicks(panel->apiKeyField(), "  sk-new  ");
  panel->saveKeyButton()->click();
  ASSERT_TRUE(noticed("OpenAI API key saved securely on this device."));
  EXPECT_EQ(authoring->storedKey, "sk-new");
  EXPECT_EQ(store.pluginData["openAiApiKey"], "sk-new");

  // When secure storage refuses the key, the copy in the plugin data must remain, since it is what
  // keeps the key usable for the session.
  authoring->keyStoreFails = true;
  authoring->storeError = "no keyring";
  panel->saveKeyButton()->click();
  ASSERT_TRUE(noticed("Secure storage is unavailable; key kept for this session only. Error: no keyring"));
  EXPECT_EQ(store.pluginData["openAiApiKey"], "sk-new");
}

TEST_F(BuilderPanelTest, ClearSavedKeyEmptiesTheFieldAndTheCopy) {
  authoring->storedKey = "sk-old";
  store.pluginData = Json{{"openAiApiKey", "sk-old"}};
  ASSERT_NO_FATAL_FAILURE(show());
  panel->clearKeyButton()->click();
  ASSERT_TRUE(noticed("Saved OpenAI API key cleared."));
  EXPECT_FALSE(authoring->storedKey.has_value());
  // is_null() accepts an entry set to null as well as a removed one, because operator[] on a
  // non-const Json inserts null for an absent key.
  EXPECT_TRUE(store.pluginData["openAiApiKey"].is_null());
  // The rebuild gives the loaders a chance to fill the field again; with the stored key and the
  // copy both gone it has to stay empty.
  view->rebuildNow();
  EXPECT_EQ(panel->apiKeyField()->text(), "");

  authoring->keyStoreFails = true;
  panel->clearKeyButton()->click();
  ASSERT_TRUE(noticed("Could not access secure storage; visible key cleared."));
}

TEST_F(BuilderPanelTest, BuildButtonIsDisabledOnlyWhileARequestIsBeingSent) {
  ASSERT_NO_FATAL_FAILURE(show());
  // Key and description are still empty here, so missing input alone doesn't disable the button.
  EXPECT_TRUE(panel->buildButton()->isEnabled());
  store.loading = true;
  store.notify();
  view->rebuildNow();
  EXPECT_FALSE(panel->buildButton()->isEnabled());
  store.loading = false;
  store.notify();
  view->rebuildNow();
  EXPECT_TRUE(panel->buildButton()->isEnabled());
}

TEST_F(BuilderPanelTest, InstructionsDialogEditsTheFieldAndSavesOrResetsIt) {
  ASSERT_NO_FATAL_FAILURE(show());
  // The dialog edits the field's current text, so the loader has to finish before it opens for the
  // default instructions to be in the editor.
  ASSERT_TRUE(waitUntil([&] { return authoring->userInstructions.has_value(); }));
  panel->instructionsButton()->click();
  auto* dialog = waitForDialog<PreRequestTextDialog>(view);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "AI pre-request text");
  EXPECT_EQ(dialog->editor()->toPlainText(), authoring->defaultInstructions);
  EXPECT_GE(dialog->editor()->minimumWidth(), 760);
  bool noteShown = false;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    noteShown = noteShown || label->text() == kPreRequestSourceNote;
  EXPECT_TRUE(noteShown);

  // Edits reach the panel's field at once; Save keeps them as the override and in the user file.
  dialog->editor()->selectAll();
  QTest::keyClicks(dialog->editor(), "Edited text");
  EXPECT_EQ(field("pluginBuilder.aiBuildInstructions"), "Edited text");
  dialog->saveButton()->click();
  // Saving is asynchronous, and its notice is the signal that the override and the user file can
  // be checked.
  ASSERT_TRUE(noticed("AI pre-request text saved."));
  EXPECT_EQ(store.pluginData["aiPluginBuildInstructions"], "Edited text");
  EXPECT_EQ(authoring->userInstructions, "Edited text");
  EXPECT_TRUE(dialog->isVisible());

  // Reset puts the default back everywhere and drops the override.
  dialog->resetButton()->click();
  ASSERT_TRUE(noticed("AI pre-request text reset to ai_plugin_build_instructions.md."));
  EXPECT_TRUE(store.pluginData["aiPluginBuildInstructions"].is_null());
  EXPECT_EQ(authoring->userInstructions, authoring->defaultInstructions);
  EXPECT_EQ(dialog->editor()->toPlainText(), authoring->defaultInstructions);

  dialog->closeButton()->click();
  ASSERT_TRUE(waitUntil([&] {
    return panel->instructionsSummary()->fullText() ==
           "Current AI pre-request text: " + summarizeBuildInstructions(authoring->defaultInstructions);
  }));
}

TEST_F(BuilderPanelTest, AFailedInstructionsFileWriteLeavesThePluginDataAlone) {
  store.pluginData = Json{{"aiPluginBuildInstructions", "Kept"}};
  ASSERT_NO_FATAL_FAILURE(show());
  // Save and reset must change the plugin data only after the file write succeeds. With writes
  // failing, neither may replace "Kept" with the editor's text or with null, and neither may
  // announce success.
  authoring->instructionWritesFail = true;
  panel->instructionsButton()->click();
  auto* dialog = waitForDialog<PreRequestTextDialog>(view);
  ASSERT_NE(dialog, nullptr);
  dialog->saveButton()->click();
  dialog->resetButton()->click();
  QTest::qWait(100);
  EXPECT_EQ(store.pluginData["aiPluginBuildInstructions"], "Kept");
  EXPECT_TRUE(notices.isEmpty());
  dialog->closeButton()->click();
}

}  // namespace
