// The script engine's process-wide options: the program's defaults go into the environment the engine
// reads them from, and a value the user set there already is kept.
#include "plugins/js_engine.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace korvane;

namespace {

// Restores the engine's variables as they were before the test.
class SavedOptions {
 public:
  SavedOptions() {
    for (const ScriptEngineOption& option : kScriptEngineOptions)
      if (qEnvironmentVariableIsSet(option.variable)) saved_[option.variable] = qgetenv(option.variable);
  }
  ~SavedOptions() {
    for (const ScriptEngineOption& option : kScriptEngineOptions) {
      const auto it = saved_.find(option.variable);
      if (it == saved_.end()) qunsetenv(option.variable);
      else qputenv(option.variable, it->second);
    }
  }

 private:
  std::map<std::string, QByteArray> saved_;
};

}  // namespace

TEST(ScriptEngineOptions, FillsInTheDefaultsAndKeepsTheUsersOwn) {
  SavedOptions saved;
  ASSERT_GE(std::size(kScriptEngineOptions), 2u);
  const char* usersOwn = kScriptEngineOptions[0].variable;
  for (const ScriptEngineOption& option : kScriptEngineOptions) qunsetenv(option.variable);
  qputenv(usersOwn, "users-value");

  configureScriptEngine();

  EXPECT_EQ(qgetenv(usersOwn), QByteArray("users-value"));
  for (const ScriptEngineOption& option : kScriptEngineOptions)
    if (option.variable != usersOwn) EXPECT_EQ(qgetenv(option.variable), QByteArray(option.value)) << option.variable;
}
