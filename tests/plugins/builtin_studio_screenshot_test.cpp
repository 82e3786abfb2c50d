// The studio as a first start shows it: every built-in plugin of the bundle run through the real
// engine with the start preset's theme values, the published definition drawn by the application root
// in a 1380 x 900 window, and the picture written as a PNG into the test output for a person to look at.
#include "plugins/app_definition_rebuild.h"
#include "plugins/builtin_plugin_sync.h"
#include "rebuild_fake_host.h"
#include "renderer/accordion_node.h"
#include "renderer/studio_view.h"
#include "support/app_root_window.h"
#include "support/log_capture.h"
#include "support/wait_task.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane {
namespace {

// The window rectangle a target reported after layout (empty when it has none).
QRectF rectOf(const std::string& id) {
  auto it = TargetRegistry::instance().targetRects.find(id);
  return it == TargetRegistry::instance().targetRects.end() ? QRectF() : it->second;
}

// The texts a drawn control shows: its labels, button captions, field hints, box and section titles,
// and the tooltips of icon-only buttons.
QStringList shownTexts(QWidget* control) {
  QStringList texts;
  auto add = [&texts](const QString& text) {
    if (!text.trimmed().isEmpty()) texts << text;
  };
  QList<QWidget*> widgets = control->findChildren<QWidget*>();
  widgets.prepend(control);
  for (QWidget* w : widgets) {
    if (auto* label = qobject_cast<QLabel*>(w)) add(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) add(edit->placeholderText()), add(edit->text());
    if (auto* box = qobject_cast<QGroupBox*>(w)) add(box->title());
    if (auto* title = qobject_cast<ElidedLabel*>(w)) add(title->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->icon().isNull()) add(button->toolTip());
  }
  return texts;
}

// Every node of the definition that carries a caption of its own (a non-empty text under one of the
// keys a node can show), as (id, caption) pairs; bound nodes are left out, their text may be empty.
void collectCaptioned(const Json& node, std::vector<std::pair<std::string, std::string>>& out) {
  if (node.is_array()) {
    for (const Json& child : node) collectCaptioned(child, out);
    return;
  }
  if (!node.is_object()) return;
  if (node.contains("type") && node.contains("id") && node["id"].is_string() && !node.contains("bind")) {
    for (const char* key : {"text", "value", "label", "title"}) {
      const Json* caption = find(node, key);
      if (caption && caption->is_string() && !caption->get<std::string>().empty()) {
        out.emplace_back(node["id"].get<std::string>(), caption->get<std::string>());
        break;
      }
    }
  }
  for (const auto& [key, value] : node.items())
    if (key != "dragData" && key != "payload") collectCaptioned(value, out);
}

TEST(BuiltInStudioScreenshot, TheFirstStartStudioIsDrawnAndWrittenAsPng) {
  setTestEnvironment(true);
  test::FakeRebuildHost host;
  QDirIterator it(QStringLiteral(":/critical plugins"), {QStringLiteral("*.js")}, QDir::Files);
  QStringList names;
  while (it.hasNext()) names << it.next().section(QLatin1Char('/'), -1);
  names.sort();
  ASSERT_FALSE(names.isEmpty());
  for (const QString& name : names)
    host.plugins.push_back(test::pluginFromSource(name.chopped(3).toStdString(), test::builtInPluginSource(name)));
  host.data = Json{{kThemePluginId, startPresetThemeValues()}, {"curlImport", {{"inline", true}}}};

  test::LogCapture log;
  AppDefinitionRebuild rebuild(host);
  test::waitForTask(rebuild.rebuildAppDefinition());
  EXPECT_FALSE(log.contains("transformApp failed")) << log.lines.join("\n").toStdString();
  setTestEnvironment(false);

  TargetRegistry::instance().clear();
  test::AppRootWindow shown(1380, 900);
  AppRoot* root = shown.root;
  root->setAppDefinition(host.definition);
  for (int i = 0; i < 8; ++i) QApplication::processEvents();
  ASSERT_NE(root->defaultStudioView(), nullptr);
  root->defaultStudioView()->refreshTargetRects();

  // The composer sits inside the main panel, between the two side panels.
  const QRectF left = rectOf("leftSidebar"), main = rectOf("mainPanel"), right = rectOf("rightPanel");
  ASSERT_FALSE(main.isEmpty());
  EXPECT_LE(left.right(), main.left() + 1);
  EXPECT_LE(main.right(), right.left() + 1);
  for (const char* id : {"requestTabsPluginStrip", "requestTopBar", "headersEditor", "bodyEditor", "responseViewer"}) {
    EXPECT_NE(TargetRegistry::instance().record(id), nullptr) << id;
    const QRectF r = rectOf(id);
    EXPECT_TRUE(main.adjusted(-1, -1, 1, 1).contains(r.topLeft())) << id;
  }
  EXPECT_LT(rectOf("requestTabsPluginStrip").top(), rectOf("requestTopBar").top() + 1);

  // Every node the built-in plugins place has a builder: no placeholder is drawn.
  for (const QLabel* label : shown.window.findChildren<QLabel*>())
    EXPECT_FALSE(label->text().startsWith(QStringLiteral("Unknown node type"))) << label->text().toStdString();

  // Every caption a plugin gave is shown: a node drawn empty means the plugin put its text where the
  // node's builder does not read it.
  std::vector<std::pair<std::string, std::string>> captioned;
  collectCaptioned(mapOf(host.definition, "layout"), captioned);
  int checked = 0;
  for (const auto& [id, caption] : captioned) {
    auto it = TargetRegistry::instance().targetContexts.find(id);
    if (it == TargetRegistry::instance().targetContexts.end() || !it->second) continue;
    ++checked;
    EXPECT_FALSE(shownTexts(it->second).isEmpty()) << id << " drawn without its caption \"" << caption << "\"";
  }
  for (const char* id : {"starterHubTitle", "starterHubCurrent", "appStudioHeading", "workflowStudioEmpty"})
    EXPECT_TRUE(std::any_of(captioned.begin(), captioned.end(), [id](const auto& c) { return c.first == id; })) << id;
  EXPECT_GT(checked, 20);

  const QString file = test::testOutputFile("builtin_studio.png");
  // Checked in memory: another run of the suite may be writing the same file.
  const QImage image = shown.window.grab().toImage();
  ASSERT_TRUE(image.save(file, "PNG"));
  EXPECT_EQ(image.size(), QSize(1380, 900));
  // The preset's main panel colour (#ffffff) and side panel colour (#f1f5f9) are what is drawn.
  EXPECT_EQ(image.pixelColor(main.center().toPoint().x(), static_cast<int>(main.bottom()) - 20), QColor("#ffffff"));
  EXPECT_EQ(image.pixelColor(static_cast<int>(right.center().x()), static_cast<int>(right.bottom()) - 20),
            QColor("#f1f5f9"));
  TargetRegistry::instance().clear();
}

}  // namespace
}  // namespace korvane
