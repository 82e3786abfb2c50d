#pragma once
// The state of one studio view (the main layout, a plugin modal's content or a drawer panel): what the
// renderer, the command queue, the action dispatchers and the panels keep between two builds of that
// view. Lives as long as its StudioView; "still mounted" is a QPointer to it.

#include "core/json.h"
#include "renderer/runtime_ui_registry.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace korvane {

class NodeEvents;
class PluginHost;
class StudioView;
class WorkspaceStore;

// Where a studio view is made. Only the main layout resets the process-wide target registry at each
// of its builds; a modal's content and a drawer panel never do.
enum class StudioViewRole { main, modal, drawer };

// The text, caret and selection of one input, kept by the view so that they outlive the control that
// shows them. Programmatic sets that equal the current text change nothing.
class TextController : public QObject {
  Q_OBJECT
 public:
  explicit TextController(QObject* parent = nullptr) : QObject(parent) {}
  const QString& text() const { return text_; }
  int cursorPosition() const { return cursor_; }
  // Sets the text with the caret at the end; nothing happens when the text is already equal.
  void setText(const QString& text);
  // Records what a control shows after a user edit or caret move (no signal).
  void syncFromControl(const QString& text, int cursor) {
    text_ = text;
    cursor_ = cursor;
  }
  void clear();  // empty text, caret at 0
 signals:
  void textSet(const QString& text);

 private:
  QString text_;
  int cursor_ = 0;
};

class StudioViewState : public QObject {
  Q_OBJECT
 public:
  StudioViewState(StudioView* view, WorkspaceStore* store, PluginHost* host, StudioViewRole role);
  ~StudioViewState() override;

  WorkspaceStore* store() const { return store_; }
  PluginHost* host() const { return host_; }
  StudioView* view() const;
  StudioViewRole role() const { return role_; }
  bool inDrawer() const { return role_ == StudioViewRole::drawer; }
  // Whether each build starts the process-wide target registry afresh (only the main layout does);
  // elsewhere a generated id already registered by an earlier build takes the next free suffix.
  bool resetsTargetRegistry() const { return role_ == StudioViewRole::main; }
  // Whether the view is still on screen; work that continues after a wait checks it first.
  bool mounted() const;

  // The root node that the view renders (layout root, modal content or drawer panel), as last given.
  const Json& rootNode() const { return rootNode_; }

  // Rebuilds the view once in the next event-loop turn; several calls give one rebuild.
  void scheduleRebuild();

  // The view's runtime UI registry, made at first use with scheduleRebuild as its change callback.
  RuntimeUiRegistry& runtimeUiRegistry();
  bool hasRuntimeUiRegistry() const { return registry_ != nullptr; }

  // Forwarders to the registry.
  void setRuntimeOverride(std::string_view target, const Json& patch, const std::string& owner = {});
  void setRuntimeTargetHidden(std::string_view target, bool hidden);
  void showAllRuntimeTargets();
  Json runtimeOverridesFor(std::string_view target) const;
  void clearRuntimeOverrides(std::string_view target);
  void clearRuntimeReplacements(std::string_view target);
  void clearRuntimeMutations(std::string_view target);

  // The notice at the bottom of the view, 4 seconds unless told otherwise.
  void showNotice(const QString& text, int durationMs = 4000);

  // Where the view's controls report presses, choices and input commands: the view's own handler
  // when it has one, else the one installed for the process (setNodeEvents in node_events.h).
  NodeEvents& nodeEvents() const;
  void setNodeEvents(std::shared_ptr<NodeEvents> events) { nodeEvents_ = std::move(events); }

  // Renderer and runtime layer.
  int targetIdCounter = 0;
  // In a view that does not reset the registry: the generated target ids of the running and of the
  // last build, by base id (see deriveTargetIdWithCounter) in build order. The k-th node of a base is matched
  // with last build's k-th, whose id took another suffix.
  std::unordered_map<std::string, std::vector<std::string>> generatedIds;
  std::unordered_map<std::string, std::vector<std::string>> previousGeneratedIds;
  std::unordered_map<std::string, std::string> nodeSignatures;  // canonical id -> compact JSON
  std::map<std::string, bool> accordionExpanded;
  std::map<std::string, bool> accordionNodeExpanded;
  std::map<std::string, int> accordionSeenRevisions;
  std::map<std::string, int> accordionRevisions;
  std::string lastResponseJson;

  // Live inputs (per view). Controllers keep their registration order.
  std::vector<std::pair<std::string, TextController*>> inputControllers;
  TextController* inputController(const std::string& inputId) const;
  TextController* ensureInputController(const std::string& inputId, const QString& initialText = {});
  // Gives an input's controller, focus handle and pending commit a new key (its node's generated id
  // changed), when the new key has no controller yet. False when there was nothing to move.
  bool moveInputKey(const std::string& from, const std::string& to);
  std::map<std::string, QPointer<QWidget>> inputFocusHandles;
  std::map<std::string, QPointer<QTimer>> inputCommitTimers;
  Json pendingBindEdits = Json::object();

  // Command queue bookkeeping (the queue itself lives in an extension, see below).
  QPointer<QTimer> queueDrainTimer;
  bool queueDraining = false;
  QDateTime studioInteractionAt = QDateTime::fromMSecsSinceEpoch(0);

  // Panels and searches.
  QString collectionSearchText;
  TextController* collectionSearchController = nullptr;
  std::set<std::string> searchCollapsedKeys;
  QString pluginSearchText;
  TextController* pluginSearchController = nullptr;  // made at first use
  std::string selectedPluginId;                       // "" when none
  std::set<std::string> togglingPluginIds;
  bool aiBuilderOpen = false;
  QString rightPluginSearchText;
  TextController* rightPluginSearchController = nullptr;  // made at first use

  // Targets, recorder and other actions.
  bool replayInProgress = false;
  bool mcpRunInProgress = false;
  std::set<std::string> instructionFieldsLoaded;
  std::set<std::string> apiKeyFieldsLoaded;

  // The request-tab revision; raising it rebuilds the view.
  int requestTabRevision() const { return requestTabRevision_; }
  void raiseRequestTabRevision();

  // Per-view state that other subsystems attach (the command queue, progressive children...):
  // one object per type, made at first use and released with the view state.
  template <class T>
  T& extension() {
    auto& slot = extensions_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }

 signals:
  void requestTabRevisionChanged(int revision);
  void noticeShown(const QString& text);

 private:
  friend class StudioView;
  QPointer<StudioView> view_;
  WorkspaceStore* store_;
  PluginHost* host_;
  StudioViewRole role_;
  Json rootNode_ = Json::object();
  std::unique_ptr<RuntimeUiRegistry> registry_;
  std::shared_ptr<NodeEvents> nodeEvents_;
  int requestTabRevision_ = 0;
  std::unordered_map<std::type_index, std::shared_ptr<void>> extensions_;
};

// Process-wide input id -> bind path, shared by every studio view.
std::map<std::string, std::string>& inputBinds();

}  // namespace korvane
