/*
 * Describes a request editor as a tree of nodes, turns that tree into widgets and runs the dialogs
 * its buttons open. A builder made by registerRequestEditorBuilder calls back during the pass;
 * describeRequestEditor then wraps the card and its parts and leaves look, default title or press
 * handler in `extra`, which the matching builder reads when it creates or updates the widget. A
 * builder and the description it draws must therefore agree on the exact type in `extra` and on
 * the order of the children. The dialog functions are coroutines that wait on an EditorDialogWatch
 * and hold guarded pointers, because view and dialog may go away during the wait.
 */
#include "renderer/request_editor_card.h"

#include "renderer/icon_set.h"
#include "renderer/line_edits.h"
#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "core/tasks.h"
#include "workspace/workspace_store.h"

#include <QCoro/QCoroSignal>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace korvane {
namespace {

constexpr const char* kCardKind = "requestEditor.card";
constexpr const char* kTitleKind = "requestEditor.title";
constexpr const char* kButtonKind = "requestEditor.button";
constexpr const char* kEmptyKind = "requestEditor.empty";
constexpr const char* kJsonTooDeep = "FormatException: JSON nested too deeply";

// A key's text form, or the fallback when it is missing or null.
std::string textOrFallback(const Json& node, std::string_view key, const std::string& fallback) {
  // Null counts as missing, but an empty string does not: a node that sets the text to "" keeps it
  // and the fallback stays unused.
  const Json* value = find(node, key);
  return value && !value->is_null() ? textForm(*value) : fallback;
}

// Travels from describeRequestEditor to CardBuilder in the description's `extra`. A field added
// here belongs in the card's `stamp` too, which spells out both values as text.
struct CardLook {
  double radius = 10;
  QColor surface;
};

// What a part button does when pressed, which glyph it shows, and in which colour: the theme's
// primary, the text colour the style sheet gives flat buttons. (The button's palette holds the text
// colour of raised buttons once the style sheet has polished it.)
struct ButtonPress {
  // Takes a guarded pointer since what it starts may outlive the view, for instance while a dialog
  // is open.
  std::function<void(QPointer<StudioViewState>)> run;
  bool jsonGlyph = false;
  QColor colour;
};

// The card: a row of title and JSON button, 8 px, the grid, 8 px, the add button.
class EditorCard : public NodeBox {
 public:
  // The layouts made here stay for the card's lifetime and setParts merely refills them. Column
  // spacing is 0 so that the two explicit 8 px spacers are the whole gap between the rows.
  EditorCard() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    row_ = new QHBoxLayout;
    row_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row_);
    column->addSpacing(8);
    gridSlot_ = new QVBoxLayout;
    gridSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(gridSlot_);
    column->addSpacing(8);
    addSlot_ = new QHBoxLayout;
    addSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(addSlot_);
  }
  // Places the parts by index: 0 title, 1 JSON button, 2 grid, 3 add button, the order in which
  // describeRequestEditor pushes the children. A null or absent part leaves its place empty.
  void setParts(const std::vector<QWidget*>& parts) {
    std::vector<QPointer<QWidget>> next(parts.begin(), parts.end());
    // Unchanged parts need no new layout. The old list holds guarded pointers, so a part destroyed
    // since reads as null there and a new widget in its place is noticed even if it got the same
    // address.
    if (next == parts_) return;
    // takeAt hands over the layout item, and deleting that item leaves the widget alive. This also
    // removes the stretch added last time, which would otherwise pile up with each change.
    for (QLayout* layout : {static_cast<QLayout*>(row_), static_cast<QLayout*>(gridSlot_), static_cast<QLayout*>(addSlot_)})
      while (QLayoutItem* item = layout->takeAt(0)) delete item;
    parts_ = next;
    auto part = [&](size_t i) { return i < parts.size() ? parts[i] : nullptr; };
    // The stretch factor gives the title the spare width, which pushes the JSON button to the
    // right edge.
    if (QWidget* title = part(0)) row_->addWidget(title, 1);
    if (QWidget* json = part(1)) row_->addWidget(json);
    if (QWidget* grid = part(2)) gridSlot_->addWidget(grid);
    if (QWidget* add = part(3)) addSlot_->addWidget(add);
    // Takes up the rest of the row, so the add button stays at the left in its natural width.
    addSlot_->addStretch(1);
    // Shown after the layouts have made them children of the card: Qt does not show a child at
    // once when it joins a visible parent, and a widget shown without a parent would open as its
    // own window.
    for (QWidget* w : parts)
      if (w) w->show();
  }

 private:
  QHBoxLayout* row_;
  QVBoxLayout* gridSlot_;
  QHBoxLayout* addSlot_;
  std::vector<QPointer<QWidget>> parts_;
};

class CardBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* card = new EditorCard;
    update(card, d, c);
    return card;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* card = static_cast<EditorCard*>(control);
    // The pointer form of any_cast gives null for an empty or different `extra` instead of
    // throwing; the card then keeps the decoration it has.
    if (const auto* look = std::any_cast<CardLook>(&d.extra)) {
      BoxDecoration decoration;
      decoration.background = look->surface;
      decoration.radius = look->radius;
      decoration.borderAllSides = true;
      card->setDecoration(decoration);
    }
    card->setParts(c.children);
  }
};

class TitleBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new QLabel;
    // Keeps markup in a title literal: "<b>x</b>" is shown as typed and not in bold.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    // The default title, stored as std::string; any other string type in `extra` would make this
    // cast null. It is used when the final node map has lost its text or holds null there.
    const auto* fallback = std::any_cast<std::string>(&d.extra);
    static_cast<QLabel*>(control)->setText(
        QString::fromStdString(textOrFallback(d.node, "text", fallback ? *fallback : std::string())));
  }
};

// A text button whose press handler is replaced at every update (the node map carries no handler).
class PartButton : public QPushButton {
 public:
  std::function<void()> onPress;
};

class ButtonBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* button = new PartButton;
    button->setFlat(true);
    button->setIconSize(QSize(14, 14));
    // Connected once, at creation. The lambda looks up onPress at the moment of the click, so
    // update can swap the handler without connecting again and causing double calls.
    QObject::connect(button, &QPushButton::clicked, button, [button] {
      if (button->onPress) button->onPress();
    });
    update(button, d, c);
    return button;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* button = static_cast<PartButton*>(control);
    const auto* press = std::any_cast<ButtonPress>(&d.extra);
    const QColor colour = press ? press->colour : button->palette().color(QPalette::ButtonText);
    button->setIcon(press && press->jsonGlyph ? dataObjectIcon(colour) : setIcon(kIconAdd, colour));
    // Tries `text`, then `value`, then the empty string, passing over a missing or null member at
    // each step.
    button->setText(QString::fromStdString(textOrFallback(d.node, "text", textOrFallback(d.node, "value", ""))));
    // The button may outlive the view, so the handler keeps a guarded pointer and a press after
    // the view is gone does nothing.
    QPointer<StudioViewState> view(&c.view);
    std::function<void(QPointer<StudioViewState>)> run = press ? press->run : nullptr;
    button->onPress = [view, run] {
      if (run && view) run(view);
    };
  }
  // The handler in `extra` is a std::function, which cannot be compared with the one from the pass
  // before, so the button has to take the new one each time.
  bool alwaysUpdate() const override { return true; }
};

class EmptyBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<QLabel*>(control)->setText(QString::fromStdString(textFormOf(d.node, "text")));
  }
};

// The editor's own node type: a frame holding the card or the empty text.
class FrameBuilder : public NodeBuilder {
 public:
  // The given function is expected to end in describeRequestEditor, which adds exactly one child,
  // card or empty text; that is the child the frame shows.
  explicit FrameBuilder(std::function<void(RenderPass&, NodeDescription&)> describe) : describe_(std::move(describe)) {}
  void describe(RenderPass& pass, NodeDescription& d) const override { describe_(pass, d); }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    QWidget* frame = newChildFrame();
    update(frame, d, c);
    return frame;
  }
  void update(QWidget* control, const NodeDescription&, BuildContext& c) const override { showFirstChild(control, c); }
  // The card's content comes from the store, not from the node map.
  bool alwaysUpdate() const override { return true; }

 private:
  std::function<void(RenderPass&, NodeDescription&)> describe_;
};

// Runs again for each editor kind that is registered. The part builders have no fields, so it
// makes no difference which instance serves a kind.
void registerPartBuilders() {
  registerNodeBuilder(kCardKind, std::make_shared<CardBuilder>());
  registerNodeBuilder(kTitleKind, std::make_shared<TitleBuilder>());
  registerNodeBuilder(kButtonKind, std::make_shared<ButtonBuilder>());
  registerNodeBuilder(kEmptyKind, std::make_shared<EmptyBuilder>());
}

NodeDescriptionPtr partButton(RenderPass& pass, const Json& node, std::function<void(QPointer<StudioViewState>)> run,
                              bool jsonGlyph) {
  NodeDescriptionPtr d = pass.wrapCoreNode(node, kButtonKind);
  // A hidden target comes back as an empty box with another builder, which has no use for a
  // ButtonPress, so `extra` is set on a real button alone.
  if (d->builder == kButtonKind) d->extra = ButtonPress{std::move(run), jsonGlyph, pass.theme().primary};
  return d;
}

}  // namespace

// Takes the setup by value because the handlers and the grid are moved out of it into the parts.
void describeRequestEditor(RenderPass& pass, NodeDescription& d, RequestEditorSetup setup) {
  StudioViewState& view = pass.view();
  if (!view.store() || !view.store()->activeRequest) {
    auto empty = std::make_unique<NodeDescription>();
    empty->builder = kEmptyKind;
    // For the kind "headersEditor" the key is "headersEditor.noRequest".
    empty->key = setup.kind + ".noRequest";
    empty->node = Json{{"text", kNoRequestSelected}};
    empty->inspectable = false;
    d.children.push_back(std::move(empty));
    return;
  }
  NodeDescriptionPtr card = pass.wrapCoreNode(setup.editorNode, kCardKind);
  // When the card itself is hidden, none of its parts is described or registered, and the empty
  // box goes into the frame as it is.
  if (card->builder == kCardKind) {
    // Read from the card's final map, not from setup.editorNode, so a runtime override of `label`
    // reaches the title.
    const std::string title = textOrFallback(card->node, "label", setup.defaultTitle);
    const std::string titleId = setup.kind + ".title";
    Json titleNode{{"type", "text"}, {"id", titleId}, {"targetId", titleId}, {"text", title}, {"value", title}};
    NodeDescriptionPtr titlePart = pass.wrapCoreNode(titleNode, kTitleKind);
    if (titlePart->builder == kTitleKind) titlePart->extra = setup.defaultTitle;
    card->children.push_back(std::move(titlePart));
    // The order of these pushes is what EditorCard::setParts relies on. A hidden button still adds
    // its empty box, so the parts after it keep their index.
    card->children.push_back(partButton(pass, setup.jsonButtonNode, std::move(setup.onJson), true));
    card->children.push_back(describeKeyValueGrid(pass, std::move(setup.grid)));
    card->children.push_back(partButton(pass, setup.addButtonNode, std::move(setup.onAdd), false));
    CardLook look;
    // The empty map stands for a node without a radius of its own, so the editor's node map has no
    // say in the value.
    look.radius = radiusValueFor(Json::object(), pass.viewRoot(), "cardRadius");
    look.surface = pass.theme().surface;
    // A std::any has no comparison, so the look is also written as text: radius, line break, then
    // the colour with its alpha.
    card->stamp = std::to_string(look.radius) + '\n' + look.surface.name(QColor::HexArgb).toStdString();
    card->extra = look;
  }
  d.children.push_back(std::move(card));
}

void registerRequestEditorBuilder(const std::string& kind, std::function<void(RenderPass&, NodeDescription&)> describe) {
  registerPartBuilders();
  registerNodeBuilder(kind, std::make_shared<FrameBuilder>(std::move(describe)));
}

namespace {

// Reads a JSON text without building it, to learn why it does not decode.
class ErrorOnlySax : public nlohmann::json_sax<Json> {
 public:
  // Returning true lets the scan go on to the next token; the values themselves are dropped.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // The exception belongs to the parser and lasts for this call, so its text is copied. Returning
  // false ends the scan at the first error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    message = error.what();
    return false;
  }
  std::string message;
};

}  // namespace

// The second scan runs only after parseJson has refused the text, to get a message. If that scan
// finds no syntax error, the message stays empty and the failure is reported as too deep nesting.
// A lone "{" does have an error, so it throws "FormatException: " followed by the parser's own
// words.
Json decodeJsonText(const std::string& text) {
  if (std::optional<Json> decoded = parseJson(text)) return std::move(*decoded);
  ErrorOnlySax sax;
  Json::sax_parse(text, &sax);
  throw std::runtime_error(sax.message.empty() ? std::string(kJsonTooDeep) : "FormatException: " + sax.message);
}

void showEditorNotice(const QPointer<StudioViewState>& view, const QString& text) {
  if (view && view->mounted()) view->showNotice(text);
}

// A view that exists but is no longer mounted gives null too, and askKeyValue and askJsonText then
// end without opening anything.
QWidget* dialogParentOf(const QPointer<StudioViewState>& view) {
  return view && view->mounted() ? static_cast<QWidget*>(view->view()) : nullptr;
}

// `finished` covers accept and reject; `destroyed` covers a dialog deleted while open, say along
// with its parent, and counts as rejected. A dialog that finishes and is deleted later triggers
// both, and fire ignores the second.
EditorDialogWatch::EditorDialogWatch(QDialog* dialog) {
  connect(dialog, &QDialog::finished, this, [this](int result) { fire(result); });
  connect(dialog, &QObject::destroyed, this, [this] { fire(QDialog::Rejected); });
}

// State is set before the signal because closed() can resume runDialog, which reads result() and
// then destroys this watch. Nothing may touch the members after the emit.
void EditorDialogWatch::fire(int result) {
  if (fired_) return;
  fired_ = true;
  result_ = result;
  emit closed();
}

namespace {

// A dialog with the standard pair of buttons under its content; `accept` is the primary one.
QDialog* newEditorDialog(QWidget* parent, const QString& title, QLayout* content, const QString& acceptText) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QString::fromUtf8(kEditorDialogName));
  dialog->setWindowTitle(title);
  dialog->setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(dialog);
  // `column` is already the dialog's layout, so this makes the dialog the parent and owner of the
  // content's widgets, which were created without one.
  column->addLayout(content);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QString::fromUtf8(kEditorDialogCancel));
  // Without this, Cancel would become the default button while it has the focus, and Enter would
  // press it in place of the accept button.
  cancel->setAutoDefault(false);
  auto* accept = new QPushButton(acceptText, dialog);
  accept->setObjectName(QString::fromUtf8(kEditorDialogAccept));
  accept->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(accept);
  column->addLayout(buttons);
  // Both buttons take the keyboard focus away before the dialog closes.
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
    if (QWidget* focus = dialog->focusWidget()) focus->clearFocus();
    dialog->reject();
  });
  QObject::connect(accept, &QPushButton::clicked, dialog, [dialog] {
    if (QWidget* focus = dialog->focusWidget()) focus->clearFocus();
    dialog->accept();
  });
  return dialog;
}

// Opens the dialog and waits for its close; true for an accepted close of a dialog still there.
QCoro::Task<bool> runDialog(QPointer<QDialog> dialog) {
  // Created before open() so that no close can slip by unseen.
  auto watch = std::make_unique<EditorDialogWatch>(dialog.data());
  dialog->open();
  // closed() is emitted once, so waiting for it after it has fired would never end.
  if (!watch->fired()) co_await qCoro(watch.get(), &EditorDialogWatch::closed);
  // The guarded pointer is checked first: callers read the fields after a true result, and those
  // are gone if the dialog was destroyed.
  co_return dialog && watch->result() == QDialog::Accepted;
}

}  // namespace

// The parameters are taken by value because the coroutine still needs them after it suspends, when
// references to the caller's arguments could dangle.
QCoro::Task<std::optional<std::pair<QString, QString>>> askKeyValue(QPointer<QWidget> parent, QString title,
                                                                    QString keyLabel, QString valueLabel,
                                                                    QString acceptText) {
  if (!parent) co_return std::nullopt;
  auto* form = new QVBoxLayout;
  auto* key = newLineEdit();
  key->setObjectName(QString::fromUtf8(kEditorDialogKeyField));
  key->setPlaceholderText(keyLabel);
  auto* value = newLineEdit();
  value->setObjectName(QString::fromUtf8(kEditorDialogValueField));
  value->setPlaceholderText(valueLabel);
  form->addWidget(new QLabel(keyLabel));
  form->addWidget(key);
  form->addWidget(new QLabel(valueLabel));
  form->addWidget(value);
  QPointer<QDialog> dialog = newEditorDialog(parent, title, form, acceptText);
  const bool accepted = co_await runDialog(dialog);
  std::optional<std::pair<QString, QString>> result;
  // `key` and `value` are plain pointers to children of the dialog, valid only while it lives.
  // Empty fields still count as a result: accepting with nothing typed gives a pair of two empty
  // strings.
  if (accepted && dialog) result.emplace(key->text(), value->text());
  // Deferred because the coroutine may be resumed from inside the dialog's own `finished` signal,
  // where deleting it directly would destroy the sender in mid-emission.
  if (dialog) dialog->deleteLater();
  co_return result;
}

QCoro::Task<std::optional<QString>> askJsonText(QPointer<QWidget> parent, QString title, QString label, QString hint,
                                                QString text) {
  if (!parent) co_return std::nullopt;
  auto* box = new QVBoxLayout;
  box->addWidget(new QLabel(label));
  auto* field = new QPlainTextEdit;
  field->setObjectName(QString::fromUtf8(kEditorDialogJsonField));
  field->setPlaceholderText(hint);
  field->setPlainText(text);
  field->setFixedSize(560, 420);
  box->addWidget(field);
  QPointer<QDialog> dialog = newEditorDialog(parent, title, box, QStringLiteral("Apply"));
  const bool accepted = co_await runDialog(dialog);
  // Applying an emptied field gives an empty string, which callers can tell from the nullopt of a
  // cancelled dialog.
  std::optional<QString> result;
  if (accepted && dialog) result = field->toPlainText();
  if (dialog) dialog->deleteLater();
  co_return result;
}

}  // namespace korvane
