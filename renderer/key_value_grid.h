#pragma once
// The key/value grid shared by the key-value editor node and the request's headers and body editors:
// a header row, one row of key cell, value cell and delete button per entry, and an add row. Each
// cell is a registered UI target; its text lives in the view's text controller map, so typing
// survives every rebuild. Only the rows near what is on screen get widgets; every row is registered
// and keeps its controller. The owner of the grid says what add, rename, delete and a value change do.

#include "core/json.h"
#include "renderer/node_description.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace korvane {

class RenderPass;
class StudioViewState;

// What the grid's owner does with an edit. Add and rename may complete later; delete and a value
// change act at once (a value change runs on every keystroke in a value cell).
struct KeyValueGridCallbacks {
  std::function<QCoro::Task<>(std::string key, std::string value)> add;
  std::function<QCoro::Task<>(std::string oldKey, std::string newKey)> rename;
  std::function<void(const std::string& key)> remove;
  std::function<void(const std::string& key, const std::string& value)> changeValue;
};

struct KeyValueGridSetup {
  std::vector<std::pair<std::string, std::string>> entries;  // (key, value text); blank keys are not shown
  std::string keyLabel = "Key";
  std::string valueLabel = "Value";
  // Names this grid among the grids of its view: cell controllers of rows this grid no longer draws
  // are dropped at its next build.
  std::string gridKey;
  std::shared_ptr<const KeyValueGridCallbacks> callbacks;
};

// The text a value cell shows for an entry's JSON value: empty for null, else the value's text form.
std::string keyValueCellText(const Json& value);
// Whether a value cell's text leaves the entry's value as it is: the entry exists and the text still
// reads as its cell text. The grid reports a value again on Enter; an owner that then keeps the
// value leaves a number, a boolean, null or a nested value its JSON type, and writes nothing.
bool keyValueTextKeepsValue(const Json* current, const std::string& text);

// Tooltips of the row buttons.
inline constexpr const char* kKeyValueDeleteTooltip = "Delete";
inline constexpr const char* kKeyValueAddTooltip = "Add";

// The target id of an entry's key or value cell: "kvTable.<safe>.key" / ".value", where safe is the
// key label, "_" and the key with every run of characters outside A-Z, a-z, 0-9 and "_" made one "_".
// Different keys may share it ("Content-Type" and "Content Type").
std::string keyValueCellTargetId(const std::string& keyLabel, const std::string& key, bool valueCell);
// The key of that cell's text controller: the target id's form, but with every character outside
// A-Z, a-z, 0-9 and "_" written as %XX (UTF-8 bytes), so that two keys never share a controller. For
// keys made of those characters alone it equals the target id.
std::string keyValueCellControllerKey(const std::string& keyLabel, const std::string& key, bool valueCell);
// The ids of the add row's cells ("kvTable.<keyLabel>.add.key" / ".add.value"; the label as given).
std::string keyValueAddCellId(const std::string& keyLabel, bool valueCell);

// Paints the frame of a key/value box laid out on row lines: a rounded outline of `radius`, the header
// row (down to `headerBottom`) tinted, and thin rules at the value and delete columns' left edges.
void paintKeyValueFrame(QWidget& box, int headerBottom, int valueLeft, int removeLeft, double radius);

// The box of the first grid under `ancestor` (or `ancestor` itself), null when none.
QWidget* keyValueGridIn(QWidget* ancestor);
// A grid box's entry rows (the add row not counted), and the control at an entry row (0 = first)
// and column (0 key, 1 value, 2 delete button): null while that row has no controls (only the rows
// near what is on screen have them). The row after the last entry is the add row (2: its button).
int keyValueGridRowCount(const QWidget* grid);
QWidget* keyValueGridControlAt(const QWidget* grid, int row, int column);

// Describes the grid inside a render pass (`buildKeyValueGrid`).
NodeDescriptionPtr describeKeyValueGrid(RenderPass& pass, KeyValueGridSetup setup);

void registerKeyValueGridBuilders();

}  // namespace korvane
