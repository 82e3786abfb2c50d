// The program as a person starts it (the launch screen with the start-up wiring, the built-in
// plugins synced in), driven through what they reach: the collection tree's Import button answered
// in the real file dialog.
#include "commands/studio_action_wiring.h"
#include "commands/studio_services.h"
#include "commands/unavailable_actions.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "shell/launch_screen.h"
#include "shell/subsystem_wiring.h"
#include "workspace/workspace_store.h"
#include "support/file_dialog_answer.h"
#include "support/temp_support_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>


namespace korvane {
namespace {

constexpr int kStartMs = 60000;
constexpr int kAnswerMs = 15000;

class WiredProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useWidgetFileDialogs();
    LaunchWiring wiring = wireSubsystems();
    screen = std::make_unique<LaunchScreen>(wiring.steps, wiring.rootBuilder);
    screen->resize(1380, 900);
    screen->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() != LaunchScreen::State::Waiting; }, kStartMs));
    ASSERT_EQ(screen->state(), LaunchScreen::State::Done) << screen->errorText().toStdString();
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
    screen.reset();
  }

  StudioView* mainView() const {
    for (StudioView* view : screen->findChildren<StudioView*>())
      if (view->state().role() == StudioViewRole::main) return view;
    return nullptr;
  }
  WorkspaceStore* store() const {
    StudioView* view = mainView();
    return view ? view->state().store() : nullptr;
  }
  // The visible button with the object name, once the built-in plugins have put it on screen.
  QAbstractButton* shownButton(const QString& name) const {
    QAbstractButton* found = nullptr;
    (void)QTest::qWaitFor([&] {
      for (QAbstractButton* button : screen->findChildren<QAbstractButton*>(name))
        if (button->isVisible() && button->isEnabled()) found = button;
      return found != nullptr;
    }, kStartMs);
    return found;
  }
  // The text of a visible message dialog that contains `part`, waiting for it.
  QString shownMessage(const QString& part) const {
    QString text;
    (void)QTest::qWaitFor([&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        for (QLabel* label : widget->findChildren<QLabel*>("dialogMessage"))
          if (label->text().contains(part)) text = label->text();
      }
      return !text.isEmpty();
    }, kAnswerMs);
    return text;
  }
  bool holdsCollection(const std::string& name) const {
    WorkspaceStore* s = store();
    if (!s) return false;
    for (const auto& collection : s->collections)
      if (collection->name == name) return true;
    return false;
  }

  test::TempSupportDir support;
  std::unique_ptr<LaunchScreen> screen;
};

// Every family of actions is served by its subsystem in the wired program: none is left to the
// stand-in that answers "... is not available yet.".
TEST_F(WiredProgram, NoActionFamilyIsLeftToTheStandIn) {
  StudioView* view = mainView();
  ASSERT_NE(view, nullptr);
  const ActionFamilies& families = studioServicesOf(view->state())->families;
  const std::pair<const char*, const void*> served[] = {
      {"files", dynamic_cast<const UnavailableActions*>(families.files.get())},
      {"collections", dynamic_cast<const UnavailableActions*>(families.collections.get())},
      {"platform", dynamic_cast<const UnavailableActions*>(families.platform.get())},
      {"bluetooth", dynamic_cast<const UnavailableActions*>(families.bluetooth.get())},
      {"mcp", dynamic_cast<const UnavailableActions*>(families.mcp.get())},
      {"media", dynamic_cast<const UnavailableActions*>(families.media.get())},
  };
  for (const auto& [family, standIn] : served) EXPECT_EQ(standIn, nullptr) << family;
}

}  // namespace
}  // namespace korvane
