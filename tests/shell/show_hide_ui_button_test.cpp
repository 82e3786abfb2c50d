// The toolbar's eye button opens the "Show / Hide UI" dialog on the shell's current definition; what
// the dialog hides brings up the floating "Show hidden UI" button, and a view's own hidden targets are
// none of its business.
#include "commands/show_hide_ui_dialog.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "shell/workspace_shell.h"
#include "support/temp_support_dir.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

class ShowHideUiButton : public ::testing::Test {
 protected:
  ShowHideUiButton() {
    TargetRegistry::instance().clear();
    window.resize(1200, 800);
    shell = new WorkspaceShell(&store, nullptr, nullptr, &window);
    shell->setGeometry(0, 0, 1200, 800);
    window.show();
    Json layout{{"type", "row"},
                {"id", "root"},
                {"children", Json::array({{{"type", "panel"}, {"id", "mainPanel"}, {"flex", 1}},
                                          {{"type", "text"}, {"id", "status"}, {"value", "ok"}}})}};
    shell->setAppDefinition(Json{{"title", "Shell"}, {"layout", layout}});
    settle();
  }
  ~ShowHideUiButton() override {
    if (auto* dialog = window.findChild<ShowHideUiDialog*>()) dialog->reject();
    settle();
    TargetRegistry::instance().clear();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  bool floatingShown() {
    auto* button = shell->findChild<QToolButton*>("showAllHiddenUiButton");
    return button && button->isVisibleTo(shell);
  }
  QListWidgetItem* row(ShowHideUiDialog* dialog, const std::string& id) {
    for (int i = 0; i < dialog->rowList()->count(); ++i)
      if (ShowHideUiDialog::rowId(dialog->rowList()->item(i)) == id) return dialog->rowList()->item(i);
    return nullptr;
  }

  test::TempSupportDir dir;
  WorkspaceStore store;
  QWidget window;
  WorkspaceShell* shell = nullptr;
};

TEST_F(ShowHideUiButton, TheEyeButtonOpensTheDialogWhoseTapsDriveTheFloatingButton) {
  // Hidden by a plugin action in the main view only: the dialog still shows it as visible.
  shell->mainStudioView()->state().setRuntimeTargetHidden("status", true);
  auto* eye = shell->findChild<QToolButton*>("hiddenTargetsButton");
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->toolTip(), "Show or hide UI by id");
  eye->click();
  settle();
  auto* dialog = window.findChild<ShowHideUiDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());
  ASSERT_NE(row(dialog, "status"), nullptr);
  EXPECT_FALSE(ShowHideUiDialog::rowShowsHidden(row(dialog, "status")));
  EXPECT_FALSE(floatingShown());

  // Counted rather than awaited: a change whose save has nothing new to write completes at once.
  QSignalSpy applied(dialog, &ShowHideUiDialog::changeApplied);
  auto appliedTimes = [&](int n) { return QTest::qWaitFor([&] { return applied.count() >= n; }, 20000); };
  QListWidget* list = dialog->rowList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row(dialog, "mainPanel")).center());
  ASSERT_TRUE(appliedTimes(1));
  settle();
  EXPECT_EQ(store.pluginData["runtimeHiddenTargets"], Json::array({"mainPanel"}));
  EXPECT_TRUE(floatingShown());

  // A second tap on the same row, far enough apart not to make a double click of the two.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row(dialog, "mainPanel")).center(),
                    QApplication::doubleClickInterval() + 100);
  ASSERT_TRUE(appliedTimes(2));
  settle();
  EXPECT_EQ(store.pluginData["runtimeHiddenTargets"], Json::array());
  EXPECT_FALSE(floatingShown());

  dialog->showAllButton()->click();
  ASSERT_TRUE(appliedTimes(3));
  EXPECT_TRUE(shell->mainStudioView()->state().runtimeUiRegistry().containsHidden("status"))
      << "Show all leaves the view's own hidden targets alone";
}

// A node's `classes` holding a nested list: the row's class line names texts only, never the list's
// JSON text, whether the classes come from the layout or from the node's target record.
TEST_F(ShowHideUiButton, ClassLinesNameOnlyTexts) {
  Json layout{{"type", "row"},
              {"id", "root"},
              {"children", Json::array({{{"type", "text"},
                                         {"id", "tagged"},
                                         {"value", "t"},
                                         {"classes", Json::array({"x", Json::array({"y", "z"}), 5})}}})}};
  shell->setAppDefinition(Json{{"title", "Shell"}, {"layout", layout}});
  settle();
  ASSERT_TRUE(store.pluginData["uiTargetRegistry"].contains("tagged"));
  shell->findChild<QToolButton*>("hiddenTargetsButton")->click();
  settle();
  auto* dialog = window.findChild<ShowHideUiDialog*>();
  ASSERT_NE(dialog, nullptr);
  QListWidgetItem* item = row(dialog, "tagged");
  ASSERT_NE(item, nullptr);
  const std::string line = item->toolTip().toStdString();
  EXPECT_NE(line.find(".x"), std::string::npos) << line;
  EXPECT_EQ(line.find('['), std::string::npos) << line;
  EXPECT_EQ(line.find('"'), std::string::npos) << line;
}

}  // namespace
}  // namespace korvane
