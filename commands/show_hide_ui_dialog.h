#pragma once
// The "Show / Hide UI" dialog: the user hides any part of the studio by its target id, and shows it
// again, without a plugin. The hidden ids live in the plugin data entry `runtimeHiddenTargets`, which
// every studio view honours and no save keeps. Nothing here touches a view's own runtime registry: a
// target a plugin action hid in one view stays hidden, and the dialog shows it as visible.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

namespace korvane {

class PluginHost;
class WorkspaceStore;

constexpr char kShowHideDialogTitle[] = "Show / Hide UI";
constexpr char kHiddenFilterHint[] = "Filter ids or classes";
constexpr char kNoMatchingIds[] = "No matching ids";
constexpr char kShowAllHiddenText[] = "Show all";
constexpr char kHiddenTargetsEntry[] = "runtimeHiddenTargets";

// The ids listed first, in this order, when the app definition has them.
const std::vector<std::string>& preferredHiddenDialogIds();

struct HiddenDialogRow {
  std::string id;                    // canonical target id
  std::vector<std::string> classes;  // sorted
  bool operator==(const HiddenDialogRow&) const = default;
};

// The canonical ids listed in `runtimeHiddenTargets`, once each, in list order; none when it is not a list.
std::vector<std::string> hiddenTargetSet(const Json& pluginData);
// The class names of a node's `class`, `className` and `classes`, once each, sorted.
std::vector<std::string> collectNodeClasses(const Json& node);
// One row per id of the definition's layout (any nested map with an id counts) and of the plugin data
// entry `uiTargetRegistry`: the preferred ids first, then the others sorted.
std::vector<HiddenDialogRow> collectHiddenDialogRows(const Json& appDefinition, const Json& pluginData);
// Whether the row's id or one of its classes (written ".name") contains the query, which is trimmed
// and in lower case already; an empty query matches every row.
bool matchesHiddenFilter(const HiddenDialogRow& row, const std::string& query);

// Hides the id when it is shown, shows it when hidden: writes the list (the store notifies), saves and
// rebuilds the app definition.
QCoro::Task<> toggleHiddenTarget(QPointer<WorkspaceStore> store, QPointer<PluginHost> host, std::string id);
// Empties the list, saves and rebuilds the app definition.
QCoro::Task<> clearHiddenTargets(QPointer<WorkspaceStore> store, QPointer<PluginHost> host);
// As clearHiddenTargets, notifying the store's listeners once more after the save.
QCoro::Task<> showAllHiddenUi(QPointer<WorkspaceStore> store, QPointer<PluginHost> host);

class ShowHideUiDialog : public QDialog {
  Q_OBJECT
 public:
  // The rows' layout ids always come from the definition given here; the hidden ids and the registry
  // are read again at each refresh.
  ShowHideUiDialog(WorkspaceStore* store, PluginHost* host, Json appDefinition, QWidget* parent = nullptr);

  // Reads the hidden ids and the rows again and shows the ones the filter keeps.
  void refresh();

  QLineEdit* filterField() const { return filter_; }
  QListWidget* rowList() const { return list_; }
  QLabel* noMatchLabel() const { return noMatch_; }
  QPushButton* showAllButton() const { return showAll_; }
  QPushButton* closeButton() const { return close_; }
  // Whether the row of an item shows its target as hidden.
  static bool rowShowsHidden(const QListWidgetItem* item);
  static std::string rowId(const QListWidgetItem* item);

 signals:
  // A tap or "Show all" has been written, saved and rebuilt, and the dialog shows the result.
  void changeApplied();

 private:
  void runChange(QCoro::Task<> change);

  QPointer<WorkspaceStore> store_;
  QPointer<PluginHost> host_;
  Json definition_;
  QLineEdit* filter_;
  QStackedWidget* stack_;
  QListWidget* list_;
  QLabel* noMatch_;
  QPushButton* showAll_;
  QPushButton* close_;
};

// Opens the dialog over the context's window and completes when it closes.
QCoro::Task<> showHiddenTargetsDialog(QPointer<QWidget> context, QPointer<WorkspaceStore> store,
                                      QPointer<PluginHost> host, Json appDefinition);

}  // namespace korvane
