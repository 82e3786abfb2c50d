// The stand-in for subsystems not built yet: each entry point shows its own "not available yet"
// sentence on the view and nothing else, and a real studio view is given it for every family.
#include "commands/unavailable_actions.h"

#include "commands/builtin_add_targets.h"
#include "commands/collection_actions.h"
#include "commands/feature_unavailable.h"
#include "commands/studio_action_wiring.h"
#include "fake_studio.h"
#include "renderer/studio_view.h"
#include "support/await_task.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

TEST(UnavailableActions, EachEntryPointNamesItsFeature) {
  test::FakeStudio studio;
  auto standIn = std::make_shared<UnavailableActions>(studio.view);
  const ActionFamilies families = UnavailableActions::families(standIn);
  struct Case {
    ActionEntry entry;
    const char* message;
  };
  const Case cases[] = {
      {ActionEntry::saveFile, "Saving files is not available yet."},
      {ActionEntry::showForm, "Showing plugin forms is not available yet."},
      {ActionEntry::editPluginData, "The plugin data editor is not available yet."},
      {ActionEntry::scanDirectoryPicker, "Scanning plugin directories is not available yet."},
      {ActionEntry::collectionAction, "Running collection actions is not available yet."},
      {ActionEntry::platform, "Running platform actions is not available yet."},
      {ActionEntry::bluetooth, "Bluetooth is not available yet."},
      {ActionEntry::mcp, "Running MCP actions is not available yet."},
      {ActionEntry::requestMicrophone, "Microphone access is not available yet."},
      {ActionEntry::requestCamera, "Camera access is not available yet."},
      {ActionEntry::startAudioRecording, "Audio recording is not available yet."},
      {ActionEntry::stopAudioRecording, "Audio recording is not available yet."},
      {ActionEntry::nativeVoiceStart, "Voice recording is not available yet."},
      {ActionEntry::nativeVoiceStopAndTranscribe, "Voice recording is not available yet."},
      {ActionEntry::transcribeAudio, "Audio transcription is not available yet."},
  };
  for (const auto& c : cases) {
    studio.dialogs->shown.clear();
    awaitTask(runActionEntry(families, c.entry, Json::object()));
    ASSERT_EQ(studio.dialogs->shown.size(), 1u) << c.message;
    EXPECT_EQ(studio.dialogs->shown[0].title, kNotAvailableTitle);
    EXPECT_EQ(studio.dialogs->shown[0].message, c.message);
  }

  studio.dialogs->shown.clear();
  awaitTask(standIn->promptNewCollection({}));
  awaitTask(standIn->promptSaveToCollection({}));
  awaitTask(standIn->triggerTargetById("t"));
  EXPECT_FALSE(awaitTask(standIn->triggerBuiltInTarget("requestTabsFixed.newTab")));
  standIn->startRecording();
  awaitTask(standIn->stopRecordingWithPrompt());
  standIn->recordInteraction("click", Json::object());  // nothing records: no message
  std::vector<std::string> messages;
  for (const auto& shown : studio.dialogs->shown) messages.push_back(shown.message);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Creating collections is not available yet.",
                          "Saving requests to collections is not available yet.",
                          "Triggering targets is not available yet.",
                          "Opening request tabs is not available yet.",
                          "Workflow recording is not available yet.",
                          "Workflow recording is not available yet.",
                      }));
  EXPECT_TRUE(studio.calls.empty());
}

TEST(UnavailableActions, StaysSilentOnceTheViewIsGoneOrHidden) {
  auto standIn = std::make_shared<UnavailableActions>(std::weak_ptr<StudioViewAccess>());
  awaitTask(standIn->saveFile(Json::object()));  // no view: nothing to show it on, and no failure

  test::FakeStudio studio;
  studio.mounted = false;
  auto hidden = std::make_shared<UnavailableActions>(studio.view);
  awaitTask(hidden->runMcpAction(Json::object()));
  EXPECT_TRUE(studio.dialogs->shown.empty());
}

// A real view's services: every family not built yet, and the targets, answer through the stand-in.
TEST(UnavailableActions, RealViewsUseTheStandInForUnbuiltSubsystems) {
  WorkspaceStore store;
  QWidget window;
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  StudioServicesPtr services = studioServicesOf(view->state());
  const ActionFamilies& f = services->families;
  // The platform bridge serves platform actions and saving files (see tests/bridges).
  EXPECT_EQ(std::dynamic_pointer_cast<UnavailableActions>(f.files), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<UnavailableActions>(f.platform), nullptr);
  // The forms' collection actions, wrapped by the collection tree for its New Collection dialog.
  EXPECT_EQ(std::dynamic_pointer_cast<UnavailableActions>(f.collections), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<UnavailableActions>(f.bluetooth), nullptr);  // the Bluetooth bridge
  EXPECT_EQ(std::dynamic_pointer_cast<UnavailableActions>(f.mcp), nullptr);  // served by the MCP client
  EXPECT_EQ(std::dynamic_pointer_cast<UnavailableActions>(f.media), nullptr);  // the media bridge
  // The built-in targets and trigger by id; the recorder still answers through the stand-in.
  EXPECT_NE(std::dynamic_pointer_cast<BuiltInTargets>(services->targets), nullptr);
  EXPECT_NE(services->nodeActions, nullptr);  // the node action handler, not the dispatcher's stand-in
  // Without a plugin host, commands are not available.
  EXPECT_THROW(awaitTask(services->host->executeCommand("x", Json::object())), AppException);
}

}  // namespace
}  // namespace korvane
