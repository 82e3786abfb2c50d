// The cURL import command on a 200-line browser copy ("Copy as cURL" with a long header list,
// $'...' quoting and a JSON body), run on the plugin worker with the module cached as commands run.
// Goal: parsing takes under 2 ms. The in-engine time is reported as the counters first_parse_ms
// (the first parse after the module was loaded) and parse_ms (the mean of 20 parses, timed inside the
// engine); the wall time is those 20 parses plus one worker round trip.
#include "core/json.h"
#include "bench_main.h"
#include "plugins/js_worker.h"
#include "bench/plugin_realm_run.h"

#include <QCoreApplication>
#include <QFile>
#include <QCoro/QCoroTask>

#include <string>

using namespace korvane;

namespace {

std::string browserCommand(int lines) {
  std::string text = "curl 'https://shop.example.com/api/v2/cart/items?locale=en-US&currency=EUR' \\\n";
  text += "  -H 'accept: application/json, text/plain, */*' \\\n";
  text += "  -b 'session=3f9a1c0e2b7d4e6f8a1b2c3d4e5f6a7b; theme=dark; consent=yes' \\\n";
  const int headerLines = lines - 4;
  for (int i = 0; i < headerLines; ++i) {
    if (i % 10 == 0) {
      text += "  -H $'x-note-" + std::to_string(i) + ": caf\\u00e9 \\u0021 it\\'s fine' \\\n";
    } else {
      text += "  -H 'x-trace-" + std::to_string(i) + ": sha256=9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08' \\\n";
    }
  }
  text += "  --data-raw $'{\"items\":[{\"sku\":\"A-1\",\"qty\":2,\"note\":\"gift\\u0021\"}],\"coupon\":null}' \\\n";
  text += "  --compressed";
  return text;
}

QString pluginSource() {
  QFile file(QStringLiteral(":/critical plugins/curl-import-plugin.js"));
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

}  // namespace

static void BM_CurlImport200LineBrowserCommand_goal_under_2ms(benchmark::State& state) {
  const QString key = QStringLiteral("curl-import-plugin");
  QCoro::waitFor(CommandWorker::shared().startWorker());
  QCoro::waitFor(ensurePluginModuleCached(key, pluginSource()));
  const Json ctx{{"payload", {{"source", browserCommand(200)}}}};
  const QString script =
      QStringLiteral("(function () { var ctx = ") + QString::fromStdString(dumpCompact(ctx)) +
      QStringLiteral(
          "; var start = Date.now(); var r; for (var n = 0; n < 20; n++) "
          "r = globalThis.__pluginModules['curl-import-plugin'].commands['curlImport.parse'](ctx);"
          " return JSON.stringify({ ms: (Date.now() - start) / 20, action: r.__action,"
          " headers: Object.keys(r.fields['activeRequest.headers']).length }); })()");
  // The first parse also compiles the plugin's functions: that is the one a user waits for.
  const QString once = QString(script).replace(QStringLiteral("n < 20"), QStringLiteral("n < 1"))
                           .replace(QStringLiteral("/ 20"), QStringLiteral("/ 1"));
  const auto run = [&key](const QString& code) { return bench::runInPluginRealm(key, code); };
  const Json first = parseJson(run(once).toStdString()).value_or(Json::object());
  const Json second = parseJson(run(once).toStdString()).value_or(Json::object());
  double parseMs = 0;
  for (auto _ : state) {
    const QString text = run(script);
    const Json answer = parseJson(text.toStdString()).value_or(Json::object());
    if (answer.value("action", "") != "setFields" || answer.value("headers", 0) != 199) {
      state.SkipWithError(("unexpected answer: " + text.toStdString()).c_str());
      return;
    }
    parseMs = answer.value("ms", 0.0);
  }
  state.counters["parse_ms"] = parseMs;
  state.counters["first_parse_ms"] = first.value("ms", 0.0);
  state.counters["second_parse_ms"] = second.value("ms", 0.0);
  state.counters["goal_parse_ms"] = 2;
}
BENCHMARK(BM_CurlImport200LineBrowserCommand_goal_under_2ms)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
