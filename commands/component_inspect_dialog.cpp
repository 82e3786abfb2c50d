/*
 * Builds the inspect panel and the one-item menu that leads to it. A triggered menu item starts
 * showInspectDialog, which takes one snapshot of the node's values, records the reading and waits
 * until the dialog closes. The dialog derives its snippets, prompt and copy text from that
 * snapshot and lays them out once; copying then works from these stored texts, apart from the raw
 * node, whose editor is read on the click. Edits run as detached coroutines that hold guarded
 * pointers, because the dialog deletes itself on close and the view can also go away while an edit
 * is waiting.
 */
#include "commands/component_inspect_dialog.h"

#include "commands/component_inspect_edits.h"
#include "commands/dialog_widgets.h"
#include "commands/studio_action_wiring.h"
#include "core/tasks.h"
#include "renderer/line_edits.h"
#include "renderer/node_values.h"
#include "renderer/reconciler.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"

#include <QAction>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace korvane {
namespace {

// Stored as the menu action's data, apart from the visible text, so the item can be told by a
// value that doesn't change with its wording.
constexpr const char* kInspectMenuValue = "inspect";
constexpr int kInspectMenuItemHeight = 48;
constexpr int kRawEditorMinLines = 8;
constexpr int kRawEditorMaxLines = 16;
// What a window frame and title bar may add around the dialog.
constexpr int kFrameAllowanceX = 32;
// Taken off the screen's free area before the dialog is sized, since a widget's size doesn't count
// the frame the window system draws around it.
constexpr int kFrameAllowanceY = 64;

// The dash is for display alone: values_ keeps the empty string, so snippets and copied texts are
// built without it.
QString shownOrDash(const std::string& text) {
  return text.empty() ? QString(kInspectEmptyValue) : QString::fromStdString(text);
}

// Captions include node keys, hence plain text: Qt would otherwise guess the format and could
// render a key that looks like markup.
QLabel* boldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Plain text for the same reason: a node value such as "<b>Total</b>" has to appear with its tags,
// exactly as it is stored. Selection by mouse and keyboard lets a part be copied where the Copy
// button takes the whole text.
QLabel* selectableLabel(const QString& text, QWidget* parent, bool monospace) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setWordWrap(true);
  if (monospace) label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return label;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Has no behaviour of its own; the caller sets the object name and connects the click to the text
// it stands beside.
QToolButton* copyButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(kInspectCopyTooltip);
  button->setToolTip(kInspectCopyTooltip);
  button->setAutoRaise(true);
  return button;
}

QPushButton* actionButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // Enter in the edit fields runs the property edit; no button takes it over.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// A node field as the "Node Fields" table shows it.
std::string nodeFieldText(const Json& value) {
  // Objects and arrays are spread over indented lines, while a plain value goes through textForm.
  if (value.is_object() || value.is_array()) return prettyJson(value);
  return textForm(value);
}

// Parameters are taken by value because the coroutine outlives the call that starts it; references
// to the dialog's members would dangle once the dialog is closed.
QCoro::Task<> propertyEdit(QPointer<ComponentInspectDialog> dialog, QPointer<StudioViewState> view, Json resolved,
                           std::string property, std::string valueText, std::string targetId) {
  // resolved and targetId are copied here, not moved, since the refresh of the raw editor below
  // needs them again.
  co_await applyInspectedValue(view, resolved, std::move(property), std::move(valueText), targetId);
  // The dialog may have been closed and deleted during the wait, so the guarded pointer is tested
  // before anything on it is touched.
  if (!dialog) co_return;
  // Replaces whatever the raw editor holds, unsaved typing included. The dialog's values_ stay as
  // they were on opening, so a later raw save still compares with that first state and counts this
  // edit among its changes.
  if (view) dialog->rawEditor()->setPlainText(QString::fromStdString(prettyJson(reresolvedInspectNode(*view, resolved, targetId))));
  emit dialog->editFinished();
}

QCoro::Task<> rawSave(QPointer<ComponentInspectDialog> dialog, QPointer<StudioViewState> view, Json resolved,
                      std::string rawText, std::string targetId) {
  // Nothing is read after this call, so the arguments can be moved. The signal below follows on
  // every normal return, also when the text was rejected or held no changes.
  co_await saveInspectedRawNode(view, std::move(resolved), std::move(rawText), std::move(targetId));
  if (dialog) emit dialog->editFinished();
}

}  // namespace

// Takes the view as a guarded pointer, so copying still works after the view is gone; only the
// notice is dropped then.
void copyInspectText(const QPointer<StudioViewState>& view, const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
  if (view && view->mounted()) view->showNotice(kCopiedInspectInfo);
}

// The initializers build on one another: snippets_ reads values_, prompt_ reads both, and copyAll_
// does too. They run in the order the members are declared in the class, so that order must stay.
// The parameter values is moved from at the start, which is why the later ones read the member
// instead.
ComponentInspectDialog::ComponentInspectDialog(QPointer<StudioViewState> view, InspectValues values, QWidget* parent)
    : QDialog(parent), view_(std::move(view)), values_(std::move(values)), snippets_(inspectSnippetsOf(values_)),
      prompt_(inspectPromptText(values_, snippets_)), copyAll_(inspectCopyAllText(values_, snippets_)) {
  setObjectName(kComponentInspectDialogName);
  setWindowTitle(kComponentInspectTitle);
  // Window modality needs a parent window to block; without a parent the dialog blocks the whole
  // application instead.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // Closing destroys the dialog, so code that waits across a close has to hold it through a
  // QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(860, 760);
  // Within the screen, room left for the window frame, so the actions at the bottom stay in reach.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    // With 1024x768 available the room is 992x704, and the wanted 860x760 becomes 860x704. On a
    // tiny screen the room is raised to at least 320x240, so the result never shrinks to an
    // unusable or negative size.
    const QSize room = screen->availableGeometry().size() - QSize(kFrameAllowanceX, kFrameAllowanceY);
    resize(size().boundedTo(room.expandedTo(QSize(320, 240))));
  }

  auto* layout = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("inspectScroll");
  scroll->setWidgetResizable(true);
  // Wrapped texts keep to the width; one without break opportunities (a long token) is scrolled to.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Creates property_, value_ and raw_, which the edit slots read without a null check, so it has
  // to run within the constructor. The scroll area takes ownership of the returned widget.
  scroll->setWidget(buildContent());
  layout->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // Kept outside the scroll area, so these buttons stay visible wherever the content is scrolled
  // to.
  QPushButton* copyAll = actionButton("Copy All", "copyAllButton", this);
  QPushButton* update = actionButton("Update", "updateButton", this);
  QPushButton* close = actionButton("Close", "closeButton", this);
  actions->addWidget(copyAll);
  actions->addWidget(update);
  actions->addWidget(close);
  layout->addLayout(actions);
  connect(copyAll, &QPushButton::clicked, this, [this] { copyInspectText(view_, copyAll_); });
  // The same slot serves the Enter key in both edit fields, so all three ways start the same edit.
  connect(update, &QPushButton::clicked, this, &ComponentInspectDialog::runPropertyEdit);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns a widget without a parent; the caller must hand it to an owner. The order of the
// addWidget calls is the order on screen.
QWidget* ComponentInspectDialog::buildContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);

  // The identity rows.
  auto* rows = new QGridLayout;
  // The captions also become part of the value labels' object names, so rewording one changes the
  // name its label is found by.
  const std::pair<const char*, std::string> shown[] = {
      {"Type", textFormOf(values_.resolved, "type")}, {"ID", textFormOf(values_.resolved, "id")},
      {"Target", values_.targetId},                     {"Bind", values_.bind},
      {"Selector", values_.selector},                   {"Value", values_.currentValue},
      {"Bus var", values_.busName}};
  int row = 0;
  for (const auto& [caption, text] : shown) {
    rows->addWidget(boldLabel(caption, content), row, 0, Qt::AlignTop);
    QLabel* value = selectableLabel(shownOrDash(text), content, false);
    value->setObjectName(QString(kInspectRowPrefix) + caption);
    // The row number moves on only here, after caption and value have both been placed in the same
    // row.
    rows->addWidget(value, row++, 1);
  }
  rows->setColumnStretch(1, 1);
  column->addLayout(rows);

  // The node's own fields, in its order; children and actions are too long to be of use here.
  column->addWidget(boldLabel("Node Fields", content));
  auto* fields = new QFrame(content);
  fields->setObjectName("nodeFields");
  fields->setFrameShape(QFrame::StyledPanel);
  auto* fieldRows = new QVBoxLayout(fields);
  bool first = true;
  for (auto it = values_.resolved.begin(); it != values_.resolved.end(); ++it) {
    if (it.key() == "children" || it.key() == "action" || it.key() == "payload") continue;
    // The divider goes before a field, not after it, and first is cleared only for a field that is
    // shown. With the keys children, id and type, children is skipped, id comes without a line and
    // type gets one above it.
    if (!first) fieldRows->addWidget(divider(fields));
    first = false;
    auto* line = new QHBoxLayout;
    QLabel* key = boldLabel(QString::fromStdString(it.key()), fields);
    key->setMinimumWidth(140);
    line->addWidget(key, 0, Qt::AlignTop);
    QLabel* value = selectableLabel(shownOrDash(nodeFieldText(it.value())), fields, true);
    value->setObjectName(QString(kNodeFieldPrefix) + QString::fromStdString(it.key()));
    line->addWidget(value, 1);
    fieldRows->addLayout(line);
  }
  column->addWidget(fields);

  column->addWidget(codeBlock("AI Builder Prompt", prompt_));

  // The property edit.
  auto* edit = new QHBoxLayout;
  // Starts with the property and value of the opening snapshot; from then on the edit reads what
  // the fields contain at that moment.
  property_ = newLineEdit(QString::fromStdString(values_.property), content);
  property_->setObjectName("inspectPropertyField");
  property_->setPlaceholderText("Property");
  value_ = newLineEdit(QString::fromStdString(values_.valueText), content);
  value_->setObjectName("inspectValueField");
  value_->setPlaceholderText("New value");
  edit->addWidget(new QLabel("Property", content));
  edit->addWidget(property_, 1);
  edit->addWidget(new QLabel("New value", content));
  edit->addWidget(value_, 2);
  column->addLayout(edit);
  connect(property_, &QLineEdit::returnPressed, this, &ComponentInspectDialog::runPropertyEdit);
  connect(value_, &QLineEdit::returnPressed, this, &ComponentInspectDialog::runPropertyEdit);

  column->addWidget(codeBlock("Set Its Value", snippets_.setValue));
  column->addWidget(codeBlock("Set Property Exactly", snippets_.setProperty));
  column->addWidget(codeBlock("Capture Its Value", snippets_.captureValue));
  column->addWidget(codeBlock("Wait Until Value Matches", snippets_.waitOnValue));
  column->addWidget(codeBlock("Listen For Manual Update", snippets_.listen));
  column->addWidget(codeBlock("Click This Target", snippets_.click));

  // The raw node and its save.
  auto* rawHeader = new QHBoxLayout;
  rawHeader->addWidget(boldLabel("Raw Node", content));
  QToolButton* copyRaw = copyButton(content);
  copyRaw->setObjectName("copyRawNodeButton");
  rawHeader->addWidget(copyRaw);
  rawHeader->addStretch(1);
  QPushButton* saveRaw = actionButton("Save Raw Node", "saveRawNodeButton", content);
  rawHeader->addWidget(saveRaw);
  column->addLayout(rawHeader);
  raw_ = new QPlainTextEdit(QString::fromStdString(values_.rawText), content);
  raw_->setObjectName("rawNodeEditor");
  raw_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Heights follow the font, so the editor shows about 8 to 16 lines on any system. With a line
  // spacing of 16 and a frame width of 1, frame is 10 and the height runs from 138 to 266.
  const int line = raw_->fontMetrics().lineSpacing();
  const int frame = 2 * raw_->frameWidth() + 8;
  raw_->setMinimumHeight(kRawEditorMinLines * line + frame);
  raw_->setMaximumHeight(kRawEditorMaxLines * line + frame);
  column->addWidget(raw_);
  // Reads the editor on the click, so the user's own changes are copied, unlike the code blocks,
  // whose text is fixed.
  connect(copyRaw, &QToolButton::clicked, this, [this] { copyInspectText(view_, raw_->toPlainText().toStdString()); });
  connect(saveRaw, &QPushButton::clicked, this, &ComponentInspectDialog::runRawSave);

  column->addStretch(1);
  return content;
}

// The block is created without a parent and gets one when the caller adds it to a layout.
QWidget* ComponentInspectDialog::codeBlock(const QString& title, const std::string& text) {
  auto* block = new QWidget;
  block->setObjectName(kCodeBlockPrefix + title);
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 6, 0, 6);
  auto* header = new QHBoxLayout;
  header->addWidget(boldLabel(title, block));
  QToolButton* copy = copyButton(block);
  copy->setObjectName(kCodeBlockCopyName);
  header->addWidget(copy);
  header->addStretch(1);
  layout->addLayout(header);
  auto* box = new QFrame(block);
  box->setFrameShape(QFrame::StyledPanel);
  auto* boxLayout = new QVBoxLayout(box);
  QLabel* code = selectableLabel(QString::fromStdString(text), box, true);
  code->setObjectName(kCodeBlockTextName);
  boxLayout->addWidget(code);
  layout->addWidget(box);
  // text is captured by value: the parameter is a reference, and the click comes long after this
  // call has returned.
  connect(copy, &QToolButton::clicked, this, [this, text] { copyInspectText(view_, text); });
  return block;
}

void ComponentInspectDialog::runPropertyEdit() {
  // Node, texts and target id are copied into the coroutine as they are now, so typing on while
  // the edit runs doesn't affect it.
  startDetached(propertyEdit(this, view_, values_.resolved, property_->text().toStdString(),
                             value_->text().toStdString(), values_.targetId),
                QStringLiteral("inspect property edit"));
}

void ComponentInspectDialog::runRawSave() {
  startDetached(rawSave(this, view_, values_.resolved, raw_->toPlainText().toStdString(), values_.targetId),
                QStringLiteral("inspect raw node save"));
}

QCoro::Task<> showInspectDialog(QPointer<StudioViewState> view, Json record) {
  if (!view) co_return;
  // Read once, ahead of the recording, so the recorded step and the dialog describe the same state
  // of the node.
  InspectValues values = inspectValuesOf(*view, record);
  if (StudioServicesPtr services = studioServicesOf(*view); services && services->targets)
    services->targets->recordInteraction("readValue", Json{{"targetId", values.targetId},
                                                           {"node", values.resolved},
                                                           {"bindPath", values.bind},
                                                           {"property", values.property},
                                                           {"value", values.currentValue},
                                                           {"notify", true}});
  // Tested again after the recording call, since view->view() below needs a live view.
  if (!view) co_return;
  // Held through a QPointer because the dialog deletes itself on close, while this coroutine is
  // still waiting for it.
  QPointer<ComponentInspectDialog> dialog = new ComponentInspectDialog(view, std::move(values), view->view());
  co_await openAndAwait(dialog);
}

void showInspectMenu(StudioViewState& view, const Json& record, const QPoint& globalPos) {
  QWidget* overlay = view.view();
  if (!overlay) return;
  auto* menu = new QMenu(overlay);
  menu->setObjectName("inspectMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* inspect = menu->addAction(kInspectMenuText);
  inspect->setData(QString(kInspectMenuValue));
  // Style sheets leave a menu item's minimum height alone; padding around the text makes it 48 high.
  const int padding = std::max(0, (kInspectMenuItemHeight - menu->fontMetrics().height() + 1) / 2);
  menu->setStyleSheet(QStringLiteral("QMenu::item { padding: %1px 24px; }").arg(padding));
  QPointer<StudioViewState> target(&view);
  // popup returns at once, so the lambda keeps its own copy of the record and a guarded pointer to
  // the view; the references passed in may be gone by the time the item is chosen.
  QObject::connect(inspect, &QAction::triggered, menu, [target, record] {
    if (target && target->mounted())
      startDetached(showInspectDialog(target, record), QStringLiteral("component inspect"));
  });
  menu->popup(globalPos);
}

// The handler carries no state of its own: view, record and position come in with each call.
void installComponentInspect() { setInspectMenuHandler(showInspectMenu); }

}  // namespace korvane
