#include "renderer/key_value_table_node.h"

#include "renderer/icon_set.h"
#include "renderer/key_value_grid.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_ids.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <unordered_map>

namespace korvane {
namespace {

constexpr const char* kTableKind = "compactKeyValueTable";
constexpr const char* kJsonKind = "compactKeyValueTable.json";
constexpr int kDeleteColumnWidth = 28;
constexpr int kDeleteRowHeight = 22;
constexpr double kTableRadius = 6;
constexpr const char* kRowsReference = "__compactTableRows";

// The rows each table of a view was last drawn with, by the table's target id.
struct TableRows {
  std::unordered_map<std::string, std::shared_ptr<const Json>> byTable;
};

// A key given in its text form, else the fallback (absent or null).
std::string givenText(const Json& map, std::string_view key, const std::string& fallback) {
  const Json* value = find(map, key);
  return value && !value->is_null() ? textForm(*value) : fallback;
}

bool blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

// What the control needs beyond its children: the column titles and how the children form rows.
struct TableShape {
  QString keyLabel;
  QString valueLabel;
  bool hasJson = false;
  std::vector<bool> rowHasDelete;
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

// The table's frame: outline, tinted header and thin rules between the columns.
class TableFrame : public QWidget {
 public:
  QLabel* keyHeader = nullptr;
  QLabel* valueHeader = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    paintKeyValueFrame(*this, *keyHeader, kTableRadius);
  }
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
    for (QLabel** label : {&frame->keyHeader, &frame->valueHeader}) {
      *label = new QLabel(frame);
      (*label)->setTextFormat(Qt::PlainText);
      QFont font = (*label)->font();
      font.setBold(true);
      font.setPointSizeF(10);
      (*label)->setFont(font);
      (*label)->setContentsMargins(5, 3, 5, 3);
    }
  }

  void place(const TableShape& shape, const std::vector<QWidget*>& children) {
    if (placed == children && placedShape == shape.rowHasDelete && frame->layout()) return;
    while (jsonRow->count() > 1) delete jsonRow->takeAt(1);
    delete frame->layout();
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, kDeleteColumnWidth);
    grid->addWidget(frame->keyHeader, 0, 0);
    grid->addWidget(frame->valueHeader, 0, 1);
    size_t next = 0;
    if (shape.hasJson && next < children.size()) jsonRow->addWidget(children[next++]);
    for (size_t row = 0; row < shape.rowHasDelete.size(); ++row) {
      const int r = static_cast<int>(row) + 1;
      if (next < children.size()) grid->addWidget(children[next++], r, 0);
      if (next < children.size()) grid->addWidget(children[next++], r, 1);
      if (shape.rowHasDelete[row] && next < children.size())
        grid->addWidget(children[next++], r, 2, Qt::AlignCenter);
      else
        grid->setRowMinimumHeight(r, kDeleteRowHeight);
    }
    placed = children;
    placedShape = shape.rowHasDelete;
  }

  QHBoxLayout* jsonRow;
  TableFrame* frame;
  std::vector<QWidget*> placed;
  std::vector<bool> placedShape;
};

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
    pass.view().extension<TableRows>().byTable[tableKey] = std::make_shared<const Json>(std::move(rows));
    const Json rowsReference{{kRowsReference, tableKey}};

    for (const auto& [index, row] : rowMaps) {
      const std::string rowId = givenText(*row, "rowId", "row" + std::to_string(index));
      const std::string key = givenText(*row, "key", "");
      const std::string value = givenText(*row, "value", "");
      d.children.push_back(pass.renderNode(cellNode(givenText(*row, "keyInputId", rowId + ".key"),
                                                    givenText(*row, "keyBind", ""), key, changeCommand, rowsReference),
                                           false));
      d.children.push_back(pass.renderNode(cellNode(givenText(*row, "valueInputId", rowId + ".value"),
                                                    givenText(*row, "valueBind", ""), value, changeCommand, rowsReference),
                                           false));
      const bool hasDelete = !blank(key) || !blank(value);
      shape.rowHasDelete.push_back(hasDelete);
      if (!hasDelete) continue;
      Json button{{"type", "iconButton"}, {"id", rowId + "DeleteButton"}, {"icon", "delete"}, {"label", "Delete"}};
      if (deleteCommand) button["command"] = *deleteCommand;
      button["payload"] = Json{{"rows", rowsReference}, {"rowId", rowId}};
      button["style"] = Json{{"width", 24}, {"height", 22}, {"padding", 0}, {"iconSize", 15}};
      d.children.push_back(pass.renderNode(button, false));
    }

    d.stamp = shape.keyLabel.toStdString() + '\n' + shape.valueLabel.toStdString() + '\n' +
              (shape.hasJson ? "json" : "") + '\n';
    for (bool hasDelete : shape.rowHasDelete) d.stamp += hasDelete ? '1' : '0';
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
