#pragma once
// Runs the built-in cURL import plugin's parse command in the real engine, for the import tests and
// for reading back the cURL text of a request.

#include "collection_plugin_runs.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::test {

// The plugin's answer for one pasted command.
inline Json parseCurlCommand(const std::string& source) {
  return runPluginCommand("curl-import-plugin.js", "curlImport.parse", Json{{"payload", {{"source", source}}}});
}

// Tests that run the plugin, under the test environment.
class CurlPluginTest : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }
};

}  // namespace korvane::test
