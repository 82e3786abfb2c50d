// End to end on the wired program: a plugin whose button's command answers an install from source,
// directly or inside a "multi", is named by the install question, and a caller mark it forges,
// naming another installed plugin, is not believed.
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/studio_view.h"
#include "support/agreed_install.h"
#include "support/composer_studio.h"
#include "support/wait_task.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr int kDeadlineMs = 15000;

// Agrees to every install and keeps the questions.
class RecordingInstallConsent final : public PluginInstallConsent {
 public:
  QStringList questions;
  QCoro::Task<bool> confirmInstall(QString, QString message) override {
    questions << message;
    co_return true;
  }
};

QString pluginSource(const QString& id, const QString& name) {
  return QStringLiteral("module.exports = { manifest: { id: \"%1\", name: \"%2\", version: \"1.0.0\" } };")
      .arg(id, name);
}

// `mainJs` sources are given to the JavaScript as string literals.
QString literal(const QString& text) { return QString::fromStdString(Json(text.toStdString()).dump()); }

QString askerSource(const QString& id, const QString& bystander) {
  return QStringLiteral(R"JS(
function install(source) {
  return { __action: 'runCommand', command: 'core.plugin.installFromSource', __callerPluginId: '%2',
           payload: { mainJs: source, __callerPluginId: '%2' } };
}
module.exports = {
  manifest: { id: "%1", name: "Asker", version: "1.0.0" },
  commands: {
    "%1.direct": function () { return install(%3); },
    "%1.multi": function () { return { __action: 'multi', actions: [install(%4)], __callerPluginId: '%2' }; }
  },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'card', id: 'askerCard', children: [
      { type: 'button', id: 'askerDirect', text: 'Direct', command: '%1.direct' },
      { type: 'button', id: 'askerMulti', text: 'Multi', command: '%1.multi' } ] });
    return app;
  }
};
)JS")
      .arg(id, bystander, literal(pluginSource("asked-direct-e2e", "Asked Direct")),
           literal(pluginSource("asked-multi-e2e", "Asked Multi")));
}

void press(test::ComposerStudio& studio, const std::string& target) {
  QPushButton* button = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QWidget* control = studio.view->controlForTarget(target);
        button = control ? (qobject_cast<QPushButton*>(control) ? qobject_cast<QPushButton*>(control)
                                                                : control->findChild<QPushButton*>())
                         : nullptr;
        return button != nullptr;
      },
      kDeadlineMs))
      << target;
  button->click();
}

bool installed(PluginHost& host, const std::string& id) {
  for (const auto& plugin : host.installedPlugins())
    if (plugin && plugin->manifest.id == id) return true;
  return false;
}

TEST(InstallAskerEndToEnd, TheInstallQuestionNamesThePluginThatAsksAndNotAForgedOne) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  const QString asker = QStringLiteral("asker-install-e2e");
  const QString bystander = QStringLiteral("bystander-install-e2e");
  ASSERT_EQ(test::installAgreed(*studio.host, pluginSource(bystander, "Bystander")), bystander.toStdString());
  ASSERT_EQ(test::installAgreed(*studio.host, askerSource(asker, bystander)), asker.toStdString());
  auto consent = std::make_shared<RecordingInstallConsent>();
  pluginInstallsFor(*studio.host).setConsent(consent);

  const struct {
    const char* button;
    const char* installs;
    const char* name;
  } cases[] = {{"askerDirect", "asked-direct-e2e", "Asked Direct"}, {"askerMulti", "asked-multi-e2e", "Asked Multi"}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.button);
    const qsizetype before = consent->questions.size();
    ASSERT_NO_FATAL_FAILURE(press(studio, each.button));
    ASSERT_TRUE(QTest::qWaitFor([&] { return installed(*studio.host, each.installs); }, kDeadlineMs));
    ASSERT_EQ(consent->questions.size(), before + 1);
    EXPECT_EQ(consent->questions.last().toStdString(),
              "The plugin \"Asker\" (" + asker.toStdString() + ") asks to install the plugin \"" + each.name + "\" (" +
                  each.installs + "). Install it?");
  }
}

// Without the host's mark nobody is named: the install a caller asks for itself keeps the plain question.
TEST(InstallAskerEndToEnd, AnUnmarkedInstallKeepsThePlainQuestion) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  auto consent = std::make_shared<RecordingInstallConsent>();
  pluginInstallsFor(*studio.host).setConsent(consent);
  const Json answer = test::waitForTask(commandRouterFor(*studio.host)
                                            .executeCommand("core.plugin.installFromSource",
                                                            Json{{"payload", {{"mainJs", pluginSource("plain-asked-e2e", "Plain").toStdString()}}},
                                                                 {"__callerPluginId", "not-installed-e2e"}}));
  EXPECT_EQ(textOf(answer, "pluginId"), "plain-asked-e2e");
  ASSERT_EQ(consent->questions.size(), 1);
  EXPECT_EQ(consent->questions[0].toStdString(),
            "A plugin or page asks to install the plugin \"Plain\" (plain-asked-e2e). Install it?");
}

}  // namespace
}  // namespace korvane
