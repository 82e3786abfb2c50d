#include "renderer/key_value_grid.h"

#include "core/tasks.h"
#include "renderer/icon_set.h"
#include "renderer/line_edits.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/row_window.h"
#include "renderer/studio_view_state.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace korvane {
namespace {

constexpr const char* kGridKind = "keyValueGrid";
constexpr const char* kCellKind = "kvGrid.cell";  // short enough to be stored inline in every description
constexpr int kButtonColumnWidth = 44;
constexpr double kGridRadius = 8;
constexpr int kBorder = 1;
// Every row stands on a line of this height, whether or not it has controls: the box is as high as
// all its rows, and only the rows near what is on screen get cells and a delete button.
constexpr int kRowHeight = 30;
constexpr int kCellHintWidth = 120;
constexpr size_t kRowsAroundFocus = 8;

bool plainIdChar(unsigned char ch) { return std::isalnum(ch) || ch == '_'; }

std::string trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The key label and key with every run of other characters made one "_" (the target id's form).
std::string foldedPart(const std::string& keyLabel, const std::string& key) {
  const std::string joined = keyLabel + "_" + key;
  std::string out;
  bool inRun = false;
  for (unsigned char ch : joined) {
    if (plainIdChar(ch)) {
      out += static_cast<char>(ch);
      inRun = false;
    } else if (!inRun) {
      out += '_';
      inRun = true;
    }
  }
  return out;
}

// Every character other than A-Z, a-z, 0-9 and "_" as %XX of its UTF-8 bytes: one text per key.
std::string escapedPart(const std::string& text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : text) {
    if (plainIdChar(ch)) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += digits[ch >> 4];
      out += digits[ch & 15];
    }
  }
  return out;
}

enum class CellRole { entryKey, entryValue, addKey, addValue };

// What one grid build hands to the controls at event time.
struct GridRuntime {
  std::shared_ptr<const KeyValueGridCallbacks> callbacks;
  std::string keyLabel;
  std::string valueLabel;
  std::string gridKey;
  std::vector<std::string> rowKeys;  // the entry of each shown row, in order
  // The rows that have controls, in order: the grid's children are their key and value cells, then
  // the add row's two cells.
  std::vector<size_t> builtRows;
};

struct CellInfo {
  CellRole role = CellRole::entryKey;
  std::string entryKey;       // the entry's key (entry cells)
  std::string controllerKey;  // where the cell's text lives in the view
  QString hint;
};

// What a cell's control is made from, shared by the descriptions of every build that finds the cell
// unchanged: its final node map (the record the recorder names) lives here rather than in each
// description. The stamp (short, so it is stored inline) is new for every payload: a control is
// updated exactly when it gets another payload.
struct CellPayload {
  CellInfo info;
  Json node;
  QString text;  // the node's value as text
  std::string stamp;
};

// A cell as the last build of its grid described it, kept while its row and the labels stay the same.
struct KnownCell {
  std::string targetId;
  std::shared_ptr<const CellPayload> payload;  // null: described anew next time
  std::shared_ptr<const Json> registered;      // its record in the target registry
};

struct KnownRow {
  std::string value;
  KnownCell keyCell;
  KnownCell valueCell;
  unsigned seenInBuild = 0;
};

struct KnownGrid {
  std::string keyLabel;
  std::string valueLabel;
  std::unordered_map<std::string, KnownRow> rows;  // by entry key
  KnownCell addKey;
  KnownCell addValue;
  unsigned builds = 0;
  BuiltRows built;  // by row place
};

// The grids of one view by grid key: a rebuild describes and registers only the cells whose row changed.
struct KeyValueGridMemory {
  std::unordered_map<std::string, KnownGrid> grids;
};

// The grid cells' controllers of one view: an index by key (the view's own list is searched
// linearly), the cells the user has put a caret in since their text was last set, and which
// controllers each grid drew in its last build.
struct KeyValueCellRegistry {
  std::unordered_map<std::string, QPointer<TextController>> controllers;
  std::unordered_set<std::string> touched;
  std::unordered_map<std::string, std::unordered_set<std::string>> drawnByGrid;
  // The view's controllers by key, made at the first cell of a grid build that the index above lacks
  // and kept up to that build's end (no per-cell search of the view's list: a grid has thousands).
  std::optional<std::unordered_map<std::string, TextController*>> viewControllers;
};

// The view's controller of `key`, made with `initialText` when it has none.
TextController* viewController(StudioViewState& view, KeyValueCellRegistry& cells, const std::string& key,
                               const QString& initialText) {
  if (!cells.viewControllers) {
    auto& index = cells.viewControllers.emplace();
    index.reserve(view.inputControllers.size());
    for (const auto& [id, controller] : view.inputControllers) index.emplace(id, controller);  // first one wins
  }
  auto& index = *cells.viewControllers;
  if (auto found = index.find(key); found != index.end()) return found->second;
  // As ensureInputController makes it, without searching the list again.
  auto* controller = new TextController(&view);
  controller->setText(initialText);
  view.inputControllers.emplace_back(key, controller);
  index.emplace(key, controller);
  return controller;
}

// `cellController`: the view's controller of the cell (made with the current text when absent). Data
// replaces its text only while the user has not placed a caret in it since its text was last set.
TextController* cellController(StudioViewState& view, const std::string& key, const QString& current) {
  auto& cells = view.extension<KeyValueCellRegistry>();
  auto it = cells.controllers.find(key);
  TextController* controller = it != cells.controllers.end() ? it->second.data() : nullptr;
  if (!controller) {
    controller = viewController(view, cells, key, current);
    cells.controllers[key] = controller;
    cells.touched.erase(key);
    QPointer<StudioViewState> owner(&view);
    QObject::connect(controller, &TextController::textSet, controller, [owner, key] {
      if (owner) owner->extension<KeyValueCellRegistry>().touched.erase(key);
    });
    return controller;
  }
  if (controller->text() != current && !cells.touched.count(key)) controller->setText(current);
  return controller;
}

// Drops the controllers of rows that the grid drew last time and no grid of the view draws now, so a
// row that comes back starts from its data instead of an old edit.
void dropUndrawnControllers(StudioViewState& view, const std::string& gridKey,
                            std::unordered_set<std::string> drawn) {
  auto& cells = view.extension<KeyValueCellRegistry>();
  std::unordered_set<std::string>& last = cells.drawnByGrid[gridKey];
  std::vector<std::string> gone;
  for (const std::string& key : last) {
    if (drawn.count(key)) continue;
    bool elsewhere = false;
    for (const auto& [grid, keys] : cells.drawnByGrid)
      if (grid != gridKey && keys.count(key)) elsewhere = true;
    if (!elsewhere) gone.push_back(key);
  }
  last = std::move(drawn);
  if (gone.empty()) return;
  // The first controller of each gone key leaves the view's list, in one pass over it.
  std::unordered_set<std::string> leaving(gone.begin(), gone.end());
  auto& list = view.inputControllers;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& item) {
                              if (!leaving.erase(item.first)) return false;
                              if (item.second) item.second->deleteLater();
                              return true;
                            }),
             list.end());
  for (const std::string& key : gone) {
    cells.controllers.erase(key);
    cells.touched.erase(key);
    view.inputFocusHandles.erase(key);
  }
}

void recordStep(StudioViewState& view, const char* kind, Json values) {
  view.nodeEvents().interactionRecorded(view, kind, values);
}

QCoro::Task<> renameThenRebuild(QPointer<StudioViewState> view, std::shared_ptr<const GridRuntime> grid,
                                std::string oldKey, std::string newKey) {
  if (!view || !grid->callbacks || !grid->callbacks->rename) co_return;
  co_await grid->callbacks->rename(oldKey, newKey);
  if (view) view->scheduleRebuild();
}

// The add handler of the add row's cells and button.
QCoro::Task<> addThenRebuild(QPointer<StudioViewState> view, std::shared_ptr<const GridRuntime> grid) {
  if (!view) co_return;
  const std::string keyId = keyValueAddCellId(grid->keyLabel, false);
  const std::string valueId = keyValueAddCellId(grid->keyLabel, true);
  const TextController* keyCell = view->inputController(keyId);
  const TextController* valueCell = view->inputController(valueId);
  const std::string key = keyCell ? trimmedText(keyCell->text().toStdString()) : std::string();
  const std::string value = valueCell ? valueCell->text().toStdString() : std::string();
  if (key.empty()) co_return;

  recordStep(*view, "setValue", Json{{"targetId", keyId}, {"value", key}});
  recordStep(*view, "setValue", Json{{"targetId", valueId}, {"value", value}});
  const std::string lower = QString::fromStdString(grid->keyLabel).toLower().toStdString();
  const std::string clickTarget =
      lower.find("header") != std::string::npos ? "core.button.click-add-header" : "core.button.click-add-body";
  recordStep(*view, "click",
         Json{{"targetId", clickTarget},
              {"node", {{"type", "iconButton"}, {"id", clickTarget}, {"targetId", clickTarget},
                        {"label", "Add " + grid->keyLabel}}},
              {"notify", true}});
  if (grid->callbacks && grid->callbacks->add) co_await grid->callbacks->add(key, value);
  if (!view) co_return;
  for (const std::string& id : {keyId, valueId})
    if (TextController* cell = view->inputController(id)) cell->clear();
  view->scheduleRebuild();
}

class RowButton;

// The box of the grid: header labels, outline, header tint and the rules between the columns, with
// the cells and buttons of the rows that have controls placed on fixed row lines below the header and
// the add row last. Its height counts every row, so scrolling reaches rows without controls;
// painting asks for the controls of the rows in view.
class KeyValueGridBox : public QWidget {
 public:
  KeyValueGridBox() {
    for (QLabel** label : {&keyHeader, &valueHeader}) {
      *label = new QLabel(this);
      (*label)->setAlignment(Qt::AlignCenter);
      (*label)->setTextFormat(Qt::PlainText);
      QFont font = (*label)->font();
      font.setBold(true);
      font.setPointSizeF(13);
      (*label)->setFont(font);
      (*label)->setContentsMargins(4, 6, 4, 6);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  std::shared_ptr<const GridRuntime> runtime;
  QPointer<StudioViewState> view;
  QLabel* keyHeader;
  QLabel* valueHeader;
  // The row buttons belong to the box itself (no description each): one delete button per row with
  // controls, reused by position, and the add row's button.
  std::vector<RowButton*> deleteButtons;
  RowButton* addButton = nullptr;
  std::vector<QWidget*> placed;  // the cells, in row order (the add row's last)

  // Places the cells (two per row with controls, the add row's last) with the box's buttons beside them.
  void place(const std::vector<QWidget*>& children);

  int rowCount() const { return rowCount_; }
  // Asks for controls for the rows around a cell's row, so the keyboard can move on from it.
  void wantRowsAround(const QWidget* cell);
  // The control at an entry row and column (0 key, 1 value, 2 delete button), null when the row has
  // none; the row after the last entry is the add row.
  QWidget* controlAt(int row, int column) const;

  QSize sizeHint() const override {
    const int width = std::max(2 * kCellHintWidth, keyHeader->sizeHint().width() + valueHeader->sizeHint().width()) +
                      kButtonColumnWidth + 2 * kBorder;
    return {width, rowTop(rowCount_ + 1) + kBorder};
  }
  QSize minimumSizeHint() const override {
    return {keyHeader->sizeHint().width() + valueHeader->sizeHint().width() + kButtonColumnWidth + 2 * kBorder,
            sizeHint().height()};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutControls(); }
  void paintEvent(QPaintEvent*) override {
    const Columns c = columns();
    paintKeyValueFrame(*this, kBorder + headerHeight(), c.value, c.remove, kGridRadius);
    askForRowsInView();
  }

 private:
  struct Columns {
    int key, value, remove, keyWidth, valueWidth;
  };
  int headerHeight() const { return std::max(keyHeader->sizeHint().height(), valueHeader->sizeHint().height()); }
  int rowTop(int row) const { return kBorder + headerHeight() + row * kRowHeight; }
  Columns columns() const {
    const int shared = std::max(0, width() - 2 * kBorder - kButtonColumnWidth);
    const int keyWidth = shared * 2 / 5;
    return {kBorder, kBorder + keyWidth, kBorder + shared, keyWidth, shared - keyWidth};
  }
  void layoutControls();
  void askForRowsInView();

  int rowCount_ = 0;
};

// A cell: a one-line field without outline whose text is the view's controller of the cell.
class KeyValueCellField : public QLineEdit {
 public:
  KeyValueCellField() { allowFullLength(this); }
  CellInfo info;
  Json nodeRecord;  // the cell's final node record
  QPointer<StudioViewState> view;
  QPointer<TextController> shown;

  TextController* controller() const {
    if (!view) return nullptr;
    auto& controllers = view->extension<KeyValueCellRegistry>().controllers;
    auto it = controllers.find(info.controllerKey);
    return it == controllers.end() ? nullptr : it->second.data();
  }
  std::shared_ptr<const GridRuntime> grid() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* box = dynamic_cast<KeyValueGridBox*>(w)) return box->runtime;
    return nullptr;
  }

  void edited(const QString& text) {
    if (!view) return;
    view->extension<KeyValueCellRegistry>().touched.insert(info.controllerKey);
    if (TextController* c = controller()) c->syncFromControl(text, cursorPosition());
    if (!nodeRecord.is_null()) recordStep(*view, "setValue", Json{{"node", nodeRecord}, {"value", text.toStdString()}});
    if (!view || info.role != CellRole::entryValue) return;
    if (auto g = grid(); g && g->callbacks && g->callbacks->changeValue)
      g->callbacks->changeValue(info.entryKey, text.toStdString());
  }

  void submitted() {
    if (!view) return;
    const std::string value = text().toStdString();
    if (!nodeRecord.is_null())
      recordStep(*view, "setValue", Json{{"node", nodeRecord}, {"value", value}, {"notify", true}});
    auto g = grid();
    if (!view || !g) return;
    QPointer<StudioViewState> target(view);
    switch (info.role) {
      case CellRole::entryKey: {
        const std::string newKey = trimmedText(value);
        if (!newKey.empty() && newKey != info.entryKey)
          startDetached(renameThenRebuild(target, g, info.entryKey, newKey), QStringLiteral("key rename"));
        break;
      }
      case CellRole::entryValue:
        if (g->callbacks && g->callbacks->changeValue) g->callbacks->changeValue(info.entryKey, value);
        if (target) target->scheduleRebuild();
        break;
      case CellRole::addKey:
      case CellRole::addValue:
        startDetached(addThenRebuild(target, g), QStringLiteral("key-value add"));
        break;
    }
    focusNextCell();
  }

  // The action key's "next": the focus moves on to the following cell of the grid, if any.
  void focusNextCell() {
    auto* box = dynamic_cast<KeyValueGridBox*>(parentWidget());
    if (!box) return;
    auto at = std::find(box->placed.begin(), box->placed.end(), this);
    if (at == box->placed.end()) return;
    for (++at; at != box->placed.end(); ++at)
      if (dynamic_cast<KeyValueCellField*>(*at) && (*at)->isVisible()) {
        QWidget* next = *at;
        next->setFocus(Qt::TabFocusReason);
        for (QWidget* w = box->parentWidget(); w; w = w->parentWidget())
          if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(next, 0, kRowHeight);
            break;
          }
        return;
      }
  }

 protected:
  // A caret placed for typing: a left press, or focus moved in by the keyboard or a plugin. A right
  // press (the inspect menu) and focus coming back after a popup or another window are none, so the
  // data, an inspect edit's among it, still reaches the cell.
  void focusInEvent(QFocusEvent* event) override {
    const Qt::FocusReason reason = event->reason();
    if (view && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::ActiveWindowFocusReason)
      view->extension<KeyValueCellRegistry>().touched.insert(info.controllerKey);
    if (auto* box = dynamic_cast<KeyValueGridBox*>(parentWidget())) box->wantRowsAround(this);
    QLineEdit::focusInEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (view && event->button() == Qt::LeftButton) view->extension<KeyValueCellRegistry>().touched.insert(info.controllerKey);
    QLineEdit::mousePressEvent(event);
  }
  // The caret goes to the controller whenever it may have moved (no connection per cell: a grid has
  // a thousand of them).
  void keyReleaseEvent(QKeyEvent* event) override {
    QLineEdit::keyReleaseEvent(event);
    syncCaret();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLineEdit::mouseReleaseEvent(event);
    syncCaret();
  }
  void focusOutEvent(QFocusEvent* event) override {
    syncCaret();
    QLineEdit::focusOutEvent(event);
  }

 private:
  void syncCaret() {
    if (TextController* c = controller(); c && c->text() == text()) c->syncFromControl(text(), cursorPosition());
  }
};

class CellBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* field = new KeyValueCellField;
    field->view = &c.view;
    field->setFrame(false);
    field->setTextMargins(6, 0, 6, 0);
    field->setProperty("korvaneInput", true);
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) { field->edited(text); });
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] { field->submitted(); });
    update(field, d, c);
    return field;
  }

  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* field = static_cast<KeyValueCellField*>(control);
    const auto& payload = std::any_cast<const std::shared_ptr<const CellPayload>&>(d.extra);
    field->info = payload->info;
    field->nodeRecord = payload->node;
    field->setPlaceholderText(field->info.hint);
    c.view.inputFocusHandles[field->info.controllerKey] = field;
    TextController* controller = field->controller();
    if (controller != field->shown) {
      if (field->shown) QObject::disconnect(field->shown.data(), &TextController::textSet, field, nullptr);
      field->shown = controller;
      if (controller)
        QObject::connect(controller, &TextController::textSet, field, [field](const QString& text) {
          if (field->text() != text) field->setText(text);
        });
    }
    if (controller && field->text() != controller->text()) {
      field->setText(controller->text());
      field->setCursorPosition(controller->cursorPosition());
    }
  }
};

// A row's delete button and the add row's button.
class RowButton : public QToolButton {
 public:
  std::string entryKey;
  bool adds = false;
};

RowButton* makeRowButton(QWidget* parent, bool adds) {
  auto* button = new RowButton;
  button->setParent(parent);
  button->adds = adds;
  button->setAutoRaise(true);
  button->setFixedWidth(kButtonColumnWidth);
  button->setIcon(setIconFor(adds ? kIconAdd : kIconTrash, button));
  button->setToolTip(QString::fromUtf8(adds ? kKeyValueAddTooltip : kKeyValueDeleteTooltip));
  QObject::connect(button, &QToolButton::clicked, button, [button] {
    auto* box = dynamic_cast<KeyValueGridBox*>(button->parentWidget());
    if (!box || !box->view || !box->runtime) return;
    auto grid = box->runtime;
    if (button->adds) {
      startDetached(addThenRebuild(box->view, grid), QStringLiteral("key-value add"));
    } else if (grid->callbacks && grid->callbacks->remove) {
      grid->callbacks->remove(button->entryKey);
    }
  });
  return button;
}

void KeyValueGridBox::place(const std::vector<QWidget*>& children) {
  const size_t built = runtime ? runtime->builtRows.size() : 0;
  while (deleteButtons.size() > built) {
    deleteButtons.back()->hide();
    deleteButtons.back()->deleteLater();  // it may be the button whose press got here
    deleteButtons.pop_back();
  }
  while (deleteButtons.size() < built) deleteButtons.push_back(makeRowButton(this, false));
  for (size_t i = 0; i < built; ++i) deleteButtons[i]->entryKey = runtime->rowKeys[runtime->builtRows[i]];
  if (!addButton) addButton = makeRowButton(this, true);

  const int rows = runtime ? static_cast<int>(runtime->rowKeys.size()) : 0;
  if (rows != rowCount_) {
    rowCount_ = rows;
    updateGeometry();
  }
  if (placed != children) {
    QWidget* previous = nullptr;
    for (QWidget* cell : children) {
      if (cell->parentWidget() != this) cell->setParent(this);
      // Tab moves through the rows in order, whichever got controls first.
      if (previous) QWidget::setTabOrder(previous, cell);
      previous = cell;
    }
    placed = children;
  }
  layoutControls();
  for (QWidget* w : placed)
    if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
  for (QWidget* w : deleteButtons)
    if (w->isHidden()) w->show();
  if (addButton->isHidden()) addButton->show();
}

void KeyValueGridBox::layoutControls() {
  const Columns c = columns();
  const int header = headerHeight();
  keyHeader->setGeometry(c.key, kBorder, c.keyWidth, header);
  valueHeader->setGeometry(c.value, kBorder, c.valueWidth, header);
  auto placeCell = [&](QWidget* cell, int row, bool value) {
    const int height = std::min(kRowHeight, cell->maximumHeight());
    cell->setGeometry(value ? c.value : c.key, rowTop(row) + (kRowHeight - height) / 2, value ? c.valueWidth : c.keyWidth,
                      height);
  };
  auto placeButton = [&](QWidget* button, int row) {
    const QSize size = button->sizeHint().boundedTo(button->maximumSize()).expandedTo(button->minimumSize());
    const int height = std::min(kRowHeight, size.height());
    button->setGeometry(c.remove + (kButtonColumnWidth - size.width()) / 2, rowTop(row) + (kRowHeight - height) / 2,
                        size.width(), height);
  };
  const size_t built = runtime ? runtime->builtRows.size() : 0;
  for (size_t i = 0; i < built && 2 * i + 1 < placed.size(); ++i) {
    const int row = static_cast<int>(runtime->builtRows[i]);
    placeCell(placed[2 * i], row, false);
    placeCell(placed[2 * i + 1], row, true);
    if (i < deleteButtons.size()) placeButton(deleteButtons[i], row);
  }
  if (placed.size() >= 2 * built + 2) {
    placeCell(placed[2 * built], rowCount_, false);
    placeCell(placed[2 * built + 1], rowCount_, true);
  }
  if (addButton) placeButton(addButton, rowCount_);
}

void KeyValueGridBox::askForRowsInView() {
  if (!view || !view->mounted() || !runtime) return;
  const auto rows = rowsNearView(*this, rowTop(0), kRowHeight, rowCount_);
  if (!rows) return;
  auto& grids = view->extension<KeyValueGridMemory>().grids;
  auto grid = grids.find(runtime->gridKey);
  if (grid != grids.end() && grid->second.built.add(rows->first, rows->second)) view->scheduleRebuild();
}

void KeyValueGridBox::wantRowsAround(const QWidget* cell) {
  if (!view || !runtime) return;
  const auto at = std::find(placed.begin(), placed.end(), cell);
  const size_t index = static_cast<size_t>(at - placed.begin());
  if (at == placed.end() || index / 2 >= runtime->builtRows.size()) return;
  const size_t row = runtime->builtRows[index / 2];
  auto& grids = view->extension<KeyValueGridMemory>().grids;
  auto grid = grids.find(runtime->gridKey);
  const size_t around = kRowsAroundFocus;
  if (grid != grids.end() &&
      grid->second.built.add(row > around ? row - around : 0, std::min(runtime->rowKeys.size(), row + around + 1)))
    view->scheduleRebuild();
}

QWidget* KeyValueGridBox::controlAt(int row, int column) const {
  if (!runtime || row < 0 || column < 0 || column > 2) return nullptr;
  const auto& built = runtime->builtRows;
  if (row == rowCount_) {  // the add row
    if (column == 2) return addButton;
    return 2 * built.size() + column < placed.size() ? placed[2 * built.size() + column] : nullptr;
  }
  const auto at = std::lower_bound(built.begin(), built.end(), static_cast<size_t>(row));
  if (at == built.end() || *at != static_cast<size_t>(row)) return nullptr;
  const size_t i = static_cast<size_t>(at - built.begin());
  if (column == 2) return i < deleteButtons.size() ? deleteButtons[i] : nullptr;
  return 2 * i + column < placed.size() ? placed[2 * i + column] : nullptr;
}

class GridBuilder : public NodeBuilder {
 public:
  bool alwaysUpdate() const override { return true; }  // the callbacks belong to the latest build

  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new KeyValueGridBox;
    box->view = &c.view;
    update(box, d, c);
    return box;
  }

  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* box = static_cast<KeyValueGridBox*>(control);
    box->runtime = std::any_cast<const std::shared_ptr<const GridRuntime>&>(d.extra);
    box->keyHeader->setText(QString::fromStdString(box->runtime->keyLabel));
    box->valueHeader->setText(QString::fromStdString(box->runtime->valueLabel));
    box->place(c.children);
  }
};

// A cell's node record, built member by member (a grid builds two per row at every build).
Json cellRecord(const char* type, std::string id, std::string label, const std::string* key, std::string value) {
  Json record(Json::value_t::object);
  auto& members = record.get_ref<Json::object_t&>();
  members.reserve(key ? 5 : 4);
  members.emplace("type", type);
  members.emplace("id", std::move(id));
  members.emplace("label", std::move(label));
  if (key) members.emplace("key", *key);
  members.emplace("value", std::move(value));
  return record;
}

// The controller keys of the cells a grid build drew (pointing into the cells' payloads).
using DrawnKeys = std::vector<const std::string*>;

// A cell described through the pipeline; `known` remembers it for the next build.
NodeDescriptionPtr cellDescription(RenderPass& pass, const Json& record, CellInfo info, DrawnKeys& drawn,
                                   KnownCell& known) {
  static std::uint64_t payloads = 0;
  NodeDescriptionPtr d = pass.wrapCoreNode(record, kCellKind, known.registered);
  known.payload.reset();
  if (d->builder != kCellKind) return d;  // a hidden target
  auto payload = std::make_shared<CellPayload>();
  payload->text = QString::fromStdString(textFormOf(d->node, "value"));
  cellController(pass.view(), info.controllerKey, payload->text);
  payload->stamp = "kv" + std::to_string(++payloads);
  payload->info = std::move(info);
  payload->node = std::move(d->node);
  d->node = Json();
  known.targetId = d->frameIds.empty() ? d->key : d->frameIds.front();
  known.payload = payload;
  drawn.push_back(&payload->info.controllerKey);
  d->stamp = payload->stamp;
  d->extra = std::shared_ptr<const CellPayload>(std::move(payload));
  return d;
}

// Registers again a cell that the last build described from the same row and labels, with its
// controller; false when the cell must be described anew.
bool registerKnownCell(RenderPass& pass, KnownCell& known, DrawnKeys& drawn) {
  if (!known.payload || !pass.registerCoreNodeAgain(known.targetId, known.payload->node, known.registered))
    return false;
  cellController(pass.view(), known.payload->info.controllerKey, known.payload->text);
  drawn.push_back(&known.payload->info.controllerKey);
  return true;
}

// The description of a registered known cell: the same payload as last time.
NodeDescriptionPtr knownCellDescription(const KnownCell& known) {
  auto d = std::make_unique<NodeDescription>();
  d->builder = kCellKind;
  d->key = known.targetId;
  d->frameIds.push_back(known.targetId);
  d->childrenFromRoot = false;
  d->stamp = known.payload->stamp;
  d->extra = known.payload;
  return d;
}

// Whether a key is blank once trimmed; a key with a printable ASCII character is not.
bool blankKey(const std::string& key) {
  for (const unsigned char ch : key)
    if (ch > 0x20 && ch < 0x7f) return false;
  return trimmedText(key).empty();
}

}  // namespace

std::string keyValueCellTargetId(const std::string& keyLabel, const std::string& key, bool valueCell) {
  return "kvTable." + foldedPart(keyLabel, key) + (valueCell ? ".value" : ".key");
}

std::string keyValueCellControllerKey(const std::string& keyLabel, const std::string& key, bool valueCell) {
  return "kvTable." + escapedPart(keyLabel) + "_" + escapedPart(key) + (valueCell ? ".value" : ".key");
}

std::string keyValueAddCellId(const std::string& keyLabel, bool valueCell) {
  return "kvTable." + keyLabel + (valueCell ? ".add.value" : ".add.key");
}

void paintKeyValueFrame(QWidget& box, int headerBottom, int valueLeft, int removeLeft, double radius) {
  QPainter p(&box);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outline = QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(outline, radius, radius);
  QColor tint = box.palette().color(QPalette::Text);
  tint.setAlphaF(0.05);
  p.save();
  p.setClipPath(shape);
  p.fillRect(QRect(0, 0, box.width(), headerBottom), tint);
  QColor rule = box.palette().color(QPalette::Text);
  rule.setAlphaF(0.12);
  p.setPen(rule);
  for (int x : {valueLeft, removeLeft}) p.drawLine(x, 0, x, box.height());
  p.drawLine(0, headerBottom, box.width(), headerBottom);
  p.restore();
  p.setPen(box.palette().color(QPalette::Mid));
  p.drawPath(shape);
}

std::string keyValueCellText(const Json& value) { return value.is_null() ? std::string() : textForm(value); }

bool keyValueTextKeepsValue(const Json* current, const std::string& text) {
  if (!current) return false;
  // Texts and null need no text form to compare; this runs on every keystroke in a value cell.
  if (current->is_string()) return current->get_ref<const std::string&>() == text;
  if (current->is_null()) return text.empty();
  return textForm(*current) == text;
}

NodeDescriptionPtr describeKeyValueGrid(RenderPass& pass, KeyValueGridSetup setup) {
  auto runtime = std::make_shared<GridRuntime>();
  runtime->callbacks = setup.callbacks;
  runtime->keyLabel = setup.keyLabel;
  runtime->valueLabel = setup.valueLabel;
  const std::string& keyLabel = setup.keyLabel;
  const std::string gridKey = setup.gridKey.empty() ? keyLabel : setup.gridKey;
  runtime->gridKey = gridKey;

  auto d = std::make_unique<NodeDescription>();
  d->builder = kGridKind;
  d->key = "keyValueGrid." + keyLabel;
  d->node = Json{{"keyLabel", keyLabel}, {"valueLabel", setup.valueLabel}};
  d->inspectable = false;

  pass.view().extension<KeyValueCellRegistry>().viewControllers.reset();  // other code may have changed the list
  // What the last build of this grid described; other labels make every cell new.
  KnownGrid& known = pass.view().extension<KeyValueGridMemory>().grids[gridKey];
  if (known.keyLabel != keyLabel || known.valueLabel != setup.valueLabel) {
    known = KnownGrid();
    known.keyLabel = keyLabel;
    known.valueLabel = setup.valueLabel;
  }
  const unsigned build = ++known.builds;
  // Rows all new (another request's body, say) start with controls for the first screens again, not
  // for every row the old ones were scrolled through.
  if (!known.rows.empty() &&
      std::none_of(setup.entries.begin(), setup.entries.end(), [&](const auto& entry) { return known.rows.count(entry.first); }))
    known.built = BuiltRows();
  known.built.leading = std::max(known.built.leading, firstBuildRowCount(kRowHeight));
  // The same rows as last time, each cell drawn then and now, draw the same controllers: the grid's
  // list of them stands.
  bool sameCells = build > 1;
  DrawnKeys drawn;
  // Every row's cells are registered with their records and controllers; only the rows with controls
  // keep their descriptions.
  auto describeCell = [&](KnownCell& cell, bool rowUnchanged, bool withControl, auto makeRecord,
                          auto makeInfo) -> NodeDescriptionPtr {
    if (rowUnchanged && registerKnownCell(pass, cell, drawn)) return withControl ? knownCellDescription(cell) : nullptr;
    const bool drawnBefore = cell.payload != nullptr;
    NodeDescriptionPtr described = cellDescription(pass, makeRecord(), makeInfo(), drawn, cell);
    if (!drawnBefore || !cell.payload) sameCells = false;
    return withControl ? std::move(described) : nullptr;
  };

  // One row per shown entry.
  const QString keyHint = QString::fromStdString(keyLabel);
  const QString valueHint = QString::fromStdString(setup.valueLabel);
  const std::string keyCellLabel = keyLabel + " Key";
  const std::string valueCellLabel = keyLabel + " Value";
  runtime->rowKeys.reserve(setup.entries.size());
  drawn.reserve(setup.entries.size() * 2 + 2);
  size_t rowsSeen = 0;
  for (auto& [key, value] : setup.entries) {
    auto at = known.rows.find(key);
    const bool knownRow = at != known.rows.end();
    if (!knownRow && blankKey(key)) continue;
    KnownRow& knownEntry = knownRow ? at->second : known.rows[key];
    // A key given twice draws its second row anew at every build (the memory holds one row per key).
    KnownRow repeated;
    const bool again = knownEntry.seenInBuild == build;
    if (!knownRow || again) sameCells = false;
    KnownRow& row = again ? repeated : knownEntry;
    if (!again) {
      row.seenInBuild = build;
      ++rowsSeen;
    }
    const bool sameValue = knownRow && !again && row.value == value;
    if (!sameValue) row.value = value;
    const size_t place = runtime->rowKeys.size();
    const bool withControls = known.built.has(place);
    NodeDescriptionPtr keyCell = describeCell(
        row.keyCell, knownRow && !again, withControls,
        [&] { return cellRecord("keyValueCell", keyValueCellTargetId(keyLabel, key, false), keyCellLabel, nullptr, key); },
        [&] { return CellInfo{CellRole::entryKey, key, keyValueCellControllerKey(keyLabel, key, false), keyHint}; });
    NodeDescriptionPtr valueCell = describeCell(
        row.valueCell, sameValue, withControls,
        [&] {
          return cellRecord("keyValueCell", keyValueCellTargetId(keyLabel, key, true), valueCellLabel, &key, value);
        },
        [&] { return CellInfo{CellRole::entryValue, key, keyValueCellControllerKey(keyLabel, key, true), valueHint}; });
    if (withControls) {
      d->children.push_back(std::move(keyCell));
      d->children.push_back(std::move(valueCell));
      runtime->builtRows.push_back(place);
    }
    runtime->rowKeys.push_back(key);
  }
  // Rows no longer shown are forgotten.
  if (rowsSeen != known.rows.size()) {
    sameCells = false;
    for (auto it = known.rows.begin(); it != known.rows.end();)
      it = it->second.seenInBuild == build ? std::next(it) : known.rows.erase(it);
  }

  // The add row.
  const std::string addKeyId = keyValueAddCellId(keyLabel, false);
  const std::string addValueId = keyValueAddCellId(keyLabel, true);
  d->children.push_back(describeCell(
      known.addKey, true, true, [&] { return cellRecord("keyValueAddCell", addKeyId, "Add " + keyLabel, nullptr, ""); },
      [&] { return CellInfo{CellRole::addKey, {}, addKeyId, QString::fromStdString("Add " + keyLabel)}; }));
  d->children.push_back(describeCell(
      known.addValue, true, true,
      [&] { return cellRecord("keyValueAddCell", addValueId, "Add " + setup.valueLabel, nullptr, ""); },
      [&] { return CellInfo{CellRole::addValue, {}, addValueId, valueHint}; }));

  if (!sameCells) {
    std::unordered_set<std::string> drawnKeys;
    drawnKeys.reserve(drawn.size());
    for (const std::string* key : drawn) drawnKeys.insert(*key);
    dropUndrawnControllers(pass.view(), gridKey, std::move(drawnKeys));
  }
  pass.view().extension<KeyValueCellRegistry>().viewControllers.reset();
  d->extra = std::shared_ptr<const GridRuntime>(std::move(runtime));
  return d;
}

QWidget* keyValueGridIn(QWidget* ancestor) {
  if (!ancestor) return nullptr;
  if (dynamic_cast<KeyValueGridBox*>(ancestor)) return ancestor;
  for (QWidget* w : ancestor->findChildren<QWidget*>())
    if (dynamic_cast<KeyValueGridBox*>(w)) return w;
  return nullptr;
}

int keyValueGridRowCount(const QWidget* grid) {
  const auto* box = dynamic_cast<const KeyValueGridBox*>(grid);
  return box ? box->rowCount() : -1;
}

QWidget* keyValueGridControlAt(const QWidget* grid, int row, int column) {
  const auto* box = dynamic_cast<const KeyValueGridBox*>(grid);
  return box ? box->controlAt(row, column) : nullptr;
}

void registerKeyValueGridBuilders() {
  registerNodeBuilder(kGridKind, std::make_shared<GridBuilder>());
  registerNodeBuilder(kCellKind, std::make_shared<CellBuilder>());
}

}  // namespace korvane
