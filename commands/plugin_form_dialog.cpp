/*
 * Shows a plugin form whose controls write every edit straight into a shared FormState, keyed by
 * field name or row id. Because the state and not the widgets holds the answers, FormContent can
 * throw its widgets away and draw them again when map rows come or go, and the caller can read the
 * values after the dialog is gone. showForm assembles the dialog, adds the buttons, waits for the
 * close and returns only whether submit was pressed.
 */
#include "commands/plugin_form_dialog.h"

#include "commands/dialog_widgets.h"
#include "renderer/icon_set.h"
#include "renderer/line_edits.h"
#include "renderer/runtime_layer.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_registry.h"
#include "renderer/wheel_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <functional>

namespace korvane {

namespace {

constexpr int kFieldGap = 12;
constexpr int kRowGap = 8;
constexpr int kKeyInputWidth = 220;
constexpr int kTextareaLines = 6;

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// Draws the form's content; a change of the rows draws it again from the state.
class FormContent : public QObject {
 public:
  // The parent must own both this object and the area, because area_ is a plain pointer and the
  // row buttons call back into this object.
  FormContent(QScrollArea* area, FormSetup setup, std::shared_ptr<FormState> state, QObject* parent)
      : QObject(parent), area_(area), setup_(std::move(setup)), state_(std::move(state)) {}

  // Builds the complete new content before touching the old one. takeWidget releases the old
  // content from the area; if it were left there, setWidget would delete it at once. Edits survive
  // a redraw because the new controls take their values from the state.
  void draw() {
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setSpacing(kFieldGap);
    for (const Json& field : setup_.fields)
      if (field.is_object())
        if (QWidget* control = fieldControl(field, inner)) column->addWidget(control);
    column->addStretch(1);
    // The old content may hold the button whose press redraws: it goes after the press is done.
    if (QWidget* old = area_->takeWidget()) old->deleteLater();
    area_->setWidget(inner);
  }

 private:
  // Returns null for a field that shows nothing. An unknown type gets a label in place of a
  // control, yet buildFormState keeps its initial value as text, so that value is still submitted.
  QWidget* fieldControl(const Json& field, QWidget* parent) {
    const FormField f = formFieldOf(field);
    if (f.name.empty() || f.type == "hidden") return nullptr;
    if (f.type == "text" || f.type == "number" || f.type == "textarea") return textControl(f, parent);
    if (f.type == "checkbox") return checkboxControl(f, parent);
    if (f.type == "select") return selectControl(field, f, parent);
    if (f.type == "mapEditor") return mapEditorControl(field, f, parent);
    return new QLabel(qtext(kUnsupportedFieldType + f.type), parent);
  }

  QWidget* labelled(const std::string& label, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new QLabel(qtext(label), box));
    // The control may come without a parent or with another one; from here on it lives and dies
    // with the box.
    control->setParent(box);
    column->addWidget(control);
    return box;
  }

  // The change handlers keep the shared state and the field's name, and look the text up on each
  // change. A pointer kept from here could dangle once the list of texts grows. When the state has
  // no such text, the control starts empty and its edits go nowhere.
  QWidget* textControl(const FormField& f, QWidget* parent) {
    std::shared_ptr<FormState> state = state_;
    const std::string name = f.name;
    const std::string* text = state->text(name);
    const QString initial = text ? qtext(*text) : QString();
    if (f.type == "textarea") {
      auto* edit = new QPlainTextEdit(initial);
      edit->setObjectName(qtext("formField." + name));
      // Room for six lines plus 12 pixels: with a line spacing of 16 that is 6 * 16 + 12 = 108.
      edit->setFixedHeight(QFontMetrics(edit->font()).lineSpacing() * kTextareaLines + 12);
      QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [state, name, edit] {
        if (std::string* t = state->text(name)) *t = edit->toPlainText().toStdString();
      });
      return labelled(f.label, edit, parent);
    }
    auto* edit = newLineEdit(initial);
    edit->setObjectName(qtext("formField." + name));
    edit->setPlaceholderText(qtext(f.label));
    // This is a hint to input methods and not a validator, so other text can still be typed.
    // numberFieldValue sorts that out on submit.
    if (f.type == "number") edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [state, name](const QString& value) {
      if (std::string* t = state->text(name)) *t = value.toStdString();
    });
    return labelled(f.label, edit, parent);
  }

  QWidget* checkboxControl(const FormField& f, QWidget* parent) {
    auto* box = new QCheckBox(qtext(f.label), parent);
    box->setObjectName(qtext("formField." + f.name));
    const Json* value = find(state_->fixed, f.name);
    // Set before the handler is connected, so drawing does not write to the state. A missing or
    // non-boolean value shows as unchecked.
    box->setChecked(value && value->is_boolean() && value->get<bool>());
    std::shared_ptr<FormState> state = state_;
    const std::string name = f.name;
    QObject::connect(box, &QCheckBox::toggled, box, [state, name](bool on) { state->fixed[name] = on; });
    return box;
  }

  QWidget* selectControl(const Json& field, const FormField& f, QWidget* parent) {
    const std::vector<std::string> options = selectOptionsOf(field);
    // Without options there is nothing to choose; the empty text that buildFormState stored for
    // the field is what gets submitted.
    if (options.empty()) return new QLabel(qtext(kNoSelectOptions + f.label), parent);
    auto* combo = new QComboBox;
    takeWheelOnlyWhenFocused(combo);
    combo->setObjectName(qtext("formField." + f.name));
    for (const std::string& option : options) combo->addItem(qtext(option));
    const std::string current = textOf(state_->fixed, f.name);
    auto it = std::find(options.begin(), options.end(), current);
    // The combo must show what will be submitted. With options "a" and "b" and a stored "c", the
    // state becomes "a" and index 0 is shown. The write is explicit because the change handler is
    // connected only further down.
    if (it == options.end()) {
      state_->fixed[f.name] = options.front();
      it = options.begin();
    }
    combo->setCurrentIndex(static_cast<int>(it - options.begin()));
    std::shared_ptr<FormState> state = state_;
    const std::string name = f.name;
    QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                     [state, name](const QString& text) { state->fixed[name] = text.toStdString(); });
    return labelled(f.label, combo, parent);
  }

  // Draws the title, one line per row and the add button. The rows belong to the state; a field
  // without a row list looks the same as one with an empty list.
  QWidget* mapEditorControl(const Json& field, const FormField& f, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(qtext("formField." + f.name));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(qtext(f.label), box);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    column->addWidget(title);
    std::vector<FormMapRow>* rows = state_->rows(f.name);
    if (!rows || rows->empty()) column->addWidget(new QLabel(kNoMapEntries, box));
    if (rows) buildMapEditorRows(field, f.name, *rows, column, box);
    auto* add = new QPushButton(qtext(argumentTextOr(field, "addText", kDefaultAddRowText)), box);
    add->setIcon(setIconFor(kIconAdd, add));
    add->setObjectName("formAddRow");
    std::shared_ptr<FormState> state = state_;
    const std::string name = f.name;
    // The new row gets its own id, so several rows with blank keys stay apart. Pushing may move
    // the rows in memory, which is harmless as handlers search by id and the redraw reads the list
    // anew. The box is the context, so the connection ends with the old content.
    QObject::connect(add, &QPushButton::clicked, box, [this, state, name] {
      if (std::vector<FormMapRow>* r = state->rows(name)) r->push_back({newFormRowId(), "", ""});
      draw();
    });
    column->addWidget(add, 0, Qt::AlignLeft);
    return box;
  }

  // Each line's handlers find their row by id and not by position or reference. After the second
  // of three rows is deleted, the third sits at index 1, and an id still leads to it.
  void buildMapEditorRows(const Json& field, const std::string& name, std::vector<FormMapRow>& rows,
                          QVBoxLayout* column, QWidget* parent) {
    const QString keyLabel = qtext(argumentTextOr(field, "keyLabel", kDefaultKeyLabel));
    const QString valueLabel = qtext(argumentTextOr(field, "valueLabel", kDefaultValueLabel));
    std::shared_ptr<FormState> state = state_;
    for (const FormMapRow& row : rows) {
      auto* line = new QWidget(parent);
      line->setObjectName(qtext("formRow." + row.id));
      auto* layout = new QHBoxLayout(line);
      layout->setContentsMargins(0, 0, 0, kRowGap);
      layout->setSpacing(0);
      auto* key = newLineEdit(qtext(row.key), line);
      key->setObjectName("formRowKey");
      key->setPlaceholderText(keyLabel);
      key->setFixedWidth(kKeyInputWidth);
      auto* value = newLineEdit(qtext(row.value), line);
      value->setObjectName("formRowValue");
      value->setPlaceholderText(valueLabel);
      auto* remove = new QToolButton(line);
      remove->setObjectName("formRowDelete");
      remove->setIcon(setIconFor(kIconClose, remove));
      remove->setText(QStringLiteral("x"));
      remove->setToolTip(kDeleteRowTooltip);
      remove->setStyleSheet(QStringLiteral("color: #d32f2f;"));
      layout->addWidget(key);
      layout->addSpacing(kFieldGap);
      layout->addWidget(value, 1);
      layout->addSpacing(kRowGap);
      layout->addWidget(remove);
      // Copied, because the reference to the row does not outlast a later add or delete.
      const std::string id = row.id;
      // Returns null once the row or its list is gone, and the edit is then dropped. The pointer
      // is good only until the rows change, so it is fetched again for each edit.
      auto rowOf = [state, name, id]() -> FormMapRow* {
        std::vector<FormMapRow>* r = state->rows(name);
        if (!r) return nullptr;
        auto it = std::find_if(r->begin(), r->end(), [&](const FormMapRow& x) { return x.id == id; });
        return it == r->end() ? nullptr : &*it;
      };
      QObject::connect(key, &QLineEdit::textChanged, key, [rowOf](const QString& t) {
        if (FormMapRow* r = rowOf()) r->key = t.toStdString();
      });
      QObject::connect(value, &QLineEdit::textChanged, value, [rowOf](const QString& t) {
        if (FormMapRow* r = rowOf()) r->value = t.toStdString();
      });
      // Removing the row from the state comes first, since the redraw shows whatever the state
      // holds. This line itself is deleted later, after the click has been handled.
      QObject::connect(remove, &QToolButton::clicked, line, [this, state, name, id] {
        if (std::vector<FormMapRow>* r = state->rows(name))
          std::erase_if(*r, [&](const FormMapRow& x) { return x.id == id; });
        draw();
      });
      column->addWidget(line);
    }
  }

  // A missing key and an explicit null both give the fallback; another value is turned into text
  // by textForm.
  static std::string argumentTextOr(const Json& field, const char* key, const char* fallback) {
    const Json* value = find(field, key);
    return value && !value->is_null() ? textForm(*value) : std::string(fallback);
  }

  QScrollArea* area_;
  FormSetup setup_;
  // Shared with the caller of showForm, who reads the answers from it after the close.
  std::shared_ptr<FormState> state_;
};

// One of the form's buttons as a UI target of the view: hidden with its target, else registered.
bool placeAsTarget(StudioViewState* view, QPushButton* button, const Json& node) {
  // The result says whether the button should be visible. Without a view it is true and nothing is
  // registered; a hidden target returns before registration. The object name is set in all three
  // cases.
  const std::string id = textOf(node, "targetId");
  button->setObjectName(qtext(id));
  if (!view) return true;
  if (isTargetHidden(*view, id)) return false;
  registerTargetRecord(*view, id, withBoundValueAndOverrides(*view, node), "");
  storeTargetElement(id, button);
  return true;
}

// Cancel, and the submit button that alone answers positively (disabled without a command). Both are
// placed as targets now and again after every build of the view, so a target hidden meanwhile
// disappears.
void addFormButtons(QDialog* dialog, QVBoxLayout* layout, const FormSetup& setup, QPointer<StudioViewState> view,
                    std::shared_ptr<bool> accepted) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(kFormCancelText, dialog);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
  auto* submit = new QPushButton(qtext(setup.submitText), dialog);
  submit->setEnabled(setup.submitCommand.has_value());
  // The flag starts false and is set only here, so closing the dialog in another way counts as
  // cancel.
  QObject::connect(submit, &QPushButton::clicked, dialog, [dialog, accepted] {
    *accepted = true;
    dialog->done(QDialog::Accepted);
  });
  buttons->addWidget(cancel);
  buttons->addWidget(submit);
  layout->addLayout(buttons);

  // Both nodes are built once and copied into placeButtons, which runs again long after this
  // function has returned.
  const Json cancelNode{{"type", "button"}, {"id", kFormCancelTargetId}, {"targetId", kFormCancelTargetId},
                        {"label", kFormCancelTargetLabel}};
  const Json submitNode{{"type", "button"}, {"id", kFormSubmitTargetId}, {"targetId", kFormSubmitTargetId},
                        {"label", setup.submitText}};
  // The view is watched, not owned: if it is gone by a later run, placeAsTarget gets null and both
  // buttons stay visible.
  auto placeButtons = [view, cancel, submit, cancelNode, submitNode] {
    cancel->setVisible(placeAsTarget(view, cancel, cancelNode));
    submit->setVisible(placeAsTarget(view, submit, submitNode));
  };
  // The signal below reports later builds only, so the first placement has to be done by hand.
  placeButtons();
  // Without a studio view the first placement stands. The dialog is the context, so the connection
  // goes when the dialog does.
  if (StudioView* studio = view ? view->view() : nullptr)
    QObject::connect(studio, &StudioView::built, dialog, placeButtons);
}

}  // namespace

QtFormDialogs::QtFormDialogs(QWidget* owner, QPointer<StudioViewState> view) : owner_(owner), view_(std::move(view)) {}

QCoro::Task<bool> QtFormDialogs::showForm(FormSetup setup, std::shared_ptr<FormState> state) {
  auto* dialog = new QDialog(owner_ ? owner_->window() : nullptr);
  dialog->setWindowTitle(qtext(setup.title));
  QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  auto* layout = new QVBoxLayout(dialog);
  auto* heading = new QLabel(qtext(setup.title), dialog);
  heading->setObjectName("dialogTitle");
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  layout->addWidget(heading);

  auto* area = new QScrollArea(dialog);
  // The content follows the area's width, which goes with having no horizontal scroll bar; longer
  // forms scroll vertically.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setFrameShape(QFrame::NoFrame);
  area->setFixedSize(static_cast<int>(setup.width), static_cast<int>(setup.height));
  layout->addWidget(area);
  // Owned by the dialog: the content draws itself again from the buttons it holds.
  (new FormContent(area, setup, state, dialog))->draw();

  // Lives on the heap because the dialog, and the handler that sets it, may be gone by the time it
  // is read.
  auto accepted = std::make_shared<bool>(false);
  addFormButtons(dialog, layout, setup, view_, accepted);

  // Receivers get the dialog fully assembled but before it is opened.
  emit formOpened(dialog);
  co_await openAndAwait(dialog);
  // Nothing but the flag is used after the wait, neither the dialog nor this object.
  co_return *accepted;
}

}  // namespace korvane
