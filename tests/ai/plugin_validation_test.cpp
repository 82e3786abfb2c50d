// Validation of generated plugins: the text tests against the file shape and the intent contract,
// and the trial install into a scratch store and host that are gone afterwards.
#include "ai/intent_contract.h"
#include "ai/plugin_validation.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_source.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace korvane;

namespace {

// A fixture that cannot be opened comes back as a marker text, so the test that validates it fails
// with unexpected errors rather than stopping here. The directory macro has to expand to a string
// literal, because it is joined to the next literal at compile time.
std::string fixture(const char* name) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/ai/plugins/") + QString::fromUtf8(name));
  if (!file.open(QIODevice::ReadOnly)) return "<missing fixture>";
  return file.readAll().toStdString();
}

// An item that is not a string makes get throw, so a malformed report fails the test instead of
// being converted.
std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item.get<std::string>());
  return out;
}

using Texts = std::vector<std::string>;

// A source with the five structural marks and the given body.
std::string shaped(const std::string& body) {
  // The body lands inside the command function, and the text begins with module.exports because
  // the validator wants the source to start there. The newline before the closing braces keeps a
  // body that ends in a line comment from swallowing them.
  return "module.exports = { manifest: {}, transformApp: function (app, api) { api.ui.append(app, \"rightPanel\", {}); "
         "}, "
         "commands: { \"x.run\": function (ctx) {\n" +
         body + "\n} } };";
}

Json contractFor(const std::string& description) { return buildIntentContract(description, Json::object()); }

// One description feeds both the contract and the validator, so the prompt in the report matches
// its intents. The default placement is the one shaped() appends to.
Json validate(const std::string& description, const std::string& source, const std::string& placement = "rightPanel") {
  return validateGeneratedSource(contractFor(description), "Name", placement, description, source);
}

TEST(PluginValidationText, StructuralErrorsInOrder) {
  // The leading comment and the empty exports object miss all five marks at once. Comparing whole
  // lists then fixes the number, the wording and the order of the errors.
  const Json report = validate("draw sample data", "// a comment first\nmodule.exports = {};");
  EXPECT_EQ(texts(report["errors"]),
            (Texts{kSourceMustStartWithExports, kSourceMissingManifest, kSourceMissingTransform, kSourceMissingCommands,
                   "Plugin must append visible UI to placement \"rightPanel\"."}));
  // This description infers no intent, so the warning appears beside the structural errors and
  // does not replace them.
  EXPECT_EQ(texts(report["warnings"]), (Texts{kNoIntentWarning}));
  EXPECT_FALSE(report["passed"].get<bool>());
  // The placement is found in the same letter case only.
  EXPECT_EQ(texts(validate("draw sample data", shaped(""), "RightPanel")["errors"]),
            (Texts{"Plugin must append visible UI to placement \"RightPanel\"."}));
}

TEST(PluginValidationText, ReportShape) {
  const Json report = validate("draw sample data", shaped(""));
  // Comparing the dumped text makes the key order and the compact form part of what is tested,
  // besides the values.
  EXPECT_EQ(
      report.dump(),
      R"({"passed":true,"prompt":"draw sample data","name":"Name","placementId":"rightPanel","contract":)" +
          contractFor("draw sample data").dump() +
          R"(,"errors":[],"warnings":["No specific intent contract inferred; only structural plugin validation was applied."]})");
}

TEST(PluginValidationText, IntentTests) {
  // The body goes through shaped(), so a row needs to list only what the intent tests add. Both
  // lists are complete and ordered: an extra message fails the row just as a missing one does.
  struct Case {
    const char* what;
    const char* description;
    std::string body;
    Texts errors;
    Texts warnings;
  };
  // Several rows differ by one detail. Writing through ui.setValue names the target as 'to'
  // without the hash sign, and that still satisfies "copy into #to". In the row that neither reads
  // nor writes, the source mentions ctx.dollar('#to') but has no .val(value), so naming a target
  // does not count as writing it.
  const Case cases[] = {
      {"send and show, nothing of it",
       "send and show the response",
       "return null;",
       {kSendShowNoSend, kSendShowNoCallback, kSendShowNoDisplay, kSendShowNoRead},
       {}},
      {"send and show, all of it (white space and case normalised)",
       "send and show the response",
       "return {__action: 'runCommand', command: 'core.request.send', payload: {afterSendCommand: 'x.show'}};\n"
       "var b = ctx.responseBody; return {__action:  'showModal'};",
       {},
       {}},
      {"click Send: running core.request.send targets the Send button",
       "click send",
       "run('core.request.send')",
       {},
       {}},
      {"click Send missing",
       "click send",
       "return null;",
       {"Prompt asks to click \"core.request.sendButton\", but plugin source does not target it."},
       {}},
      {"copy read and written",
       "copy #from into #to",
       "var v = ctx.dollar(\"#from\").val(); ctx.dollar(\"#to\").val(v);",
       {},
       {}},
      {"copy written through ui.setValue",
       "copy #from into #to",
       "var v = ctx.dollar('#from').val(); return { __action: 'ui.setValue', targetId: 'to', value: v };",
       {},
       {}},
      {"copy neither read nor written",
       "copy #from into #to",
       "return ctx.dollar('#to');",
       {"Prompt asks to copy a value from \"#from\", but plugin does not read it with ctx.dollar(\"#from\").val().",
        "Prompt asks to copy into \"#to\", but plugin does not write that target with .val(value) or ui.setValue."},
       {}},
      {"copy without a destination is only a warning", "copy #from", "return null;", {}, {kNoIntentWarning}},
      {"set targeted and written", "set #status to \"Done\"", "ctx.dollar('#status').val('Done');", {}, {}},
      {"set neither targeted nor written",
       "set #status to \"Done\"",
       "return null;",
       {"Prompt asks to set \"status\", but plugin source does not target it.", kSetNoWrite},
       {}},
  };
  for (const Case& c : cases) {
    const Json report = validate(c.description, shaped(c.body));
    EXPECT_EQ(texts(report["errors"]), c.errors) << c.what;
    EXPECT_EQ(texts(report["warnings"]), c.warnings) << c.what;
    // Warnings do not affect the verdict: "copy #from" ends with one warning and still passes.
    EXPECT_EQ(report["passed"].get<bool>(), c.errors.empty()) << c.what;
  }
  // A copy intent whose ids could not be inferred warns and tests nothing else.
  Json contract = contractFor("copy");
  // The inferred intents are overwritten by hand to reach this state. The source reads and writes
  // nothing, yet no error is expected, because the copy tests are skipped once an id is unknown.
  contract["intents"] = Json::array({Json{{"type", "copyValue"}, {"sourceTargetId", "a"}, {"targetTargetId", ""}}});
  const Json report = validateGeneratedSource(contract, "Name", "rightPanel", "copy", shaped(""));
  EXPECT_EQ(texts(report["errors"]), Texts{});
  EXPECT_EQ(texts(report["warnings"]), (Texts{kCopyTargetsUnknown}));
}

class PluginValidationLoad : public ::testing::Test {
 protected:
  // The fixture object is built anew for each test, so files made by one trial install are not
  // seen by the next test.
  test::TempSupportDir support;

  // The trial install is a coroutine. waitForTask drives it to its end and hands back the report,
  // so the tests can read it like the result of a plain call.
  Json validatePlugin(const char* description, const std::string& source, const char* placement = "rightPanel") {
    return test::waitForTask(
        validateGeneratedPlugin(contractFor(description), "Generated", placement, description, source));
  }
};

TEST_F(PluginValidationLoad, GoodPluginPasses) {
  const Json report =
      validatePlugin("send the request and show the response in a popup", fixture("send_popup_good.js"));
  EXPECT_EQ(texts(report["errors"]), Texts{});
  // An empty list here also shows that the description did infer an intent, since otherwise the
  // warning about a missing one would be listed.
  EXPECT_EQ(texts(report["warnings"]), Texts{});
  EXPECT_TRUE(report["passed"].get<bool>());
}

TEST_F(PluginValidationLoad, FaultyPluginsReportTheirErrors) {
  // A plugin that does not load: the install's own text follows the sentence.
  const std::string notLoadable = std::string(kPluginNotLoadable) + "Exception: " + kInvalidPluginPrefix;
  // Errors are compared by their beginnings, because a load failure carries the exception's own
  // text after the fixed sentence.
  struct Case {
    const char* fixture;
    const char* description;
    Texts errorStarts;
    const char* detail = "";  // what the first error also names
  };
  // The rows cover different stages: two sources fail while loading, one fails the text tests with
  // a structural error ahead of an intent error, and one loads but registers no commands.
  const Case cases[] = {
      {"throws_at_load.js", "show a greeting", {notLoadable}, "Error: generated plugin refused to load"},
      {"syntax_error.js", "show a greeting", {notLoadable}, "SyntaxError"},
      {"misses_contract.js",
       "click the send button",
       {"Plugin must append visible UI to placement \"rightPanel\".",
        "Prompt asks to click \"core.request.sendButton\", but plugin source does not target it."}},
      {"no_commands.js", "show a greeting", {kPluginRegisteredNoCommands}},
  };
  for (const Case& c : cases) {
    const Json report = validatePlugin(c.description, fixture(c.fixture));
    EXPECT_FALSE(report["passed"].get<bool>()) << c.fixture;
    const Texts errors = texts(report["errors"]);
    // The loop below indexes both lists with the same counter and the last check reads errors[0],
    // so a differing size has to end the test here.
    ASSERT_EQ(errors.size(), c.errorStarts.size()) << c.fixture << ": " << report["errors"].dump();
    for (std::size_t i = 0; i < errors.size(); ++i)
      EXPECT_TRUE(errors[i].starts_with(c.errorStarts[i])) << c.fixture << ": " << errors[i];
    EXPECT_NE(errors[0].find(c.detail), std::string::npos) << c.fixture << ": " << errors[0];
  }
}

// Hidden files and subdirectories are included, so a leftover counts wherever the plugin's install
// put it.
QStringList filesUnder(const QString& root) {
  QStringList files;
  for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    files << it.next();
  return files;
}

// Running an event loop instead of sleeping lets timers, queued calls and coroutines on this
// thread go on. The quit timer is armed first and fires once exec is running.
void spin(std::chrono::milliseconds length) {
  QEventLoop loop;
  QTimer::singleShot(length, &loop, &QEventLoop::quit);
  loop.exec();
}

// The condition is tested before the deadline, so one that already holds returns at once, and one
// that comes true during the last step still counts. Each step runs the event loop for 10 ms,
// which lets the awaited work proceed.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  QDeadlineTimer timer(deadline);
  while (!condition()) {
    if (timer.hasExpired()) return false;
    spin(std::chrono::milliseconds(10));
  }
  return true;
}

// Keeps a handle on the thread of every scratch worker a validation lets go.
struct ScratchThreads {
  // Weak pointers watch the threads without keeping them alive. A handle expires when its last
  // owner lets go.
  std::vector<std::weak_ptr<const void>> handles;
  ScratchThreads() {
    // The observer holds this object's address, so the object has to stay in place until its
    // destructor removes the observer.
    setScratchWorkerObserverForTesting([this](const CommandWorker& worker) { handles.push_back(worker.threadHandle()); });
  }
  ~ScratchThreads() { setScratchWorkerObserverForTesting({}); }
  // An empty list also gives true, which is why ScratchRuntimeIsDisposed asserts the number of
  // handles before it waits.
  bool allEnded() const {
    return std::all_of(handles.begin(), handles.end(), [](const auto& handle) { return handle.expired(); });
  }
};

// The scratch store, host and worker live for one validation: a plugin whose transform throws and
// that declares a timer runs nothing on the user's worker, its scratch worker's thread ends, and it
// leaves no timer and no file behind; nothing of it runs afterwards.
TEST_F(PluginValidationLoad, ScratchRuntimeIsDisposed) {
  validatePlugin("show a greeting", fixture("send_popup_good.js"));  // the support directory's own files are made
  CommandWorker& users = CommandWorker::shared();
  // Any request to the user's worker would take an id, so an unchanged next id shows that none was
  // made.
  const qint64 usersRequests = users.nextRequestId();
  const QStringList filesBefore = filesUnder(support.path());
  // Created after the warm-up validation, so that validation's worker is not counted and exactly
  // one handle is expected below.
  ScratchThreads scratch;

  test::LogCapture log;
  const Json report = validatePlugin("show a ticker", fixture("timer_and_throwing_transform.js"));
  // A transform that throws is logged but does not fail the validation.
  EXPECT_TRUE(report["passed"].get<bool>()) << report["errors"].dump();
  EXPECT_TRUE(log.contains(QStringLiteral("transform broke"))) << log.lines.join('\n').toStdString();
  EXPECT_EQ(users.nextRequestId(), usersRequests) << "nothing of the plugin ran on the user's worker";
  ASSERT_EQ(scratch.handles.size(), 1u);
  // The thread may still be winding down when the report arrives, so its end is waited for rather
  // than checked once.
  EXPECT_TRUE(spinUntil([&] { return scratch.allEnded(); }, std::chrono::seconds(10)))
      << "the scratch worker's thread ended";

  const int linesAfterValidation = log.lines.size();
  spin(std::chrono::milliseconds(1500));  // past the timer's one-second interval
  // Only lines added after the validation are compared, and joining them makes a failure print the
  // stray ones.
  EXPECT_EQ(log.lines.mid(linesAfterValidation).join(QLatin1Char('\n')).toStdString(), "")
      << "nothing of the scratch host runs afterwards";
  // This searches the whole capture, so it also rules out a timer that fired while the validation
  // was running.
  EXPECT_FALSE(log.contains(QStringLiteral("timer"))) << log.lines.join('\n').toStdString();
  EXPECT_EQ(filesUnder(support.path()).join(QLatin1Char('\n')).toStdString(), filesBefore.join(QLatin1Char('\n')).toStdString());
}

// Code the user has not confirmed never runs on the user's worker: while a generated transform loops
// on the scratch worker, a script of the user's plugins runs at once, and the user's worker is not
// restarted by the loop's time-out.
TEST_F(PluginValidationLoad, LoopingCodeNeverBlocksTheUsersWorker) {
  CommandWorker& users = CommandWorker::shared();
  const CommandWorkerLimits limits = users.limits();
  CommandWorkerLimits shorter = limits;
  shorter.script = std::chrono::milliseconds(1500);
  users.setLimits(shorter);  // the scratch worker takes the user's limits
  // The worker is shared by the whole process, and a failed ASSERT returns early. Restoring in a
  // destructor keeps the short limit from reaching later tests on either way out.
  struct Restore {
    CommandWorker& worker;
    CommandWorkerLimits limits;
    ~Restore() { worker.setLimits(limits); }
  } restore{users, limits};
  // This makes sure the user's worker is already up, so its first start is not mistaken for a
  // restart when the generations are compared.
  ASSERT_EQ(test::waitForTask(evaluateScript(QStringLiteral("'up'"))), QStringLiteral("up"));
  const int generations = users.generationsStarted();
  ScratchThreads scratch;

  std::optional<Json> report;
  // The lambda is kept in a named variable because its coroutine reaches report through the
  // captures, which live in the lambda object and not in the coroutine.
  auto validation = [&]() -> QCoro::Task<> {
    report = co_await validateGeneratedPlugin(contractFor("show a loop"), "Generated", "rightPanel", "show a loop",
                                              fixture("looping_transform.js"));
  };
  // A QCoro task starts at the call and runs to its first suspension, so the validation is already
  // under way when the user's script is sent.
  auto running = validation();
  QElapsedTimer stopwatch;
  stopwatch.start();
  EXPECT_EQ(test::waitForTask(evaluateScript(QStringLiteral("6 * 7"))), QStringLiteral("42"));
  // The bound lies below the 1500 ms script limit: a script queued behind the loop would have to
  // wait for that time-out and would exceed 1000 ms.
  EXPECT_LT(stopwatch.elapsed(), 1000) << "the user's script waited for the generated one";
  ASSERT_TRUE(spinUntil([&] { return report.has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(users.generationsStarted(), generations) << "the user's worker was restarted";
  EXPECT_EQ(test::waitForTask(evaluateScript(QStringLiteral("'still up'"))), QStringLiteral("still up"));
  EXPECT_TRUE(spinUntil([&] { return scratch.allEnded(); }, std::chrono::seconds(10)));
}

}  // namespace

