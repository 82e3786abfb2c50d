// A text a script reads only if it needs it is written when the script first asks for it, once per
// script, and never after the script is over; on the worker, what the writer holds is let go before
// the script's answer comes back.
#include "plugins/js_engine.h"
#include "plugins/js_worker.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace korvane {
namespace {

// A writer of `text` in parts of 5 bytes (some cut inside a character) that counts its calls.
TextWriter countingWriter(std::string text, std::shared_ptr<int> calls) {
  return [text = std::move(text), calls](const std::function<void(std::string_view)>& out) {
    ++*calls;
    for (std::size_t at = 0; at < text.size(); at += 5) out(std::string_view(text).substr(at, 5));
  };
}

RealmScript readingScript(const QString& code, TextWriter write) {
  RealmScript script;
  script.realm = QStringLiteral("plugin:reader");
  script.code = code;
  script.onRead.push_back(TextOnRead{QStringLiteral("__askedText"), std::move(write)});
  return script;
}

TEST(TextOnRead, IsWrittenOnlyWhenAskedForAndOncePerScript) {
  const std::string text = "{\"name\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\",\"n\":[1,2,3]}";
  struct Case {
    const char* what;
    const char* code;
    const char* answer;
    int writes;
  };
  const Case cases[] = {
      {"never asked", "typeof __askedText", "function", 0},
      {"asked twice", "var a = __askedText(), b = __askedText(); String(a === b) + ' ' + JSON.parse(a).name",
       "true caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 1},
      {"kept by the script past its end", "globalThis.keptAsk = __askedText; 'kept'", "kept", 0},
  };
  JsContext context;
  for (const Case& c : cases) {
    auto calls = std::make_shared<int>(0);
    EXPECT_EQ(context.evaluate(readingScript(QString::fromUtf8(c.code), countingWriter(text, calls))),
              QString::fromUtf8(c.answer))
        << c.what;
    EXPECT_EQ(*calls, c.writes) << c.what;
  }
  // Asked for in a later script, the kept function answers nothing and writes nothing.
  auto calls = std::make_shared<int>(0);
  EXPECT_EQ(context.evaluate(readingScript(QStringLiteral("String(keptAsk())"), countingWriter(text, calls))),
            QStringLiteral("undefined"));
  EXPECT_EQ(*calls, 0);
}

TEST(TextOnRead, TheWorkerLetsTheWriterGoBeforeItAnswers) {
  CommandWorker worker;
  for (const char* code : {"__askedText().length", "'not read'"}) {
    auto held = std::make_shared<const std::string>(3000, 'x');
    ScriptRun run;
    run.code = QString::fromLatin1(code);
    run.sourceUrl = QStringLiteral("korvane-plugin://reader");
    run.textsOnRead.push_back(ScriptText{QStringLiteral("__askedText"), held});
    const QString answer = test::waitForTask(worker.runOnWorker(std::move(run), std::chrono::seconds(10)));
    EXPECT_EQ(answer, QString::fromLatin1(code[0] == '_' ? "3000" : "not read"));
    EXPECT_EQ(held.use_count(), 1) << code;
  }
}

}  // namespace
}  // namespace korvane
