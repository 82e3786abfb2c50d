// A form's submit reaching a real plugin command: the plugin reads the values from its payload, and
// what it answers is applied on the studio.
#include "commands/command_router.h"
#include "commands/plugin_forms.h"
#include "fake_command_subsystems.h"
#include "fake_studio.h"
#include "plugins/js_worker.h"
#include "support/await_task.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;

std::string fixture(const char* name) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/commands/") + name);
  file.open(QIODevice::ReadOnly);
  return file.readAll().toStdString();
}

// The studio's command host over a real router.
class RouterHost final : public StudioCommandHost {
 public:
  // Takes the router over, so it lives as long as the services hold this host.
  explicit RouterHost(CommandRouter router) : router_(std::move(router)) {}
  // The one member with an effect. The rest do nothing or answer empty, so what the test sees can
  // come only from the command and its answer.
  QCoro::Task<Json> executeCommand(std::string command, Json args) override {
    return router_.executeCommand(std::move(command), std::move(args));
  }
  void syncManagerStore() override {}
  void scheduleAppRebuild() override {}
  QCoro::Task<> rebuildAppDefinition() override { co_return; }
  std::vector<std::string> sortedPluginIds() const override { return {}; }
  void selectPluginAfterInstall(Json, std::vector<std::string>) override {}
  QCoro::Task<bool> applyBusAction(Json) override { co_return false; }

 private:
  CommandRouter router_;
};

class SubmitOnce final : public FormDialogs {
 public:
  // Works only for a form with a text field "count", since the pointer to its text is used without
  // a check.
  QCoro::Task<bool> showForm(FormSetup, std::shared_ptr<FormState> state) override {
    *state->text("count") = " 3 ";
    // Values that are not typed text sit in `fixed` as Json, so the tick is a real true and not
    // the text "true".
    state->fixed["agree"] = true;
    co_return true;
  }
};

// The engine's test settings for as long as a test runs.
struct TestEnvironment {
  TestEnvironment() { setTestEnvironment(true); }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early, so the setting
  // does not leak into later tests.
  ~TestEnvironment() { setTestEnvironment(false); }
};

TEST(PluginFormSubmit, ThePluginReadsTheValuesFromItsPayload) {
  // Declared first and so destroyed last: the setting holds until the studio and the subsystems
  // are gone.
  TestEnvironment environment;
  test::FakeStudio studio;
  auto subsystems = std::make_shared<test::FakeCommandSubsystems>();
  subsystems->plugins = {CommandPluginInfo{"form-submit", "Form Submit", fixture("form_submit_plugin.js"), true, {}}};
  // Maps the command's name to the plugin that runs it; the id has to match the one given to the
  // plugin above.
  subsystems->registry["formSubmit.save"] = "form-submit";
  studio.services->host = std::make_shared<RouterHost>(test::routerOver(subsystems));

  const Json action{{"__action", "showForm"},
                    {"submitCommand", "formSubmit.save"},
                    {"fields", Json::array({{{"name", "count"}, {"type", "number"}},
                                            {{"name", "agree"}, {"type", "checkbox"}},
                                            {{"name", "tags"}, {"type", "mapEditor"}, {"value", {{"a", 1}}}}})}};
  test::awaitTask(showPluginForm(studio.services, std::make_shared<SubmitOnce>(), action, 1ms));
  // These are the studio's own dialogs, not the form's. The one shown is the plugin's answer to
  // the submit.
  ASSERT_EQ(studio.dialogs->shown.size(), 1u);
  EXPECT_EQ(studio.dialogs->shown[0].title, "Saved");
  // " 3 " arrives as the number 3, whereas the map editor's 1 arrives as the text "1", because its
  // rows hold text.
  EXPECT_EQ(studio.dialogs->shown[0].message, R"({"count":3,"agree":true,"tags":{"a":"1"}})");
}

}  // namespace
}  // namespace korvane
