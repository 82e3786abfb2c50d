// End to end on the wired program: a plugin whose button's command answers an install from source,
// directly or inside a "multi", or an install from a file's path, is named by the install question,
// which also says when an installed plugin is replaced; a caller mark it forges, naming another
// installed plugin, is not believed.
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/studio_view.h"
#include "support/agreed_install.h"
#include "support/composer_studio.h"
#include "support/wait_task.h"
#include "core/support_directory.h"

#include <QDir>
#include <QFile>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr int kAskerDeadlineMs = 15000;

// Agrees to every install and keeps the questions.
class RecordingInstallConsent final : public PluginInstallConsent {
 public:
  QStringList questions;
  // The question is stored before the coroutine answers, and the answer comes without suspending,
  // so an install that has finished has its question in the list already.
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

// Builds a plugin with three routes to an install: a direct runCommand, the same inside a multi,
// and one by file path. The bystander's id is forged both beside the command and inside its
// payload, and on the multi's wrapper as well, so a mark read from any of these places would name
// the wrong plugin. Filling all five places in one arg call keeps a percent sign inside an
// inserted path or source from being taken for another place.
QString askerSource(const QString& id, const QString& bystander, const QString& pluginFile) {
  return QStringLiteral(R"JS(
function install(source) {
  return { __action: 'runCommand', command: 'core.plugin.installFromSource', __callerPluginId: '%2',
           payload: { mainJs: source, __callerPluginId: '%2' } };
}
module.exports = {
  manifest: { id: "%1", name: "Asker", version: "1.0.0" },
  commands: {
    "%1.direct": function () { return install(%3); },
    "%1.multi": function () { return { __action: 'multi', actions: [install(%4)], __callerPluginId: '%2' }; },
    "%1.path": function () {
      return { __action: 'runCommand', command: 'core.plugin.installFromPath', __callerPluginId: '%2',
               payload: { path: %5, __callerPluginId: '%2' } };
    }
  },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'card', id: 'askerCard', children: [
      { type: 'button', id: 'askerDirect', text: 'Direct', command: '%1.direct' },
      { type: 'button', id: 'askerMulti', text: 'Multi', command: '%1.multi' },
      { type: 'button', id: 'askerPath', text: 'Path', command: '%1.path' } ] });
    return app;
  }
};
)JS")
      .arg(id, bystander, literal(pluginSource("asked-direct-e2e", "Asked Direct")),
           literal(pluginSource("asked-multi-e2e", "Asked Multi")), literal(pluginFile));
}

void press(test::ComposerStudio& studio, const std::string& target) { studio.press(target, kAskerDeadlineMs); }

bool installed(PluginHost& host, const std::string& id) {
  // Null entries in the list are skipped, and an id that matches none gives false.
  for (const auto& plugin : host.installedPlugins())
    if (plugin && plugin->manifest.id == id) return true;
  return false;
}

TEST(InstallAskerEndToEnd, TheInstallQuestionNamesThePluginThatAsksAndNotAForgedOne) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  const QString asker = QStringLiteral("asker-install-e2e");
  const QString bystander = QStringLiteral("bystander-install-e2e");
  // The bystander is really installed, so the forged mark names a plugin that could be looked up;
  // an unknown id might be passed over for that reason alone.
  ASSERT_EQ(test::installAgreed(*studio.host, pluginSource(bystander, "Bystander")), bystander.toStdString());
  // A plugin file in the generated plugins' folder, whose id an installed plugin already has.
  const QString folder = supportDirectory() + QStringLiteral("/generated_plugins");
  ASSERT_TRUE(QDir().mkpath(folder));
  // The folder has to exist first, because canonicalPath returns an empty string for a missing
  // one. Links are resolved here since the expected question spells out the path, and a different
  // spelling of the same file would not compare equal.
  const QString pluginFile = QDir(folder).canonicalPath() + QStringLiteral("/asked-path-e2e.js");
  {
    // The inner scope closes the file at its end, so its contents are written out before an
    // install reads them.
    QFile file(pluginFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pluginSource("asked-path-e2e", "Asked Path").toUtf8());
  }
  // The installed plugin shares the file's id but is called "Old Path", so the question has to
  // take the new name from the file and the replaced name from the installed plugin.
  ASSERT_EQ(test::installAgreed(*studio.host, pluginSource("asked-path-e2e", "Old Path")), "asked-path-e2e");
  ASSERT_EQ(test::installAgreed(*studio.host, askerSource(asker, bystander, pluginFile)), asker.toStdString());
  auto consent = std::make_shared<RecordingInstallConsent>();
  // Set after the three preparatory installs, so the list starts empty and holds just the
  // questions that the button presses raise.
  pluginInstallsFor(*studio.host).setConsent(consent);

  const std::string askedBy = "The plugin \"Asker\" (" + asker.toStdString() + ") asks to install the plugin ";
  const struct {
    const char* button;
    const char* installs;
    std::string question;
  } cases[] = {
      {"askerDirect", "asked-direct-e2e", askedBy + "\"Asked Direct\" (asked-direct-e2e). Install it?"},
      {"askerMulti", "asked-multi-e2e", askedBy + "\"Asked Multi\" (asked-multi-e2e). Install it?"},
      {"askerPath", "asked-path-e2e",
       askedBy + "\"Asked Path\" (asked-path-e2e) for the file " + pluginFile.toStdString() +
           ". It replaces the installed plugin \"Old Path\" (asked-path-e2e) and everything it shows. Install it?"}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.button);
    const qsizetype before = consent->questions.size();
    ASSERT_NO_FATAL_FAILURE(press(studio, each.button));
    // For askerPath the id is installed from the start, so that half of the condition is true at
    // once and the growing question count is what the wait depends on. For the other two buttons
    // the install itself has to finish as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return consent->questions.size() > before && installed(*studio.host, each.installs); },
                                kAskerDeadlineMs));
    // Exactly one more question per press: a multi must not ask once for the wrapper and again for
    // the install inside it.
    ASSERT_EQ(consent->questions.size(), before + 1);
    EXPECT_EQ(consent->questions.last().toStdString(), each.question);
  }
}

// Without the host's mark nobody is named: the install a caller asks for itself keeps the plain question.
TEST(InstallAskerEndToEnd, AnUnmarkedInstallKeepsThePlainQuestion) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  auto consent = std::make_shared<RecordingInstallConsent>();
  pluginInstallsFor(*studio.host).setConsent(consent);
  // The command goes straight to the router, without a plugin's button in between. The caller id
  // sits beside the payload and belongs to no plugin installed here, and the expected text falls
  // back to "A plugin or page".
  const Json answer = test::waitForTask(commandRouterFor(*studio.host)
                                            .executeCommand("core.plugin.installFromSource",
                                                            Json{{"payload", {{"mainJs", pluginSource("plain-asked-e2e", "Plain").toStdString()}}},
                                                                 {"__callerPluginId", "not-installed-e2e"}}));
  // The returned id shows that the install went through after the agreed question, so the wording
  // is checked on a completed install.
  EXPECT_EQ(textOf(answer, "pluginId"), "plain-asked-e2e");
  ASSERT_EQ(consent->questions.size(), 1);
  EXPECT_EQ(consent->questions[0].toStdString(),
            "A plugin or page asks to install the plugin \"Plain\" (plain-asked-e2e). Install it?");
}

}  // namespace
}  // namespace korvane
