// The cURL text of a request, read back by the built-in cURL import in the real engine, gives the
// request again.
#include "plugins/js_worker.h"
#include "requests/http_exchange.h"
#include "requests/request_to_curl.h"
#include "curl_import_runs.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Adds nothing to the shared fixture but a suite name. GoogleTest does not allow TEST and TEST_F
// in one suite, which is why the plain text test below uses a different one.
class RequestToCurl : public test::CurlPluginTest {};

TEST(RequestToCurlText, OneQuotedOptionPerLine) {
  struct Case {
    const char* name;
    Json request;
    std::string curl;
  };
  // A quote inside a value closes the quoted text, adds an escaped quote and opens it again, so
  // it's becomes 'it'\''s'. With a body and no content type, an empty 'Content-Type:' is written,
  // which stops curl from adding its form default. A single space already counts as a body; an
  // empty text does not.
  const Case cases[] = {
      {"GET without headers or body is one line", {{"method", "GET"}, {"url", "https://a.test/"}, {"headers", Json::object()}, {"body", ""}},
       "curl --request 'GET' 'https://a.test/'"},
      {"missing method and URL", Json::object(), "curl --request 'GET' ''"},
      {"quotes inside", {{"method", "POST"}, {"url", "https://a.test/it's"}, {"body", "it's"}},
       "curl --request 'POST' 'https://a.test/it'\\''s' \\\n  --header 'Content-Type:' \\\n  --data-raw 'it'\\''s'"},
      {"header line and a body of one space",
       {{"method", "POST"}, {"url", "u"}, {"headers", {{"Accept", "text/plain"}}}, {"body", " "}},
       "curl --request 'POST' 'u' \\\n  --header 'Accept: text/plain' \\\n  --header 'Content-Type:' \\\n  --data-raw ' '"},
      {"an empty value is written the way curl sends it empty",
       {{"method", "GET"}, {"url", "u"}, {"headers", {{"X-Empty", ""}}}},
       "curl --request 'GET' 'u' \\\n  --header 'X-Empty;'"},
  };
  for (const Case& c : cases) EXPECT_EQ(requestToCurl(c.request), c.curl) << c.name;
}

// Writes a request as a command, imports it and compares method, URL, headers and body with the
// start.
TEST_F(RequestToCurl, TheImportReadsBackTheSameRequest) {
  struct Case {
    const char* name;
    Json request;
  };
  // Empty headers must come back empty even with a body, so the import may not turn the bare
  // 'Content-Type:' into a header. The backslash case checks that a backslash before a line break,
  // which joins lines outside quotes, is kept inside them.
  const Case cases[] = {
      {"plain GET", {{"method", "GET"}, {"url", "https://api.test/items?a=1&b=2"}, {"headers", Json::object()}, {"body", ""}}},
      {"JSON POST with headers",
       {{"method", "POST"},
        {"url", "https://api.test/items"},
        {"headers", {{"Content-Type", "application/json"}, {"Authorization", "Bearer t0k'en"}}},
        {"body", "{\"name\": \"it's\"}"}}},
      {"lower-case method stays as written", {{"method", "patch"}, {"url", "https://api.test/x"}, {"headers", Json::object()}, {"body", "x=1"}}},
      {"backslashes before line breaks in the body",
       {{"method", "PUT"}, {"url", "https://api.test/s"}, {"headers", Json::object()}, {"body", "line one \\\nline two\\\n\\\\\n"}}},
      {"empty header value", {{"method", "GET"}, {"url", "https://api.test/"}, {"headers", {{"X-Empty", ""}, {"Accept", "*/*"}}}, {"body", ""}}},
      {"padded header value", {{"method", "GET"}, {"url", "https://api.test/"}, {"headers", {{"X-Pad", "  a  b  "}}}, {"body", ""}}},
  };
  for (const Case& c : cases) {
    const std::string curl = requestToCurl(c.request);
    const Json result = test::parseCurlCommand(curl);
    // Stops on any other answer, since the constant result may only be indexed by "fields" when
    // that member exists.
    ASSERT_EQ(textOf(result, "__action"), "setFields") << c.name << "\n" << curl << "\n" << result.dump();
    const Json& fields = result["fields"];
    // The fields are flat, with the dotted path as the key, not nested objects.
    EXPECT_EQ(fields["activeRequest.method"], c.request["method"]) << c.name;
    EXPECT_EQ(fields["activeRequest.url"], c.request["url"]) << c.name;
    EXPECT_EQ(fields["activeRequest.headers"], c.request["headers"]) << c.name;
    EXPECT_EQ(fields["activeRequest.body"], c.request["body"]) << c.name;
  }
}

}  // namespace
}  // namespace korvane
