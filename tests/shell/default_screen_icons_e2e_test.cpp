// End to end: on a desktop without any icon theme (as a bare X server gives), every icon of the
// program's default screen is drawn from the program's own icon set: no button, field action or
// picture of the screen shows an empty icon.
#include "renderer/accordion_node.h"
#include "renderer/studio_view.h"
#include "shell/app_root.h"
#include "shell/workspace_shell.h"
#include "support/wired_program.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// True when the icon draws at least one visible pixel at 16 x 16.
bool drawsSomething(const QIcon& icon) {
  if (icon.isNull()) return false;
  const QImage image = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

// A name for a control in failure messages: its object name and tooltip.
std::string nameOf(const QObject* o) {
  QString text = QString::fromLatin1(o->metaObject()->className()) + " " + o->objectName();
  for (const QObject* p = o->parent(); p && text.size() < 300; p = p->parent())
    if (!p->objectName().isEmpty()) text += " < " + p->objectName();
  if (auto* w = qobject_cast<const QWidget*>(o); w && !w->toolTip().isEmpty()) text += " (" + w->toolTip() + ")";
  if (auto* a = qobject_cast<const QAction*>(o); a && !a->toolTip().isEmpty()) text += " (" + a->toolTip() + ")";
  return text.toStdString();
}

class NoIconTheme {
 public:
  NoIconTheme() : name_(QIcon::themeName()), paths_(QIcon::themeSearchPaths()), fallback_(QIcon::fallbackThemeName()),
                  fallbackPaths_(QIcon::fallbackSearchPaths()) {
    QIcon::setThemeSearchPaths({});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("korvane-test-no-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("korvane-test-no-theme"));
  }
  ~NoIconTheme() {
    QIcon::setThemeSearchPaths(paths_);
    QIcon::setFallbackSearchPaths(fallbackPaths_);
    QIcon::setThemeName(name_);
    QIcon::setFallbackThemeName(fallback_);
  }

 private:
  QString name_;
  QStringList paths_;
  QString fallback_;
  QStringList fallbackPaths_;
};

TEST(DefaultScreenIconsEndToEnd, EveryIconIsDrawnWithoutAnIconTheme) {
  NoIconTheme noTheme;
  ASSERT_TRUE(QIcon::fromTheme(QStringLiteral("document-save")).isNull());
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(program.start());
  QWidget* window = program.window.get();
  // The sidebar's collections and plugins open, as a user opens them.
  for (const QString& title : {QStringLiteral("Collections"), QStringLiteral("Plugins"), QStringLiteral("Installed Plugins")}) {
    QWidget* header = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QWidget* candidate : window->findChildren<QWidget*>())
        if (candidate->objectName().endsWith(QStringLiteral(".header")) && candidate->isVisible())
          for (ElidedLabel* label : candidate->findChildren<ElidedLabel*>())
            if (label->text() == title) header = candidate;
      return header != nullptr;
    }, 5000)) << title.toStdString();
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(10, header->height() / 2));
    QApplication::processEvents();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return window->findChild<QLineEdit*>(QStringLiteral("collectionSearchInput")) &&
           window->findChild<QAbstractButton*>(QStringLiteral("createPluginButton"));
  }, 10000));
  QApplication::processEvents();

  // The controls named in reports of blank icons, wherever they sit on the default screen.
  for (const char* name : {"appStateNewWorkspaceButton", "appStateSaveWorkspaceFileButton",
                           "appStateLoadWorkspaceFileButton", "createPluginButton"}) {
    auto* button = window->findChild<QAbstractButton*>(name);
    EXPECT_NE(button, nullptr) << name;
    if (button) EXPECT_TRUE(drawsSomething(button->icon())) << name;
  }
  for (const char* name : {"pluginSearchInput", "collectionSearchInput"}) {
    auto* field = window->findChild<QLineEdit*>(name);
    EXPECT_NE(field, nullptr) << name;
    if (!field) continue;
    EXPECT_FALSE(field->actions().isEmpty()) << name;
    for (const QAction* action : field->actions()) EXPECT_TRUE(drawsSomething(action->icon())) << name;
  }
  auto* clear = window->findChild<QAbstractButton*>("collectionSearchClear");
  EXPECT_NE(clear, nullptr);
  if (clear) EXPECT_TRUE(drawsSomething(clear->icon()));

  // Every shown button with an icon draws it, and so does every tool button without a caption (a
  // theme icon missing on this desktop leaves it blank); field actions too.
  int buttons = 0;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(window)) continue;
    const bool bareToolButton = qobject_cast<QToolButton*>(button) && button->text().trimmed().isEmpty() &&
                                button->findChildren<QWidget*>().isEmpty();
    if (button->icon().isNull() && !bareToolButton) continue;
    ++buttons;
    EXPECT_TRUE(drawsSomething(button->icon())) << "blank icon: " << nameOf(button);
  }
  for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
    if (!field->isVisibleTo(window)) continue;
    for (const QAction* action : field->actions())
      if (action->isVisible()) EXPECT_TRUE(drawsSomething(action->icon())) << "blank field icon: " << nameOf(field);
  }
  EXPECT_GT(buttons, 5);
}

}  // namespace
}  // namespace korvane
