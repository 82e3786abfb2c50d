/*
 * Turns a dropdown node into a combo box in two stages. `describe` resolves the node, its bound
 * value and the theme into a `DropdownConfig`, which travels in the description's `extra`;
 * `create` and `update` then apply it to a `DropdownBox`, which keeps a copy for its painting and
 * signal handlers. The box holds a picker and a warning label and shows one of them, depending on
 * whether there are choices. A user's choice leaves through `activated` to the view's node events,
 * while refills and selection changes made here run under signal blockers.
 */
#include "renderer/dropdown_node.h"

#include "renderer/line_edits.h"
#include "renderer/theme.h"
#include "renderer/bind_paths.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"
#include "renderer/wheel_guard.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

constexpr int kCompactMenuHeight = 180;
constexpr int kSearchableMenuHeight = 260;
constexpr double kWarningSpace = 8;

// The choices: `items` when present, else `options`; a value that is not a list gives none.
QStringList choicesOf(const Json& node) {
  const Json* list = find(node, "items");
  // An explicit null counts as absent and falls through to `options`; an empty `items` list does
  // not, and ends in the warning.
  if (!list || list->is_null()) list = find(node, "options");
  QStringList out;
  if (list && list->is_array())
    for (const Json& item : *list) out << QString::fromStdString(textForm(item));
  return out;
}

// What one build of a dropdown decided.
struct DropdownConfig {
  // Kept whole because the change handler needs the node long after the build.
  Json node;
  std::string bind;  // untrimmed; the empty path when the node has none
  QStringList choices;
  int selected = -1;  // index into choices; -1 when there are none
  QString warning;    // shown in place of the picker when there are no choices
  QColor warningColour;
  QColor underlineColour;
  bool underline = false;
  bool compact = false;
  bool searchable = false;
  QString hint;
  std::optional<double> height;
  std::optional<double> fontSize;
  double marginY = 3;
};

DropdownConfig dropdownConfigOf(StudioViewState& view, const ThemeSetup& theme, const Json& node) {
  DropdownConfig c;
  c.node = node;
  c.bind = textFormOf(node, "bind");
  std::string current = resolveBindPath(view, c.bind);
  // An empty bound text counts as no value, so the node's own `value` decides.
  if (current.empty()) current = textFormOf(node, "value");

  c.choices = choicesOf(node);
  if (c.choices.isEmpty()) {
    const std::string id = textFormOf(node, "id");
    c.warning = dropdownNoItemsText(QString::fromStdString(id.empty() ? c.bind : id));
    c.warningColour = theme.danger;
    // Leaves `selected` at -1 and the sizes at their defaults; `update` takes its warning branch
    // before reading them.
    return c;
  }
  c.height = nodeOrStyleNumber(node, "height");
  // A height of exactly 28 is still compact, 29 is not, and a node without a height never is.
  // Compact also changes the default margin from 3 to 0.
  c.compact = c.height && *c.height <= 28;
  c.marginY = nodeOrStyleNumber(node, "marginY").value_or(c.compact ? 0 : 3);
  c.fontSize = nodeOrStyleNumber(node, "fontSize");
  // `indexOf` gives -1 for a text that is not in the list, and the maximum turns it into 0: with
  // choices a, b, c and the value x, the picker shows a. The value at the bind path stays x until
  // the user picks something. Of equal choices the first one wins.
  c.selected = std::max<int>(0, static_cast<int>(c.choices.indexOf(QString::fromStdString(current))));
  c.underline = isTrue(nodeOrStyle(node, "underline"));
  QColor divider = theme.text;
  divider.setAlphaF(0.12);
  c.underlineColour = parseNodeColour(nodeOrStyle(node, "underlineColor")).value_or(divider);
  c.searchable = isTrue(find(node, "searchable"));
  const Json* hint = find(node, "hintText");
  c.hint = hint && !hint->is_null() ? QString::fromStdString(textForm(*hint)) : QStringLiteral("Search");
  return c;
}

// The box around the picker: keeps the vertical margin, draws the optional underline, and holds
// either the combo box or the no-items warning.
class DropdownBox : public QWidget {
 public:
  DropdownBox() {
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(0);
    combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("dropdownPicker"));
    takeWheelOnlyWhenFocused(combo);
    // The picker keeps no menu of its own, so a secondary click reaches the node's inspect menu.
    combo->setContextMenuPolicy(Qt::NoContextMenu);
    // With a minimum length of one character the size hint does not grow with the longest choice,
    // so long texts cannot force a narrow layout wider. The expanding policy then fills the width
    // there is.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(1);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    warning = new QLabel(this);
    warning->setObjectName(QStringLiteral("dropdownWarning"));
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    layout_->addWidget(combo);
    layout_->addWidget(warning);
  }

  QComboBox* combo;
  QLabel* warning;
  // Replaced by each `update`. The signal handlers read it through the box, so they see the latest
  // build and not the one that connected them.
  DropdownConfig config;
  // Turns null when the view is destroyed, which the choice handler checks before using it.
  QPointer<StudioViewState> view;

  // The underline takes one more pixel below the picker (the picker would paint over a line drawn
  // inside its own rectangle).
  void setMargins(int vertical, bool underline) {
    // A margin of 3 with an underline gives 3 above and 4 below.
    layout_->setContentsMargins(0, vertical, 0, vertical + (underline ? 1 : 0));
  }

  // While the user types a search, rebuilds leave the field alone; when the field loses the focus it
  // shows the selected choice again.
  bool searching() const { return config.searchable && combo->lineEdit() && combo->lineEdit()->hasFocus(); }
  void showSelected() {
    if (config.selected < 0 || config.selected >= config.choices.size()) return;
    const QSignalBlocker blocker(combo);
    if (combo->currentIndex() != config.selected) combo->setCurrentIndex(config.selected);
    // After an abandoned search the index can already be right while the field still holds the
    // typed text, so the text is compared separately.
    if (config.searchable && combo->lineEdit() && combo->lineEdit()->text() != config.choices[config.selected])
      combo->lineEdit()->setText(config.choices[config.selected]);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!config.underline || !combo->isVisible()) return;
    QPainter p(this);
    const QRect r = combo->geometry();
    // `bottom()` is the last pixel row inside the picker, so one more is the row that `setMargins`
    // reserved.
    p.fillRect(QRect(r.left(), r.bottom() + 1, r.width(), 1), config.underlineColour);
  }

 private:
  QVBoxLayout* layout_;
};

QString plainStyleSheet(const DropdownConfig& c) {
  // `combobox-popup: 0` asks for a list popup in place of a menu-like one; styles using the latter
  // ignore the visible row limit set in `update`.
  QString sheet = QStringLiteral("QComboBox { combobox-popup: 0; padding: 0px 6px; text-align: left;");
  if (c.fontSize) sheet += QStringLiteral(" font-size: %1px;").arg(std::max(1.0, *c.fontSize));
  if (c.height) sheet += QStringLiteral(" border: none; border-radius: 0px;");
  return sheet + QStringLiteral(" }");
}

QString searchableStyleSheet(const DropdownConfig& c) {
  QString sheet = QStringLiteral(
      "QComboBox { combobox-popup: 0; border: 1px solid palette(mid); border-radius: 4px; padding: 8px 10px;");
  if (c.fontSize) sheet += QStringLiteral(" font-size: %1px;").arg(std::max(1.0, *c.fontSize));
  return sheet + QStringLiteral(" }");
}

// Rows that fit into a menu of the given height.
int rowsWithin(QComboBox* combo, int menuHeight) {
  // Gives -1 while the list is empty, hence the estimate from the font height.
  int row = combo->view()->sizeHintForRow(0);
  if (row <= 0) row = combo->fontMetrics().height() + 6;
  // The division drops a row that fits only partly: a height of 180 with rows of 25 gives 7. The
  // minimum of 1 covers rows taller than the menu.
  return std::max(1, menuHeight / row);
}

void showChoices(QComboBox* combo, const QStringList& choices) {
  QStringList shown;
  for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
  // An unchanged list is left alone. Refilling loses the current index, so both callers run
  // `showSelected` afterwards.
  if (shown == choices) return;
  combo->clear();
  combo->addItems(choices);
}

void makeSearchable(QComboBox* combo, bool searchable) {
  // Returning here keeps the line edit and its completer across rebuilds that do not switch the
  // variant.
  if (combo->isEditable() == searchable) return;
  setComboEditable(combo, searchable);
  if (!searchable) return;
  combo->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
  // Without this, pressing Return on an unknown text would add it to the choices.
  combo->setInsertPolicy(QComboBox::NoInsert);
  // Works on the combo's own model, so refilled choices become searchable without a new completer.
  // Matching ignores case and position: "an" finds "Banana".
  auto* completer = new QCompleter(combo->model(), combo);
  completer->setFilterMode(Qt::MatchContains);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  combo->setCompleter(completer);
}

class DropdownBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    DropdownConfig c = dropdownConfigOf(pass.view(), pass.theme(), d.node);
    // The stamp takes in what comes from outside the node, namely the choice resolved through the
    // bind path and the theme's colours. It is put together before `c` is moved into `extra`.
    d.stamp = c.selected >= 0 ? c.choices[c.selected].toStdString() : std::string();
    d.stamp += '\n' + c.warningColour.name(QColor::HexArgb).toStdString() + '\n' +
               c.underlineColour.name(QColor::HexArgb).toStdString();
    d.extra = std::move(c);
  }

  QWidget* create(const NodeDescription& d, BuildContext& context) const override {
    auto* box = new DropdownBox;
    box->view = &context.view;
    // Only the user's choices arrive here: programmatic index changes do not emit `activated`.
    QObject::connect(box->combo, &QComboBox::activated, box, [box](int index) {
      if (index < 0 || index >= box->combo->count() || !box->view) return;
      const std::string value = box->combo->itemText(index).toStdString();
      box->view->nodeEvents().dropdownChanged(*box->view, box->config.node, box->config.bind, value);
    });
    // The first build runs the same code as a rebuild, so a setting applied in `update` needs no
    // second place.
    update(box, d, context);
    return box;
  }

  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* box = static_cast<DropdownBox*>(control);
    // Throws `std::bad_any_cast` unless `extra` was filled by this builder's `describe`.
    box->config = std::any_cast<const DropdownConfig&>(d.extra);
    const DropdownConfig& c = box->config;
    if (c.choices.isEmpty()) {
      box->combo->hide();
      box->warning->setText(c.warning);
      box->warning->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(c.warningColour.name(QColor::HexArgb)));
      box->warning->show();
      box->setMargins(static_cast<int>(kWarningSpace), false);
      // The box may still have the fixed height of an earlier build, which would cut off a wrapped
      // warning.
      box->setMinimumHeight(0);
      box->setMaximumHeight(QWIDGETSIZE_MAX);
      box->update();
      return;
    }
    box->warning->hide();
    QComboBox* combo = box->combo;
    {
      const QSignalBlocker blocker(combo);
      // Noted before the switch so that the handler below is connected once per line edit;
      // otherwise each rebuild would add another one.
      const bool hadLineEdit = combo->lineEdit() != nullptr;
      makeSearchable(combo, c.searchable);
      if (c.searchable && combo->lineEdit() && !hadLineEdit) {
        QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, box, [box] {
          // `editingFinished` also fires on Return, when the field still has the focus and the
          // search goes on.
          if (box->searching()) return;
          {
            const QSignalBlocker quiet(box->combo);
            // Choices that arrived during the search were held back by `update` and are filled in
            // now.
            showChoices(box->combo, box->config.choices);
          }
          box->showSelected();
        });
      }
      if (c.searchable && combo->lineEdit()) combo->lineEdit()->setPlaceholderText(c.hint);
      if (!box->searching()) {
        showChoices(combo, c.choices);
        box->showSelected();
      }
    }
    // Comes before the row limits because its font size can change the row height they are
    // measured from.
    combo->setStyleSheet(c.searchable ? searchableStyleSheet(c) : plainStyleSheet(c));
    if (c.searchable) {
      combo->setMaxVisibleItems(rowsWithin(combo, kSearchableMenuHeight));
      // The completer's popup is a separate list that the combo's row limit does not reach.
      if (combo->completer()) combo->completer()->popup()->setMaximumHeight(kSearchableMenuHeight);
    } else {
      // A compact picker scrolls within its menu height; otherwise the limit equals the number of
      // choices.
      combo->setMaxVisibleItems(c.compact ? rowsWithin(combo, kCompactMenuHeight)
                                          : std::max<int>(1, static_cast<int>(c.choices.size())));
    }
    const int margin = static_cast<int>(std::lround(c.marginY));
    box->setMargins(margin, c.underline);
    if (c.height && !c.searchable) {
      combo->setFixedHeight(static_cast<int>(std::ceil(*c.height)));
      // The box is fixed to picker, margins and underline: a height of 40 with the default margin
      // and an underline gives 40 + 6 + 1 = 47. The searchable variant ignores the node's height.
      box->setFixedHeight(combo->height() + 2 * margin + (c.underline ? 1 : 0));
    } else {
      // Lifts the fixed heights of an earlier build, since the same widgets are reused when the
      // node loses its height or becomes searchable.
      combo->setMinimumHeight(0);
      combo->setMaximumHeight(QWIDGETSIZE_MAX);
      box->setMinimumHeight(0);
      box->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    combo->show();
    box->update();
  }
};

}  // namespace

QString dropdownNoItemsText(const QString& idOrBind) {
  return QStringLiteral("Dropdown has no items: %1").arg(idOrBind);
}

// One builder serves all dropdowns; it holds no state, as everything per control lives in the
// `DropdownBox`.
void registerDropdownNodeBuilder() { registerNodeBuilder("dropdown", std::make_shared<DropdownBuilder>()); }

}  // namespace korvane
