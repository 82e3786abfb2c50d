/*
 * Edits and submits the fields of a plugin build, with the text itself held in the view's input
 * controllers and the widgets acting as their display. refresh() turns the node into field ids,
 * creates the fields, starts the loaders and copies the controllers into the widgets; typing
 * travels back through the edit signals. Buttons start detached coroutines that take the view
 * pointer, the authoring and a field id, and do not touch the panel, which may be gone before they
 * finish. Since the view can also go away at a suspension, they test it again after awaiting.
 * Loaded text becomes visible through a scheduled rebuild, which ends in refresh() again.
 */
#include "ai/plugin_builder_panel.h"

#include "ai/ai_console_card.h"
#include "ai/plugin_build_flow.h"
#include "ai/plugin_build_services.h"
#include "ai/plugin_builder_card.h"
#include "ai/plugin_builder_text.h"
#include "ai/pre_request_text_dialog.h"
#include "core/tasks.h"
#include "renderer/line_edits.h"
#include "renderer/node_builder.h"
#include "renderer/icon_set.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/plugin_list_node.h"
#include "renderer/studio_view_state.h"
#include "renderer/ui_state_snapshot.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace korvane {
namespace {

QLabel* fieldLabel(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  return label;
}

QLineEdit* lineField(const char* name, QWidget* parent) {
  auto* edit = newLineEdit({}, parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

// A plugin data entry in its text form; empty when absent or null.
QString dataText(StudioViewState* view, const char* key) {
  // A missing store reads like a missing entry, so callers need no check of their own before
  // asking for text.
  if (!view || !view->store()) return {};
  const Json* value = find(view->store()->pluginData, key);
  return value && !value->is_null() ? QString::fromStdString(textForm(*value)) : QString();
}

// Fills the key field from the secure store. The parameters are taken by value because they live
// in the coroutine's frame; the authoring therefore stays alive while the read is pending, even if
// the panel is destroyed.
QCoro::Task<> loadStoredKey(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring, std::string fieldId) {
  try {
    const std::optional<QString> key = co_await authoring->readStoredOpenAiKey();
    if (!view || !view->mounted() || !key || key->isEmpty()) co_return;
    TextController* field = view->ensureInputController(fieldId);
    // The user may have typed or pasted a key during the read, or the plugin data copy may have
    // filled the field; either one wins over the stored key.
    if (!field->text().trimmed().isEmpty()) co_return;
    field->setText(*key);
    view->scheduleRebuild();
  } catch (...) {
  }
}

// Brings the field and the user's stored instructions together, in one of two directions: without
// stored text, the field's text is written out as the user's; otherwise the stored text replaces
// the field's, even if that is not blank.
QCoro::Task<> loadUserInstructions(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                   std::string fieldId) {
  try {
    const std::optional<QString> user = co_await authoring->readUserBuildInstructions();
    if (!view || !view->mounted() || !view->store()) co_return;
    TextController* field = view->ensureInputController(fieldId);
    if (!user || user->trimmed().isEmpty()) {
      co_await authoring->writeUserBuildInstructions(view, field->text());
      // The view is tested once more because the write above was another suspension, and the save
      // needs its store.
      if (!view || !view->store()) co_return;
      co_await saveNow(*view->store());
      co_return;
    }
    // Equal text is left alone, which spares a rebuild that would show nothing new.
    if (*user != field->text()) {
      field->setText(*user);
      view->scheduleRebuild();
    }
  } catch (...) {
  }
}

}  // namespace

// Overlays the node's values on the struct's defaults. Absent and null keys keep the default,
// while an empty string replaces it. For the node of coreAiPluginBuilderNode() the five ids stay
// at their defaults, the placement becomes "pluginList" and the title "Plugin Builder".
PluginBuilderSetup pluginBuilderSetup(const Json& node) {
  PluginBuilderSetup setup;
  auto text = [&](const char* key, std::string& out) {
    if (const Json* value = find(node, key); value && !value->is_null()) out = textForm(*value);
  };
  text("promptId", setup.promptId);
  text("nameId", setup.nameId);
  text("placementId", setup.placementId);
  text("apiKeyId", setup.apiKeyId);
  text("buildInstructionsId", setup.instructionsId);
  text("defaultPlacement", setup.defaultPlacement);
  text("title", setup.title);
  if (auto padding = numberOf(node, "padding")) setup.padding = static_cast<int>(*padding);
  return setup;
}

// Splitting and rejoining also drops white space at both ends, so text of nothing but blanks and
// line breaks counts as empty.
QString summarizeBuildInstructions(const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  const QString joined = text.split(space, Qt::SkipEmptyParts).join(QLatin1Char(' '));
  if (joined.isEmpty()) return QString::fromUtf8(kDefaultInstructionsSummary);
  // The limit applies before the dots are added: 120 characters stay whole, while 121 become 120
  // plus "...", 123 in all.
  if (joined.size() > kInstructionsSummaryLength) return joined.left(kInstructionsSummaryLength) + QStringLiteral("...");
  return joined;
}

// Builds the widgets and their connections but leaves the fields blank; refresh() has to run
// before the panel shows a node. The handlers read setup_ when they fire, so a later node with
// other ids needs no reconnecting.
PluginBuilderPanel::PluginBuilderPanel(StudioViewState& view, std::shared_ptr<PluginAuthoring> authoring, QWidget* parent)
    : QFrame(parent), view_(&view), authoring_(std::move(authoring)) {
  setObjectName(QStringLiteral("pluginBuilderPanel"));
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Raised);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(8);

  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("pluginBuilderTitle"));
  QFont heading = title_->font();
  heading.setBold(true);
  heading.setPointSizeF(heading.pointSizeF() * 1.3);
  title_->setFont(heading);
  column->addWidget(title_);

  column->addWidget(fieldLabel(kNameFieldLabel, this));
  name_ = lineField("pluginBuilderName", this);
  column->addWidget(name_);
  column->addWidget(fieldLabel(kPlacementFieldLabel, this));
  placement_ = lineField("pluginBuilderPlacement", this);
  column->addWidget(placement_);
  column->addWidget(fieldLabel(kApiKeyFieldLabel, this));
  apiKey_ = lineField("pluginBuilderApiKey", this);
  apiKey_->setEchoMode(QLineEdit::Password);
  column->addWidget(apiKey_);
  apiKeyHint_ = new QLabel(QString::fromUtf8(kApiKeyFieldHint), this);
  apiKeyHint_->setObjectName(QStringLiteral("pluginBuilderApiKeyHint"));
  apiKeyHint_->setWordWrap(true);
  column->addWidget(apiKeyHint_);

  // The two key buttons share a row while it is wide enough and wrap under each other otherwise.
  auto* keyRowBox = new QWidget(this);
  keyRowBox->setObjectName(QStringLiteral("pluginBuilderKeyRow"));
  auto* keyRow = new WrapRowLayout(keyRowBox);
  keyRow->setGap(8);
  saveKey_ = new QPushButton(QString::fromUtf8(kSaveKeyText), keyRowBox);
  saveKey_->setObjectName(QStringLiteral("pluginBuilderSaveKey"));
  clearKey_ = new QPushButton(QString::fromUtf8(kClearKeyText), keyRowBox);
  clearKey_->setObjectName(QStringLiteral("pluginBuilderClearKey"));
  const QColor ink = palette().color(QPalette::ButtonText);
  saveKey_->setIcon(setIcon(QString::fromUtf8(kIconKey), ink));
  clearKey_->setIcon(setIcon(QString::fromUtf8(kIconTrash), ink));
  keyRow->setControls({saveKey_, clearKey_});
  column->addWidget(keyRowBox);

  column->addWidget(fieldLabel(kDescriptionFieldLabel, this));
  description_ = new QPlainTextEdit(this);
  description_->setObjectName(QStringLiteral("pluginBuilderDescription"));
  description_->setPlaceholderText(QString::fromUtf8(kDescriptionFieldHint));
  const int line = description_->fontMetrics().lineSpacing();
  // Four to eight text lines plus 12 pixels: with a line spacing of 16 the height stays between 76
  // and 140. Longer text scrolls inside the field.
  description_->setMinimumHeight(line * 4 + 12);
  description_->setMaximumHeight(line * 8 + 12);
  column->addWidget(description_);

  instructions_ = new QPushButton(QString::fromUtf8(kShowInstructionsText), this);
  instructions_->setIcon(setIcon(QString::fromUtf8(kIconDescription), ink));
  instructions_->setObjectName(QStringLiteral("pluginBuilderInstructions"));
  column->addWidget(instructions_);
  summary_ = new LineLimitedLabel(QString(), 2, this);
  summary_->setObjectName(QStringLiteral("pluginBuilderInstructionsSummary"));
  column->addWidget(summary_);

  build_ = new QPushButton(QString::fromUtf8(kBuildAndLoadText), this);
  build_->setIcon(setIcon(QString::fromUtf8(kIconMagicWand), ink));
  build_->setObjectName(QStringLiteral("pluginBuilderBuild"));
  column->addWidget(build_);
  console_ = new AiConsoleCard(view, this);
  column->addWidget(console_);

  // User edits go to the view's fields at once.
  auto follow = [this](QLineEdit* edit, std::string PluginBuilderSetup::*id) {
    // textEdited fires for user input and not for setText(), so showFields() can fill the field
    // without the text coming back here. The id is passed as a member pointer and looked up at
    // each edit, which follows a changed setup_.
    connect(edit, &QLineEdit::textEdited, this, [this, edit, id](const QString& text) {
      if (view_) view_->ensureInputController(setup_.*id)->syncFromControl(text, edit->cursorPosition());
    });
  };
  follow(name_, &PluginBuilderSetup::nameId);
  follow(placement_, &PluginBuilderSetup::placementId);
  follow(apiKey_, &PluginBuilderSetup::apiKeyId);
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    // Unlike textEdited, textChanged also fires for setPlainText(), so applying_ marks the changes
    // that showFields() makes itself.
    if (applying_ || !view_) return;
    view_->ensureInputController(setup_.promptId)
        ->syncFromControl(description_->toPlainText(), description_->textCursor().position());
  });

  connect(saveKey_, &QPushButton::clicked, this, [this] {
    // The id is handed over as a string of the task's own, so neither the panel's end nor a new
    // node alters which field is saved.
    startDetached(saveApiKey(view_, authoring_, setup_.apiKeyId), QStringLiteral("save OpenAI key"));
  });
  connect(clearKey_, &QPushButton::clicked, this, [this] {
    startDetached(clearSavedApiKey(view_, authoring_, setup_.apiKeyId), QStringLiteral("clear OpenAI key"));
  });
  connect(instructions_, &QPushButton::clicked, this, [this] {
    startDetached(showBuildInstructionsDialog(view_, authoring_, setup_.instructionsId, defaultInstructions_),
                  QStringLiteral("AI pre-request text dialog"));
  });
  connect(build_, &QPushButton::clicked, this, [this] {
    if (!view_) return;
    // Collected from the controllers at the click, not from the widgets; the instructions have no
    // edit widget in this panel, just the short preview, which may be cut. The defaults travel
    // along beside the current instructions.
    PluginBuildFields fields;
    fields.prompt = view_->ensureInputController(setup_.promptId)->text();
    fields.name = view_->ensureInputController(setup_.nameId)->text();
    fields.placement = view_->ensureInputController(setup_.placementId)->text();
    fields.key = view_->ensureInputController(setup_.apiKeyId)->text();
    fields.instructions = view_->ensureInputController(setup_.instructionsId)->text();
    fields.defaultInstructions = defaultInstructions_;
    startDetached(buildAndLoadPlugin(view_, authoring_, std::move(fields)), QStringLiteral("AI plugin build"));
  });
}

// The order matters: the ids come first because each later step uses them, and the default
// instructions come before ensureFields(), which seeds a field with them. The loaders follow once
// the fields have their starting text, since the instructions loader may store that text as the
// user's. Showing comes last, to pick up what the steps before it set.
void PluginBuilderPanel::refresh(const Json& node) {
  setup_ = pluginBuilderSetup(node);
  defaultInstructions_ = authoring_->defaultBuildInstructions();
  const int pad = setup_.padding;
  layout()->setContentsMargins(pad, pad, pad, pad);
  ensureFields();
  loadApiKeyField();
  loadInstructionsField();
  showFields();
}

// The second arguments are starting texts for fields that do not exist yet; text already in a
// field is kept across rebuilds.
void PluginBuilderPanel::ensureFields() {
  if (!view_) return;
  view_->ensureInputController(setup_.promptId);
  view_->ensureInputController(setup_.nameId, QString::fromUtf8(kDefaultGeneratedPluginName));
  // An empty placement can only come from the node, as the struct's default is "rightPanel"; it
  // falls back to kDefaultPlacement.
  view_->ensureInputController(setup_.placementId, QString::fromStdString(setup_.defaultPlacement.empty()
                                                                               ? std::string(kDefaultPlacement)
                                                                               : setup_.defaultPlacement));
  view_->ensureInputController(setup_.apiKeyId, dataText(view_, kOpenAiKeyCopyEntry));
  // The key never reaches plugins through the UI state of their commands.
  markSecretInput(setup_.apiKeyId);
  const QString override = dataText(view_, kBuildInstructionsOverrideEntry);
  // An override of nothing but white space counts as none, the same test that
  // loadInstructionsField() makes.
  view_->ensureInputController(setup_.instructionsId, override.trimmed().isEmpty() ? defaultInstructions_ : override);
}

void PluginBuilderPanel::loadApiKeyField() {
  if (!view_ || view_->apiKeyFieldsLoaded.count(setup_.apiKeyId)) return;
  // Remembered in the view and not in the panel, so a recreated panel or a second one with the
  // same id does not load again. It is noted before the task starts, because a finished load
  // schedules a rebuild that leads back here. A load that fails is not repeated either.
  view_->apiKeyFieldsLoaded.insert(setup_.apiKeyId);
  startDetached(loadStoredKey(view_, authoring_, setup_.apiKeyId), QStringLiteral("OpenAI key loader"));
}

void PluginBuilderPanel::loadInstructionsField() {
  // A non-blank override in the plugin data already seeds the field, and loading would replace it
  // with the user's stored text. This return leaves the id unmarked, so the load can still happen
  // once the override is gone.
  if (!view_ || !dataText(view_, kBuildInstructionsOverrideEntry).trimmed().isEmpty()) return;
  if (view_->instructionFieldsLoaded.count(setup_.instructionsId)) return;
  view_->instructionFieldsLoaded.insert(setup_.instructionsId);
  startDetached(loadUserInstructions(view_, authoring_, setup_.instructionsId), QStringLiteral("AI instructions loader"));
}

void PluginBuilderPanel::showFields() {
  if (!view_) return;
  title_->setText(QString::fromStdString(setup_.title));
  auto show = [this](QLineEdit* edit, const std::string& id) {
    const QString text = view_->ensureInputController(id)->text();
    // Written only on a difference, because setText() moves the cursor to the end and clears the
    // undo history, which would disturb typing whenever the view rebuilds.
    if (edit->text() != text) edit->setText(text);
  };
  show(name_, setup_.nameId);
  show(placement_, setup_.placementId);
  show(apiKey_, setup_.apiKeyId);
  const QString prompt = view_->ensureInputController(setup_.promptId)->text();
  if (description_->toPlainText() != prompt) {
    // Keeps the textChanged handler from sending this text back to the controller it came from,
    // along with a reset cursor position.
    applying_ = true;
    description_->setPlainText(prompt);
    applying_ = false;
  }
  summary_->setFullText(QString::fromUtf8(kInstructionsSummaryLead) +
                    summarizeBuildInstructions(view_->ensureInputController(setup_.instructionsId)->text()));
  build_->setEnabled(view_->store() && !view_->store()->loading);
  console_->refresh();
}

// Stores the trimmed key in the secure store and as a copy in the plugin data, then reports how
// the first part went. A blank field ends with a notice and leaves an earlier key in place.
QCoro::Task<> saveApiKey(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring, std::string fieldId) {
  if (!view || !view->store()) co_return;
  const QString key = view->ensureInputController(fieldId)->text().trimmed();
  if (key.isEmpty()) {
    showAiNotice(view, QString::fromUtf8(kPasteKeyFirst));
    co_return;
  }
  const bool stored = co_await authoring->storeOpenAiKey(key);
  if (!view || !view->store()) co_return;
  QPointer<WorkspaceStore> store(view->store());
  // Set whether or not the secure store took the key, because resolveOpenAiKey() falls back on
  // this copy.
  store->setPluginDataEntry(kOpenAiKeyCopyEntry, key.toStdString());
  co_await saveNow(*store);
  if (stored) {
    showAiNotice(view, QString::fromUtf8(kKeySavedNotice));
    co_return;
  }
  QString notice = QString::fromUtf8(kKeySessionOnlyNotice);
  // Asked for only after a failed store; the notice gains a reason when there is one and is
  // complete without it.
  const QString error = authoring->lastSecureStorageError();
  if (!error.isEmpty()) notice += QString::fromUtf8(kSecureStorageErrorLead) + error;
  showAiNotice(view, notice);
}

// Removes the key from the secure store, the field and the plugin data copy. The last two are
// cleared even when the store refuses, so the result of the deletion decides nothing but the
// notice.
QCoro::Task<> clearSavedApiKey(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                               std::string fieldId) {
  if (!view) co_return;
  const bool deleted = co_await authoring->deleteStoredOpenAiKey();
  if (!view || !view->store()) co_return;
  view->ensureInputController(fieldId)->clear();
  QPointer<WorkspaceStore> store(view->store());
  // dataText() reads null as empty. If the old copy stayed, ensureFields() would put it into the
  // next key field it creates.
  store->setPluginDataEntry(kOpenAiKeyCopyEntry, nullptr);
  co_await saveNow(*store);
  showAiNotice(view, QString::fromUtf8(deleted ? kKeyClearedNotice : kKeyClearFailedNotice));
}

// The first refresh() is done here because the constructor leaves the fields blank. The panel has
// no parent yet, so the caller must place it in a widget tree.
PluginBuilderPanel* buildAiPluginBuilderPanel(StudioViewState& view, const Json& node) {
  auto* panel = new PluginBuilderPanel(view, pluginAuthoring());
  panel->refresh(node);
  return panel;
}

namespace {

// Draws a `pluginBuilder` node: the panel, refreshed on every build of the view.
class PluginBuilderNodeBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    return buildAiPluginBuilderPanel(c.view, d.node);
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    // The cast relies on the control having come from create() of this same builder, which returns
    // nothing but a PluginBuilderPanel.
    static_cast<PluginBuilderPanel*>(control)->refresh(d.node);
  }
  // Field texts, the loading flag and loaded keys change in the view while the node stays the
  // same, so comparing nodes would miss them.
  bool alwaysUpdate() const override { return true; }
};

// Ignores the node's content: the card opens its panel with the fixed node of
// coreAiPluginBuilderNode() and takes everything else from the view. That is also why it must
// update on each build.
class PluginBuilderCardBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext& c) const override { return buildPluginBuilderCard(c.view); }
  void update(QWidget* control, const NodeDescription&, BuildContext&) const override {
    static_cast<PluginBuilderCard*>(control)->refresh();
  }
  bool alwaysUpdate() const override { return true; }
};

}  // namespace

// One instance of each builder serves all controls of its kind. This works because the builders
// have no fields; the state sits in the widgets and the view.
void registerPluginBuilderNodeBuilders() {
  registerNodeBuilder("pluginBuilder", std::make_shared<PluginBuilderNodeBuilder>());
  registerNodeBuilder(kPluginBuilderSectionKind, std::make_shared<PluginBuilderCardBuilder>());
}

}  // namespace korvane
