#pragma once
// Message, plugin-modal and node-modal dialogs over a studio view. Actions become dialog setups here;
// model code shows them through DialogService, which the Qt implementation (dialog_widgets.h) and
// test fakes provide. A show call completes when its dialog closes; no dialog runs a nested loop.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvane {

inline constexpr const char* kDefaultMessageTitle = "Message";
inline constexpr const char* kDefaultPluginModalTitle = "Plugin Modal";
inline constexpr const char* kDefaultNodeModalTitle = "Dialog";
inline constexpr const char* kCloseButtonText = "Close";
inline constexpr const char* kDefaultModalButtonText = "Action";
// Shown for 4 seconds when a node modal's button fails; the error text follows.
inline constexpr const char* kModalActionFailed = "Modal action failed: ";
// A node modal whose `width` or `height` is present and not a number does not open.
inline constexpr const char* kNodeModalWidthNotNumber = "Modal width must be a number.";
inline constexpr const char* kNodeModalHeightNotNumber = "Modal height must be a number.";

// Ids of the content generated for a "showModal" action without a content map.
inline constexpr const char* kGeneratedModalContentId = "generatedModalContent";
inline constexpr const char* kGeneratedModalDataId = "generatedModalData";

// Gives a "showModal" action without a `content` map something to show: its `children`, else its
// message text, else its data as a read-only text area. Any other action comes back unchanged.
Json normaliseModalAction(const Json& action);

struct MessageDialogSetup {
  std::string title;
  std::string message;
};
// Title (default "Message") and message ("" when missing or null) of a "showMessage" action.
MessageDialogSetup messageDialogSetup(const Json& action);

struct PluginModalSetup {
  std::string title;
  Json content;  // the node tree rendered by the modal's own studio view
  double width = 620;
  double height = 420;
};
// The plugin modal of a (normalised) "showModal" action; nothing when `content` is not a map.
std::optional<PluginModalSetup> pluginModalSetup(const Json& action);

struct NodeModalSetup {
  std::string title;
  double width = 560;
  double height = 420;
  Json children = Json::array();  // rendered by the opening view
  Json actions = Json::array();   // one button per element; a non-map element gives an empty box
};
// The node modal of a button's action map {type "modal", ...}. Fails with one sentence when `width`
// or `height` is present, not null and not a number.
NodeModalSetup nodeModalSetup(const Json& action);

// Identifies one open dialog of a DialogService; handles are never reused.
using DialogHandle = std::uint64_t;

// Runs one node modal button: a copy of its element and the handle of the modal that shows it.
using ModalButtonRunner = std::function<QCoro::Task<>(Json element, DialogHandle handle)>;

// Shows dialogs over one studio view. Dialogs stack: the last opened is the top one.
class DialogService {
 public:
  virtual ~DialogService();
  virtual QCoro::Task<> showMessage(MessageDialogSetup desc) = 0;
  virtual QCoro::Task<> showPluginModal(PluginModalSetup desc) = 0;
  virtual QCoro::Task<> showNodeModal(NodeModalSetup desc, ModalButtonRunner runButton) = 0;
  // Clears the keyboard focus, then closes the top dialog when there is one.
  virtual void closeTopDialog() = 0;
  // When the handle's dialog is still open, closes the top dialog of its stack. Focus stays.
  virtual void closeDialogWith(DialogHandle handle) = 0;
};

// What a node modal's buttons need of the opening view.
struct NodeModalHooks {
  // The node action handler, run with closeAfter true for the given dialog.
  std::function<QCoro::Task<>(Json action, DialogHandle handle)> handleNodeAction;
  std::function<bool()> mounted;                      // the opening view is still shown
  std::function<void(const QString&)> showNotice;      // the 4-second notice of the opening view
};

// The "showModal" action's dialog; completes at once when there is nothing to show.
QCoro::Task<> showPluginModal(std::shared_ptr<DialogService> dialogs, Json action);
// The "showMessage" action's dialog.
QCoro::Task<> showMessageDialog(std::shared_ptr<DialogService> dialogs, Json action);
// A button's modal; a bad width or height fails before anything is shown.
QCoro::Task<> showNodeModal(std::shared_ptr<DialogService> dialogs, Json action, NodeModalHooks hooks);
// One node modal button press: the action runs and closes the modal unless it says otherwise; a
// failure shows "Modal action failed: <error>" while the view is shown and leaves the modal open.
QCoro::Task<> runModalButtonAction(Json element, DialogHandle handle, NodeModalHooks hooks);

}  // namespace korvane
