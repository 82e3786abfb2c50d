#pragma once
// What the studio's action dispatchers reach outside themselves, as small interfaces: the view they
// act on, the command router and plugin host, the targets and recorder, the request side, and one
// subsystem per family of device, platform, file, form and collection actions. Each studio view's set
// is made by studioServicesOf (studio_action_wiring.h); tests hand in fakes.

#include "core/json.h"
#include "commands/action_families.h"
#include "commands/action_origin.h"
#include "commands/message_dialogs.h"
#include "commands/studio_command_host.h"
#include "commands/studio_requests.h"
#include "commands/studio_targets.h"
#include "commands/studio_view_access.h"
#include "commands/unavailable_actions.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvane {

class WorkspaceStore;

// Runs what an action map of a UI node does (see node_actions.h); with a dialog handle and closeAfter
// it closes that dialog afterwards.
class NodeActionRunner {
 public:
  virtual ~NodeActionRunner() = default;
  virtual QCoro::Task<> runNodeAction(Json action, std::optional<DialogHandle> dialog, bool closeAfter) = 0;
};

struct StudioServices {
  std::shared_ptr<StudioViewAccess> view;
  std::shared_ptr<StudioCommandHost> host;
  std::shared_ptr<StudioTargets> targets;
  std::shared_ptr<StudioRequests> requests;
  ActionFamilies families;
  // Null: the small stand-in of the plugin action dispatcher runs node actions (handleNodeActionOf).
  std::shared_ptr<NodeActionRunner> nodeActions;

  // The depth of the command chain in progress: commands run from actions or results and target
  // triggers, one inside the other, each hold a level (ChainDepthGuard) until they end, so a chain
  // that would never end stops at kMaxCommandChainDepth. `queuedChainDepth` is the depth a command
  // queued right now carries into its run: set while a trigger starts, zero for a user's own press.
  int chainDepth = 0;
  int queuedChainDepth = 0;
  // The origin of the chain these services run; for a view's own services, the origin of the work
  // that opened the view (a modal), else none.
  ActionOrigin origin;
  // Remakes, in a copy of these services, the parts bound to the services they belong to (target
  // triggers, node actions, forms, dialogs), so that they serve the copy. Empty for services made by hand.
  std::function<void(const std::shared_ptr<StudioServices>& copy)> rebindCopy;

  bool isMounted() const { return view->mounted(); }
};

using StudioServicesPtr = std::shared_ptr<StudioServices>;

// The services a new chain of work from `origin` runs on: a copy of `services` that adds the origin
// to theirs and starts its own command chain, handed down with the work wherever it goes. An
// unrestricted origin gives `services` themselves.
StudioServicesPtr servicesWithOrigin(const StudioServicesPtr& services, ActionOrigin origin);

// Shows the "not available yet" message for a feature on the services' view.
void reportNotAvailable(const StudioServicesPtr& services, const std::string& feature);

// Runs the entry point of an action family.
QCoro::Task<> runActionEntry(StudioServicesPtr services, ActionEntry entry, Json action);

// The view's store; fails when it is gone.
WorkspaceStore& servicesStore(const StudioServices& services);

// Saves the store at once and, when the store still exists afterwards, notifies its listeners.
// Answers whether it still exists.
QCoro::Task<bool> saveNowThenNotify(QPointer<WorkspaceStore> store);

// A full rebuild of the app definition on its timer, then a rebuild of the view after the next frame.
void refreshAfterAction(const StudioServices& services);

// Appends a line to the plugin debug log: the entry is written, saved at once and the store notifies;
// then refreshAfterAction.
QCoro::Task<> appendPluginDebugLog(StudioServicesPtr services, std::string line);

}  // namespace korvane
