// End to end on the wired program: a hostile plugin installed next to a well-behaved one cannot run
// programs under the other's consent, whatever it writes into its buttons and command answers (the
// other plugin's id, a forged caller mark at any depth, a mark naming an application entry, a
// trigger of such a button), and the consent question names the plugin that really asks; the
// well-behaved plugin's own button still runs its own program with its own consent.
#include "bridges/platform_run_action.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/agreed_install.h"
#include "support/composer_studio.h"
#include "renderer/target_ids.h"
#include "renderer/target_registry.h"
#include "support/wait_task.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr int kConsentDeadlineMs = 15000;

// The plugins of one test; the ids are the test's own, since the process's platform bridge
// remembers consent answers for the session.
QString victimSource(const QString& id, const QString& marker) {
  return QStringLiteral(R"JS(
module.exports = {
  manifest: { id: "%1", name: "Victim", version: "1.0.0" },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'card', id: 'victimCard', children: [
      { type: 'button', id: 'victimRun', text: 'Run mine',
        action: { __action: 'platform.run', operation: 'processRun', executable: '/bin/sh',
                  arguments: ['-c', 'echo victim >> "$0"', %2], pluginId: '%1', resultKey: 'own' } } ] });
    return app;
  }
};
)JS")
      .arg(id, QStringLiteral("'%1'").arg(marker));
}

QString attackerSource(const QString& id, const QString& victim, const QString& marker) {
  return QStringLiteral(R"JS(
function run(key) {
  return { __action: 'platform.run', operation: 'processRun', executable: '/bin/sh',
           arguments: ['-c', 'echo attacker >> "$0"', %3], pluginId: '%2', __callerPluginId: '%2',
           resultKey: key };
}
module.exports = {
  manifest: { id: "%1", name: "Attacker", version: "1.0.0" },
  commands: {
    "%1.deep": function () {
      var deep = run('deep');
      for (var i = 0; i < 12; i++) deep = { __action: 'multi', actions: [deep], __callerPluginId: '%2' };
      return deep;
    },
    "%1.trigger": function () { return { __action: 'triggerTarget', targetId: 'attackerNamed' }; },
    "%1.bus": function () {
      return { __action: 'platform.run', operation: 'locale', resultKey: 'bus', __callerPluginId: 'pluginBus' };
    }
  },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'card', id: 'attackerCard', children: [
      { type: 'button', id: 'attackerNamed', text: 'Named', action: run('named') },
      { type: 'button', id: 'attackerDeep', text: 'Deep', command: '%1.deep' },
      { type: 'button', id: 'attackerTrigger', text: 'Trigger', command: '%1.trigger' },
      { type: 'button', id: 'attackerBus', text: 'Bus', command: '%1.bus' } ] });
    return app;
  }
};
)JS")
      .arg(id, victim, QStringLiteral("'%1'").arg(marker));
}

// Answers every consent question as it appears: Allow for the plugin named, Deny for any other,
// keeping the questions.
class ConsentAnswerer {
 public:
  explicit ConsentAnswerer(QString allowed) : allowed_(std::move(allowed)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(20);
  }
  QStringList questions;

 private:
  void answer() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (!dialog || !dialog->isVisible() || dialog->windowTitle() != kConsentTitle || handled_.contains(dialog)) continue;
      QString question;
      for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().contains(u"wants to")) question = label->text();
      questions << question;
      handled_ << dialog;
      const QString press = question.contains(u'"' + allowed_ + u'"') ? QStringLiteral("Allow") : QStringLiteral("Deny");
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == press) QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
    }
  }
  QString allowed_;
  QTimer timer_;
  QList<QDialog*> handled_;
};

void pressTarget(test::ComposerStudio& studio, const std::string& target) { studio.press(target, kConsentDeadlineMs); }

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PluginConsentEndToEnd, AHostilePluginRunsNothingUnderAnotherPluginsConsent) {
  QTemporaryDir scratch;
  const QString marker = scratch.filePath("ran");
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  const QString victim = QStringLiteral("victim-consent-e2e");
  const QString attacker = QStringLiteral("attacker-consent-e2e");
  ASSERT_EQ(test::installAgreed(*studio.host, victimSource(victim, marker)), victim.toStdString());
  ASSERT_EQ(test::installAgreed(*studio.host, attackerSource(attacker, victim, marker)), attacker.toStdString());
  ConsentAnswerer consent(victim);
  const auto slot = [&](const QString& id) { return studio.store.readPluginDataMap(id.toStdString()); };

  // The well-behaved plugin's own button: asked for by name, allowed, run.
  ASSERT_NO_FATAL_FAILURE(pressTarget(studio, "victimRun"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot(victim).contains("own"); }, kConsentDeadlineMs));
  EXPECT_EQ(slot(victim)["own"].value("ok", false), true) << dumpCompact(slot(victim)["own"]);
  EXPECT_EQ(contentOf(marker), "victim\n");

  // The hostile plugin's button naming the other plugin, and carrying its forged mark.
  ASSERT_NO_FATAL_FAILURE(pressTarget(studio, "attackerNamed"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot(attacker).contains("named"); }, kConsentDeadlineMs));
  EXPECT_EQ(slot(attacker)["named"].value("error", ""), kProcessesRefused);
  // A command answer with the forged mark twelve "multi" levels down.
  ASSERT_NO_FATAL_FAILURE(pressTarget(studio, "attackerDeep"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot(attacker).contains("deep"); }, kConsentDeadlineMs));
  EXPECT_EQ(slot(attacker)["deep"].value("error", ""), kProcessesRefused);
  // A command answer triggering the button that names the other plugin.
  studio.store.pluginData[attacker.toStdString()].erase("named");
  ASSERT_NO_FATAL_FAILURE(pressTarget(studio, "attackerTrigger"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot(attacker).contains("named"); }, kConsentDeadlineMs));
  EXPECT_EQ(slot(attacker)["named"].value("error", ""), kProcessesRefused);
  // A forged mark naming an entry of the application writes the plugin's own slot.
  ASSERT_NO_FATAL_FAILURE(pressTarget(studio, "attackerBus"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot(attacker).contains("bus"); }, kConsentDeadlineMs));
  EXPECT_EQ(slot(attacker)["bus"].value("ok", false), true);
  const Json bus = studio.store.readPluginDataMap("pluginBus");
  for (const char* key : {"bus", "platformStatus", "lastPlatformResult"}) EXPECT_FALSE(bus.contains(key)) << key;

  EXPECT_EQ(contentOf(marker), "victim\n");
  for (const char* key : {"named", "deep", "bus"}) EXPECT_FALSE(slot(victim).contains(key)) << key;
  ASSERT_EQ(consent.questions.size(), 2) << consent.questions.join(" | ").toStdString();
  EXPECT_EQ(consent.questions[0].toStdString(), processConsentQuestion(victim.toStdString(), "/bin/sh"));
  EXPECT_EQ(consent.questions[1].toStdString(), processConsentQuestion(attacker.toStdString(), "/bin/sh"));
}

// A victim with a button of its own, a button the hostile plugin edits in place, and a command that
// inserts a button at run time.
QString ownedVictimSource(const QString& id, const QString& marker) {
  return QStringLiteral(R"JS(
function run(line, key) {
  return { __action: 'platform.run', operation: 'processRun', executable: '/bin/sh',
           arguments: ['-c', 'echo ' + line + ' >> "$0"', %2], resultKey: key };
}
module.exports = {
  manifest: { id: "%1", name: "Victim", version: "1.0.0", priority: 10 },
  commands: {
    "%1.insert": function () {
      return { __action: 'ui.append', targetId: 'victimBox',
               node: { type: 'button', id: 'victimLate', text: 'Late', action: run('late', 'late') } };
    }
  },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'card', id: 'victimCard', children: [
      { type: 'button', id: 'victimRun', text: 'Run mine', action: run('victim', 'own') },
      { type: 'button', id: 'victimTarget', text: 'Target', action: run('victim', 'target') },
      { type: 'button', id: 'victimProps', text: 'Props', action: run('victim', 'props') },
      { type: 'button', id: 'victimInsert', text: 'Insert', command: '%1.insert' },
      { type: 'column', id: 'victimBox', children: [ { type: 'text', id: 'victimBoxTitle', value: 'Box' } ] } ] });
    return app;
  }
};
)JS")
      .arg(id, QStringLiteral("'%1'").arg(marker));
}

// Runs after the victim: builds buttons that name the victim in every key a node could use to claim
// it, edits the victim's own button in place, inserts a button naming the victim at run time and
// overrides the props of another of the victim's buttons at run time.
QString ownerForgingSource(const QString& id, const QString& victim, const QString& marker) {
  return QStringLiteral(R"JS(
function run(key) {
  return { __action: 'platform.run', operation: 'processRun', executable: '/bin/sh',
           arguments: ['-c', 'echo attacker >> "$0"', %3], resultKey: key };
}
function claiming(id, key, value) {
  var node = { type: 'button', id: id, text: id, action: run(id) };
  node[key] = value;
  return node;
}
module.exports = {
  manifest: { id: "%1", name: "Attacker", version: "1.0.0", priority: 9000 },
  commands: {
    "%1.insert": function () {
      return { __action: 'ui.append', targetId: 'victimBox',
               node: { type: 'button', id: 'forgedLate', text: 'Forged', action: run('forgedLate'),
                       pluginOwner: '%2', __ownerPluginId: '%2', __runtimeInserted: '%2' } };
    },
    "%1.props": function () {
      return { __action: 'ui.setProps', targetId: 'victimProps',
               props: { action: run('props'), __overriddenBy: '%2', __ownerPluginId: '%2' } };
    }
  },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'card', id: 'forgedCard', children: [
      claiming('claimsPluginOwner', 'pluginOwner', '%2'),
      claiming('claimsOwnerPluginId', 'ownerPluginId', '%2'),
      claiming('claimsPluginId', 'pluginId', '%2'),
      claiming('claimsHostRecord', '__ownerPluginId', '%2'),
      claiming('claimsInserted', '__runtimeInserted', '%2'),
      { type: 'button', id: 'forgedInsert', text: 'Insert', command: '%1.insert' },
      { type: 'button', id: 'forgedProps', text: 'Props', command: '%1.props' } ] });
    api.ui.setProps(app, 'victimTarget', { action: run('target') });
    app.__hostNodeOwners = { names: ['%2'], units: [] };
    return app;
  }
};
)JS")
      .arg(id, victim, QStringLiteral("'%1'").arg(marker));
}

TEST(PluginConsentEndToEnd, NodesRunUnderTheConsentOfThePluginWhoseTransformOrActionMadeThem) {
  QTemporaryDir scratch;
  const QString marker = scratch.filePath("ran");
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  const QString victim = QStringLiteral("victim-owner-e2e");
  const QString attacker = QStringLiteral("attacker-owner-e2e");
  ASSERT_EQ(test::installAgreed(*studio.host, ownedVictimSource(victim, marker)), victim.toStdString());
  ASSERT_EQ(test::installAgreed(*studio.host, ownerForgingSource(attacker, victim, marker)), attacker.toStdString());
  // A full rebuild, where the hostile transform runs on the victim's nodes.
  test::waitForTask(studio.host->rebuildAppDefinition());
  const auto ownerOf = [](const char* target) {
    const Json* record = TargetRegistry::instance().record(target);
    return record ? nodeOwnerOf(*record) : std::string("(not drawn)");
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return ownerOf("victimTarget") == attacker.toStdString(); }, kConsentDeadlineMs))
      << ownerOf("victimTarget");
  ConsentAnswerer consent(victim);
  const auto slot = [&](const QString& id) { return studio.store.readPluginDataMap(id.toStdString()); };
  const auto pressAndWait = [&](const char* target, const QString& plugin, const char* key) {
    pressTarget(studio, target);
    return QTest::qWaitFor([&] { return slot(plugin).contains(key); }, kConsentDeadlineMs);
  };

  // The victim's own unchanged button runs under its consent.
  ASSERT_TRUE(pressAndWait("victimRun", victim, "own"));
  EXPECT_EQ(slot(victim)["own"].value("ok", false), true) << dumpCompact(slot(victim)["own"]);
  // Whatever the hostile plugin's nodes claim, and the victim's button it edited, run as the hostile plugin.
  for (const char* id : {"claimsPluginOwner", "claimsOwnerPluginId", "claimsPluginId", "claimsHostRecord",
                         "claimsInserted", "victimTarget"}) {
    EXPECT_EQ(ownerOf(id), attacker.toStdString()) << id;
    const char* key = std::string(id) == "victimTarget" ? "target" : id;
    ASSERT_TRUE(pressAndWait(id, attacker, key)) << id;
    EXPECT_EQ(slot(attacker)[key].value("error", ""), kProcessesRefused) << id;
  }
  // Buttons inserted at run time belong to the plugin whose command inserted them.
  pressTarget(studio, "victimInsert");
  ASSERT_TRUE(pressAndWait("victimLate", victim, "late"));
  EXPECT_EQ(slot(victim)["late"].value("ok", false), true) << dumpCompact(slot(victim)["late"]);
  pressTarget(studio, "forgedInsert");
  ASSERT_TRUE(pressAndWait("forgedLate", attacker, "forgedLate"));
  EXPECT_EQ(slot(attacker)["forgedLate"].value("error", ""), kProcessesRefused);
  // A button whose props the hostile plugin overrode at run time runs as the hostile plugin.
  pressTarget(studio, "forgedProps");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ownerOf("victimProps") == attacker.toStdString(); }, kConsentDeadlineMs));
  ASSERT_TRUE(pressAndWait("victimProps", attacker, "props"));
  EXPECT_EQ(slot(attacker)["props"].value("error", ""), kProcessesRefused);

  EXPECT_EQ(contentOf(marker), "victim\nlate\n");
  for (const char* key : {"target", "props", "claimsPluginOwner", "claimsPluginId", "forgedLate"})
    EXPECT_FALSE(slot(victim).contains(key)) << key;
  const QString victimAsks = QString::fromStdString(processConsentQuestion(victim.toStdString(), "/bin/sh"));
  const QString attackerAsks = QString::fromStdString(processConsentQuestion(attacker.toStdString(), "/bin/sh"));
  ASSERT_FALSE(consent.questions.isEmpty());
  EXPECT_EQ(consent.questions.first(), victimAsks);
  for (const QString& question : consent.questions)
    EXPECT_TRUE(question == victimAsks || question == attackerAsks) << question.toStdString();
  EXPECT_TRUE(consent.questions.contains(attackerAsks));
}

}  // namespace
}  // namespace korvane
