// Long strings of the plugin data, the state snapshot and the bus cross into the engine once per pass
// as texts of their own, outside the values' JSON texts; every transform must still see them whole, in
// their places, in copies of the values that are its own.
#include "plugins/app_definition_rebuild.h"
#include "rebuild_fake_host.h"
#include "support/log_capture.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

using test::FakeRebuildHost;
using test::pluginFromSource;

constexpr std::size_t kLongString = std::size_t{1} << 17;

std::string longText(const std::string& unit) {
  std::string text;
  while (text.size() < kLongString) text += unit;
  return text;
}

class LongStateHost : public FakeRebuildHost {
 public:
  Json response = Json::object();
  Json bus = Json::object();
  Json busState() const override { return bus; }
  Json stateSnapshot() const override {
    Json snapshot = FakeRebuildHost::stateSnapshot();
    snapshot["response"] = response;
    return snapshot;
  }
};

// What a transform reads of each place: its length, a digest of its characters and its first ones.
const char* kReader =
    "function digest(s) { if (typeof s !== 'string') return typeof s; var h = 0;"
    "  for (var i = 0; i < s.length; i += 97) h = (h * 31 + s.charCodeAt(i)) % 1000003;"
    "  return s.length + ':' + h + ':' + s.slice(0, 3); }\n"
    "function places(ctx) { var d = ctx.pluginData; return {"
    "  plain: digest(d.plain), multi: digest(d.multi), bad: digest(d.bad), listed: digest(d.list[1]),"
    "  proto: digest(d.odd['__proto__']), zero: digest(d.odd['0']), nested: digest(d.deep.a[0].b),"
    "  stateView: digest(ctx.state.pluginData.plain), response: digest(ctx.state.response.body),"
    "  bus: digest(ctx.bus.variables.big), order: Object.keys(d).join(','), oddOrder: Object.keys(d.odd).join(','),"
    "  short: d.short, protoIsOwn: Object.prototype.hasOwnProperty.call(d.odd, '__proto__') }; }\n";

std::string readingPlugin() {
  return std::string(kReader) +
         "module.exports = { transformApp: function (ctx) {"
         "  (ctx.app.seen = ctx.app.seen || []).push(places(ctx));"
         "  ctx.pluginData.plain = 'changed'; ctx.pluginData.list[1] = 'changed'; ctx.pluginData.deep.a[0].b += 'x';"
         "  ctx.bus.variables.big = 'changed'; ctx.state.response.body = 'changed';"
         "  return ctx.app; } };";
}

// The same digest on the host's side, for the expected values.
std::string digest(const std::string& utf8) {
  const QString s = QString::fromUtf8(utf8);
  long long h = 0;
  for (qsizetype i = 0; i < s.size(); i += 97) h = (h * 31 + s.at(i).unicode()) % 1000003;
  return std::to_string(s.size()) + ":" + std::to_string(h) + ":" + s.left(3).toStdString();
}

TEST(RebuildLongStrings, EveryTransformSeesTheLongStringsWholeInItsOwnCopies) {
  setTestEnvironment(true);
  LongStateHost host;
  const std::string plain = "unique-start-" + longText("abcdefghij");
  const std::string multi = longText("\xC3\xA9\xF0\x9F\x98\x80z");
  const std::string bad = longText("ok") + "\xFF" + "tail";  // not UTF-8: stays in the value's text
  const std::string body = longText("<html>");
  host.data = Json{{"plain", plain},
                   {"multi", multi},
                   {"bad", bad},
                   {"short", "s"},
                   {"list", Json::array({1, plain, nullptr})},
                   {"odd", Json::parse(R"({"1":null,"__proto__":null,"0":null})")},
                   {"deep", Json{{"a", Json::array({Json{{"b", multi}}})}}}};
  host.data["odd"]["__proto__"] = plain;
  host.data["odd"]["0"] = multi;
  host.response = Json{{"statusCode", 200}, {"body", body}};
  host.bus = Json{{"variables", Json{{"big", body}}}, {"channels", Json::object()}};
  AppDefinitionRebuild rebuilder{host};
  host.plugins = {pluginFromSource("a", readingPlugin()), pluginFromSource("b", readingPlugin())};
  test::LogCapture log;
  test::waitForTask(rebuilder.rebuildAppDefinition());
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join("\n").toStdString();

  // A text that is not UTF-8 crosses inside the value's text, the bad byte read as a replacement.
  const std::string badAsWritten = dumpCompact(Json(bad));
  const Json expected{{"plain", digest(plain)},
                      {"multi", digest(multi)},
                      {"bad", digest(badAsWritten.substr(1, badAsWritten.size() - 2))},
                      {"listed", digest(plain)},
                      {"proto", digest(plain)},
                      {"zero", digest(multi)},
                      {"nested", digest(multi)},
                      {"stateView", digest(plain)},
                      {"response", digest(body)},
                      {"bus", digest(body)},
                      {"order", "plain,multi,bad,short,list,odd,deep"},
                      {"oddOrder", "0,1,__proto__"},
                      {"short", "s"},
                      {"protoIsOwn", true}};
  const Json def = appDefinitionForPlugins(host.definition);
  ASSERT_EQ(def["seen"].size(), 2u);
  for (const Json& seen : def["seen"]) {
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(seen[key], value) << key;
  }
  // The long strings crossed with the first script of the pass (once per place) and never again.
  ASSERT_FALSE(host.scripts.empty());
  EXPECT_EQ(host.scripts[0].count(QStringLiteral("unique-start-")), 3);
  for (std::size_t i = 1; i < host.scripts.size(); ++i)
    EXPECT_FALSE(host.scripts[i].contains(QStringLiteral("unique-start-"))) << i;
  // The published definition keeps the host's values as they were.
  EXPECT_EQ(def["pluginData"], host.data);
  EXPECT_EQ(def["state"]["response"]["body"], body);
  EXPECT_EQ(def["pluginBus"], host.bus);
  setTestEnvironment(false);
}

}  // namespace
}  // namespace korvane
