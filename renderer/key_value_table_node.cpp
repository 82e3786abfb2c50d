#include "renderer/key_value_table_node.h"

#include "renderer/icon_set.h"
#include "renderer/key_value_grid.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/row_window.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_ids.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>

namespace korvane {
namespace {

constexpr const char* kTableKind = "compactKeyValueTable";
constexpr const char* kJsonKind = "compactKeyValueTable.json";
constexpr int kDeleteColumnWidth = 28;
constexpr int kRowHeight = 22;
constexpr int kBorder = 1;
constexpr double kTableRadius = 6;
constexpr const char* kRowsReference = "__compactTableRows";

enum class TableColumn { key, value, remove };

// Where a child control of the table goes.
struct CellPlace {
  int row = 0;
  TableColumn column = TableColumn::key;
};

// The cells and delete button of rows without controls, as the last build described them.
using RowCells = std::vector<std::pair<NodeDescriptionPtr, CellPlace>>;

// The rows each table of a view was last drawn with, which of them have controls, and the described
// cells of the others (by row, empty for rows with controls), by the table's target id. A row that
// scrolls into view gets its controls from those descriptions, without another build.
struct TableRows {
  std::unordered_map<std::string, std::shared_ptr<const Json>> byTable;
  std::unordered_map<std::string, BuiltRows> built;
  std::unordered_map<std::string, std::vector<RowCells>> unbuilt;
};

// Marks the rows first .. last-1 of a table as having controls and hands over the described cells of
// those that had none, in row order.
RowCells buildRows(StudioViewState& view, const std::string& table, size_t first, size_t last) {
  TableRows& tables = view.extension<TableRows>();
  BuiltRows& built = tables.built[table];
  std::vector<RowCells>& unbuilt = tables.unbuilt[table];
  RowCells cells;
  for (size_t row = first; row < last; ++row) {
    if (!built.add(row, row + 1) || row >= unbuilt.size()) continue;
    for (auto& cell : unbuilt[row]) cells.push_back(std::move(cell));
    unbuilt[row].clear();
  }
  return cells;
}

// A key given in its text form, else the fallback (absent or null).
std::string givenText(const Json& map, std::string_view key, const std::string& fallback) {
  const Json* value = find(map, key);
  return value && !value->is_null() ? textForm(*value) : fallback;
}

bool blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

// What the control needs beyond its children: the column titles, the number of rows and where each
// child goes (the JSON button first, when there is one, then the cells and delete buttons of the rows
// that have controls).
struct TableShape {
  QString keyLabel;
  QString valueLabel;
  bool hasJson = false;
  int rowCount = 0;
  std::vector<CellPlace> places;
  std::string tableKey;
};

Json cellNode(const std::string& id, const std::string& bind, const std::string& value, const Json* changeCommand,
              const Json& rowsReference) {
  Json cell{{"type", "input"},
            {"id", id},
            {"bind", bind},
            {"label", ""},
            {"value", value},
            {"style",
             {{"fontSize", 10}, {"height", 18}, {"paddingX", 5}, {"paddingY", 0}, {"marginY", 0}, {"borderless", true}}}};
  if (changeCommand) cell["submitCommand"] = *changeCommand;
  cell["payload"] = Json{{"rows", rowsReference}};
  return cell;
}

// The table's frame: outline, tinted header and thin rules between the columns, with the header
// labels and the controls of the built rows placed on fixed row lines. Its height counts every row, so
// scrolling reaches rows without controls; painting asks for the controls of the rows in view.
class TableFrame : public QWidget {
 public:
  TableFrame() {
    for (QLabel** label : {&keyHeader, &valueHeader}) {
      *label = new QLabel(this);
      (*label)->setTextFormat(Qt::PlainText);
      QFont font = (*label)->font();
      font.setBold(true);
      font.setPointSizeF(10);
      (*label)->setFont(font);
      (*label)->setContentsMargins(5, 3, 5, 3);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  QLabel* keyHeader = nullptr;
  QLabel* valueHeader = nullptr;
  // Asked for the rows first .. last-1 when they come into view; true when some of them had no
  // controls yet.
  std::function<bool(int first, int last)> wantRows;

  void place(int rowCount, const std::vector<QWidget*>& controls, const std::vector<CellPlace>& places) {
    const bool resized = rowCount != rowCount_;
    rowCount_ = rowCount;
    placed_.clear();
    QWidget* previous = nullptr;
    for (size_t i = 0; i < controls.size() && i < places.size(); ++i) {
      QWidget* control = controls[i];
      if (control->parentWidget() != this) control->setParent(this);
      placed_.push_back({control, places[i]});
      // Tab moves through the rows in order, whichever were built first.
      if (previous) QWidget::setTabOrder(previous, control);
      previous = control;
    }
    if (resized) updateGeometry();
    layoutControls();
    for (const Placed& p : placed_) p.control->show();  // all alive: just handed in
  }

  // Places the controls of rows that came into view after the others, keeping the tab order by row.
  void add(const std::vector<QWidget*>& controls, const std::vector<CellPlace>& places) {
    for (size_t i = 0; i < controls.size() && i < places.size(); ++i) {
      if (controls[i]->parentWidget() != this) controls[i]->setParent(this);
      placed_.push_back({controls[i], places[i]});
    }
    std::stable_sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) {
      return a.place.row != b.place.row ? a.place.row < b.place.row : a.place.column < b.place.column;
    });
    QWidget* previous = nullptr;
    for (const Placed& p : placed_) {
      if (!p.control) continue;
      if (previous) QWidget::setTabOrder(previous, p.control);
      previous = p.control;
    }
    layoutControls();
    for (QWidget* control : controls) control->show();
    update();  // the next paint asks for the rows around the new ones
  }

  QSize sizeHint() const override {
    const int width = std::max(2 * kCellHintWidth, keyHeader->sizeHint().width() + valueHeader->sizeHint().width()) +
                      kDeleteColumnWidth + 2 * kBorder;
    return {width, 2 * kBorder + headerHeight() + rowCount_ * kRowHeight};
  }
  QSize minimumSizeHint() const override {
    return {keyHeader->sizeHint().width() + valueHeader->sizeHint().width() + kDeleteColumnWidth + 2 * kBorder,
            sizeHint().height()};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutControls(); }

  void paintEvent(QPaintEvent*) override {
    paintFrame();
    askForRowsInView();
  }

 private:
  static constexpr int kCellHintWidth = 120;
  struct Placed {
    QPointer<QWidget> control;
    CellPlace place;
  };
  struct Columns {
    int key, value, remove, keyWidth, valueWidth;
  };

  int headerHeight() const { return std::max(keyHeader->sizeHint().height(), valueHeader->sizeHint().height()); }
  int rowTop(int row) const { return kBorder + headerHeight() + row * kRowHeight; }
  Columns columns() const {
    const int shared = std::max(0, width() - 2 * kBorder - kDeleteColumnWidth);
    const int keyWidth = shared / 2;
    return {kBorder, kBorder + keyWidth, kBorder + shared, keyWidth, shared - keyWidth};
  }

  void layoutControls() {
    const Columns c = columns();
    const int header = headerHeight();
    keyHeader->setGeometry(c.key, kBorder, c.keyWidth, header);
    valueHeader->setGeometry(c.value, kBorder, c.valueWidth, header);
    for (const Placed& p : placed_) {
      if (!p.control) continue;
      const int top = rowTop(p.place.row);
      if (p.place.column == TableColumn::remove) {
        const QSize size = p.control->sizeHint().boundedTo(p.control->maximumSize()).expandedTo(p.control->minimumSize());
        p.control->setGeometry(c.remove + (kDeleteColumnWidth - size.width()) / 2,
                               top + (kRowHeight - size.height()) / 2, size.width(), size.height());
        continue;
      }
      const int height = std::min(kRowHeight, p.control->maximumHeight());
      const bool key = p.place.column == TableColumn::key;
      p.control->setGeometry(key ? c.key : c.value, top + (kRowHeight - height) / 2, key ? c.keyWidth : c.valueWidth,
                             height);
    }
  }

  void paintFrame() {
    const Columns c = columns();
    paintKeyValueFrame(*this, kBorder + headerHeight(), c.value, c.remove, kTableRadius);
  }

  void askForRowsInView() {
    if (!wantRows) return;
    // The rows in view first; the rows around them once those are shown.
    const auto inView = rowsInView(*this, rowTop(0), kRowHeight, rowCount_);
    if (!inView || wantRows(static_cast<int>(inView->first), static_cast<int>(inView->second))) return;
    if (const auto near = rowsNearView(*this, rowTop(0), kRowHeight, rowCount_))
      wantRows(static_cast<int>(near->first), static_cast<int>(near->second));
  }

  int rowCount_ = 0;
  std::vector<Placed> placed_;
};

class TableBox : public QWidget {
 public:
  TableBox() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    jsonRow = new QHBoxLayout;
    jsonRow->addStretch(1);
    column->addLayout(jsonRow);
    frame = new TableFrame;
    column->addWidget(frame);
  }

  void place(const TableShape& shape, const std::vector<QWidget*>& children) {
    size_t next = 0;
    QWidget* json = shape.hasJson && !children.empty() ? children[next++] : nullptr;
    if (jsonRow->count() > 1 && jsonRow->itemAt(1)->widget() != json) delete jsonRow->takeAt(1);
    if (json && jsonRow->count() == 1) jsonRow->addWidget(json);
    frame->place(shape.rowCount, std::vector<QWidget*>(children.begin() + static_cast<long>(next), children.end()),
                 shape.places);
  }

  QHBoxLayout* jsonRow;
  TableFrame* frame;
};

// Gives controls to the rows first .. last-1 of a table that have none, from the cells the last build
// described for them.
void addRowControls(StudioViewState& view, TableBox& table, const std::string& key, int first, int last) {
  RowCells cells = buildRows(view, key, static_cast<size_t>(first), static_cast<size_t>(last));
  if (cells.empty()) return;
  std::vector<NodeDescriptionPtr> descriptions;
  std::vector<CellPlace> places;
  for (auto& [description, place] : cells) {
    descriptions.push_back(std::move(description));
    places.push_back(place);
  }
  StudioView* studio = view.view();
  const std::vector<QWidget*> controls = studio ? studio->addChildControls(&table, descriptions) : std::vector<QWidget*>{};
  // A table the view no longer knows gets the rows in its next build.
  if (controls.empty()) view.scheduleRebuild();
  else table.frame->add(controls, places);
}

class CompactTableBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    TableShape shape;
    shape.keyLabel = QString::fromStdString(givenText(d.node, "keyLabel", "Key"));
    shape.valueLabel = QString::fromStdString(givenText(d.node, "valueLabel", "Value"));
    const Json* changeCommand = find(d.node, "changeCommand");
    if (changeCommand && changeCommand->is_null()) changeCommand = nullptr;
    const Json* deleteCommand = find(d.node, "deleteCommand");
    if (deleteCommand && deleteCommand->is_null()) deleteCommand = nullptr;

    // The row maps with their places in the list; they are also the payload of every control, which
    // holds only a reference to them (withTableRows).
    Json rows = Json::array();
    std::vector<std::pair<size_t, const Json*>> rowMaps;
    if (const Json* list = find(d.node, "rows"); list && list->is_array())
      for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].is_object()) {
          rows.push_back((*list)[i]);
          rowMaps.emplace_back(i, &(*list)[i]);
        }

    // The JSON button, above the table.
    const std::string jsonCommand = QString::fromStdString(textFormOf(d.node, "jsonCommand")).trimmed().toStdString();
    if (!jsonCommand.empty()) {
      shape.hasJson = true;
      auto json = std::make_unique<NodeDescription>();
      json->builder = kJsonKind;
      json->key = "json";
      json->node = Json{{"command", jsonCommand}};
      json->inspectable = false;
      d.children.push_back(std::move(json));
    }

    const std::string tableKey = d.key.empty() ? nodeIdText(d.node) : d.key;
    TableRows& tables = pass.view().extension<TableRows>();
    tables.byTable[tableKey] = std::make_shared<const Json>(std::move(rows));
    BuiltRows& built = tables.built[tableKey];
    built.leading = std::max(built.leading, firstBuildRowCount(kRowHeight));
    std::vector<RowCells>& unbuilt = tables.unbuilt[tableKey];
    unbuilt.clear();
    unbuilt.resize(rowMaps.size());
    const Json rowsReference{{kRowsReference, tableKey}};

    // Every row's cells and button go through the pipeline (their targets, records and text
    // controllers exist whether or not the row has controls); only the built rows keep them.
    shape.rowCount = static_cast<int>(rowMaps.size());
    for (size_t place = 0; place < rowMaps.size(); ++place) {
      const auto& [index, row] = rowMaps[place];
      const bool hasControls = built.has(place);
      auto keep = [&](NodeDescriptionPtr child, TableColumn column) {
        if (!hasControls) {
          unbuilt[place].emplace_back(std::move(child), CellPlace{static_cast<int>(place), column});
          return;
        }
        d.children.push_back(std::move(child));
        shape.places.push_back({static_cast<int>(place), column});
      };
      const std::string rowId = givenText(*row, "rowId", "row" + std::to_string(index));
      const std::string key = givenText(*row, "key", "");
      const std::string value = givenText(*row, "value", "");
      keep(pass.renderNode(cellNode(givenText(*row, "keyInputId", rowId + ".key"), givenText(*row, "keyBind", ""), key,
                                    changeCommand, rowsReference),
                           false),
           TableColumn::key);
      keep(pass.renderNode(cellNode(givenText(*row, "valueInputId", rowId + ".value"), givenText(*row, "valueBind", ""),
                                    value, changeCommand, rowsReference),
                           false),
           TableColumn::value);
      if (blank(key) && blank(value)) continue;
      Json button{{"type", "iconButton"}, {"id", rowId + "DeleteButton"}, {"icon", "delete"}, {"label", "Delete"}};
      if (deleteCommand) button["command"] = *deleteCommand;
      button["payload"] = Json{{"rows", rowsReference}, {"rowId", rowId}};
      button["style"] = Json{{"width", 24}, {"height", 22}, {"padding", 0}, {"iconSize", 15}};
      keep(pass.renderNode(button, false), TableColumn::remove);
    }

    d.stamp = shape.keyLabel.toStdString() + '\n' + shape.valueLabel.toStdString() + '\n' +
              (shape.hasJson ? "json" : "") + '\n' + std::to_string(shape.rowCount) + '\n';
    for (const CellPlace& p : shape.places) d.stamp += std::to_string(p.row) + "." + char('0' + static_cast<int>(p.column)) + ' ';
    shape.tableKey = tableKey;
    d.extra = std::move(shape);
  }

  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new TableBox;
    update(box, d, c);
    return box;
  }

  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* box = static_cast<TableBox*>(control);
    const auto& shape = std::any_cast<const TableShape&>(d.extra);
    box->frame->keyHeader->setText(shape.keyLabel);
    box->frame->valueHeader->setText(shape.valueLabel);
    QPointer<StudioViewState> view(&c.view);
    QPointer<TableBox> table(box);
    // Asked while painting: the controls are made right after it.
    box->frame->wantRows = [view, table, key = shape.tableKey](int first, int last) {
      if (!view || !view->extension<TableRows>().built[key].lacksAny(first, last)) return false;
      QTimer::singleShot(0, table, [view, table, key, first, last] {
        if (view && view->mounted() && table) addRowControls(*view, *table, key, first, last);
      });
      return true;
    };
    box->place(shape, c.children);
  }
};

// The small "JSON" text button: runs the table's JSON command at once with an empty payload.
class JsonButton : public QToolButton {
 public:
  std::string command;
  QPointer<StudioViewState> view;
};

class JsonButtonBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* button = new JsonButton;
    button->view = &c.view;
    button->setObjectName(QStringLiteral("compactKeyValueTableJson"));
    button->setAutoRaise(true);
    button->setText(QString::fromUtf8(kCompactTableJsonCaption));
    button->setIcon(setIconFor(kIconCode, button));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QObject::connect(button, &QToolButton::clicked, button, [button] {
      if (button->view && !button->command.empty())
        button->view->nodeEvents().commandRunImmediately(*button->view, button->command, Json::object());
    });
    update(button, d, c);
    return button;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<JsonButton*>(control)->command = textOf(d.node, "command");
  }
};

}  // namespace

Json withTableRows(StudioViewState& view, const Json& node) {
  const Json* payload = find(node, "payload");
  const Json* rows = payload ? find(*payload, "rows") : nullptr;
  const Json* reference = rows ? find(*rows, kRowsReference) : nullptr;
  if (!reference || !reference->is_string()) return node;
  const auto& tables = view.extension<TableRows>().byTable;
  const auto table = tables.find(reference->get<std::string>());
  Json resolved = node;
  resolved["payload"]["rows"] = table != tables.end() && table->second ? *table->second : Json::array();
  return resolved;
}

void registerCompactKeyValueTableBuilder() {
  registerNodeBuilder(kTableKind, std::make_shared<CompactTableBuilder>());
  registerNodeBuilder(kJsonKind, std::make_shared<JsonButtonBuilder>());
}

}  // namespace korvane
