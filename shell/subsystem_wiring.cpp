/*
 * Registers the node builders, studio hooks and action family makers, and builds the two start-up
 * steps that the launch screen is handed. wireSubsystems registers first and then returns the
 * steps together with the root builder, so the registrations are in place before a step can run.
 * The store step loads the workspace, and the host step then wires a plugin host on that same
 * store, lets the caller prepare it and starts it. The once flag is the only state kept here
 * between calls.
 */
#include "shell/subsystem_wiring.h"

#include "ai/plugin_builder_panel.h"
#include "commands/collection_tree_actions.h"
#include "commands/component_inspect_dialog.h"
#include "commands/host_command_context.h"
#include "ai/audio_transcription.h"
#include "bridges/action_family_makers.h"
#include "commands/node_event_handler.h"
#include "commands/plugin_list_actions.h"
#include "commands/workflow_recorder_toolbar.h"
#include "core/preference_tidy.h"
#include "core/tasks.h"
#include "plugins/builtin_plugin_sync.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_startup.h"
#include "renderer/accordion_node.h"
#include "renderer/basic_content_nodes.h"
#include "renderer/body_editor_node.h"
#include "renderer/collection_tree_node.h"
#include "renderer/colour_picker_node.h"
#include "renderer/core_targets.h"
#include "renderer/debug_console_node.h"
#include "renderer/drag_drop_nodes.h"
#include "renderer/embedded_content_nodes.h"
#include "renderer/flow_canvas_node.h"
#include "renderer/headers_editor_node.h"
#include "renderer/layout_nodes.h"
#include "renderer/plugin_list_node.h"
#include "renderer/response_viewer_node.h"
#include "renderer/slot_node.h"
#include "renderer/splitter_node.h"
#include "commands/curl_editor_commands.h"
#include "renderer/request_tabs.h"
#include "renderer/tab_button_node.h"
#include "shell/app_root.h"
#include "workspace/workspace_load.h"
#include "workspace/workspace_store.h"

#include <mutex>

namespace korvane {
namespace {

QCoro::Task<> loadStoreStep(WorkspaceStore* store) {
  // The script engine starts on its own thread while the workspace is read: the plugins need it next.
  startDetached(CommandWorker::shared().startWorker(), QStringLiteral("script worker start"));
  // Awaited, so the preference tidy below starts only after a load that succeeded. An error leaves
  // the coroutine here, skips the tidy and reaches whoever awaits the step.
  co_await loadWorkspaceState(*store, MergeSave::Start);
  startPreferenceTidy();
}

}  // namespace

void registerStudioSubsystems() {
  static std::once_flag once;
  // A second thread calling in meanwhile waits until the first has finished. If a registration
  // throws, the flag stays unset and the next call runs the whole list again.
  std::call_once(once, [] {
    registerDebugConsoleBuilder();
    registerResponseViewerBuilders();
    registerLayoutNodeBuilders();
    registerBasicContentBuilders();
    registerAccordionNodeBuilders();
    registerEmbeddedContentBuilders();
    registerSplitterNodeBuilder();
    registerColourPickerNodeBuilder();
    registerFlowCanvasBuilder();
    registerSlotBuilder();
    registerDragDropNodeBuilders();
    registerTabButtonBuilder();
    registerRequestTabStripBuilder();
    registerRequestCurlEditorBuilder(curlEditorCallbacks);
    registerCollectionTreeBuilders();
    registerPluginListBuilders();
    setPluginListActions(std::make_shared<StudioPluginListActions>());
    registerHeadersEditorBuilder();
    registerBodyEditorBuilder();
    registerWorkflowRecorderBuilders();
    registerPluginBuilderNodeBuilders();
    installCoreTargetSeeding();
    installNodeEvents();
    installComponentInspect();
    // The subsystems that serve a family of actions; a family none serves keeps its stand-in.
    std::vector<ActionFamilyMaker> makers = bridgeActionFamilyMakers();
    makers.insert(makers.begin(), audioTranscriptionFamilyMaker());  // first: the media bridge hands on to it
    makers.push_back(collectionTreeFamilyMaker());
    makers.push_back(pluginDirectoryPickerMaker());  // last: it wraps whatever serves the files family
    installActionFamilyMakers(std::move(makers));
    setCollectionTreeEvents(std::make_shared<CommandCollectionTreeEvents>());
  });
}

// The host comes back wired but not started, as a plain pointer that the caller has to take over.
PluginHost* makePluginHost(WorkspaceStore& store) {
  auto* host = new PluginHost(store);
  wireHostCommandRouter(*host);
  wirePluginInstallDialogs(*host);
  host->setBackgroundSync([](PluginHost* started) { return refreshCriticalPluginsInBackground(started); });
  return host;
}

// `prepare` is taken by value, so the coroutine keeps its own copy while suspended; the store is
// only a pointer and has to outlive the start.
QCoro::Task<QObject*> startWiredPluginHost(WorkspaceStore* store, PluginHostPreparation prepare) {
  PluginHost* host = makePluginHost(*store);
  // Calling an empty std::function throws, and the default argument is an empty one.
  if (prepare) prepare(*host);
  co_return co_await startPluginHost(host);
}

StartupSteps defaultStartupSteps(PluginHostPreparation prepare) {
  StartupSteps steps;
  steps.loadStore = loadStoreStep;
  // Captured by copy because the step runs after this function has returned.
  steps.startHost = [prepare](WorkspaceStore* store) { return startWiredPluginHost(store, prepare); };
  return steps;
}

LaunchWiring wireSubsystems() {
  registerStudioSubsystems();
  // Only the builder's address is passed on; no root is built here.
  return LaunchWiring{defaultStartupSteps(), &buildApplicationRoot};
}

}  // namespace korvane
