// The built-in cURL import plugin, run in the real engine: pasted commands become the request curl
// would send for them, or one message naming what the request fields cannot hold.
#include "plugins/js_worker.h"
#include "requests/http_exchange.h"
#include "workspace/records.h"
#include "curl_import_runs.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class CurlImport : public test::CurlPluginTest {};

struct Expected {
  const char* name;
  std::string source;
  const char* method;
  const char* url;
  Json headers;
  std::string body;
};

const char* const kForm = "application/x-www-form-urlencoded";

TEST_F(CurlImport, CommandsBecomeTheRequestCurlSends) {
  const Expected cases[] = {
      {"plain GET", "curl https://api.test/items", "GET", "https://api.test/items", Json::object(), ""},
      {"-X with a quoted URL and a JSON body",
       R"(curl -X PUT 'https://api.test/a b' -H 'Content-Type: application/json' --data-raw '{"a":1}')", "PUT",
       "https://api.test/a b", {{"Content-Type", "application/json"}}, R"({"a":1})"},
      {"-d pieces join with & and imply a form content type", "curl --compressed -d x=1 -d y=2 \\\n  \"https://api.test/form\"",
       "POST", "https://api.test/form", {{"Content-Type", kForm}}, "x=1&y=2"},
      {"-G moves the data into the query", "curl -G https://api.test/search -d q=now", "GET",
       "https://api.test/search?q=now", Json::object(), ""},
      {"-u with non-ASCII password and -I", "curl -u user:pä -I https://api.test/", "HEAD", "https://api.test/",
       {{"Authorization", "Basic dXNlcjpww6Q="}}, ""},
      {"--url, attached -X and escaped double quotes", R"(curl --url https://api.test/x -XDELETE -H "X-Quote: say \"hi\"")",
       "DELETE", "https://api.test/x", {{"X-Quote", "say \"hi\""}}, ""},

      {"browser copy: long header list, -b cookies, $'...' body with \\u escapes",
       "curl 'https://shop.example.com/api/cart?locale=en' \\\n"
       "  -H 'authority: shop.example.com' \\\n"
       "  -H 'accept: application/json, text/plain, */*' \\\n"
       "  -H 'accept-language: en-US,en;q=0.9' \\\n"
       "  -H 'content-type: application/json;charset=UTF-8' \\\n"
       "  -b 'session=abc123; theme=dark' \\\n"
       "  -H 'origin: https://shop.example.com' \\\n"
       "  -H 'referer: https://shop.example.com/cart' \\\n"
       "  -H 'sec-ch-ua: \"Chromium\";v=\"122\", \"Not(A:Brand\";v=\"24\"' \\\n"
       "  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64)' \\\n"
       "  --data-raw $'{\"note\":\"it\\'s a gift\\u0021\",\"qty\":2}' \\\n"
       "  --compressed",
       "POST", "https://shop.example.com/api/cart?locale=en",
       {{"Cookie", "session=abc123; theme=dark"},
        {"authority", "shop.example.com"},
        {"accept", "application/json, text/plain, */*"},
        {"accept-language", "en-US,en;q=0.9"},
        {"content-type", "application/json;charset=UTF-8"},
        {"origin", "https://shop.example.com"},
        {"referer", "https://shop.example.com/cart"},
        {"sec-ch-ua", "\"Chromium\";v=\"122\", \"Not(A:Brand\";v=\"24\""},
        {"user-agent", "Mozilla/5.0 (X11; Linux x86_64)"}},
       R"({"note":"it's a gift!","qty":2})"},
      {"browser copy on one line: -X POST, Cookie header, form body",
       "curl 'https://example.org/login' -X POST -H 'Accept: text/html' "
       "-H 'Content-Type: application/x-www-form-urlencoded' -H 'Origin: https://example.org' "
       "-H 'Cookie: csrftoken=x1' --data-raw 'user=ann&pass=p%40ss'",
       "POST", "https://example.org/login",
       {{"Accept", "text/html"}, {"Content-Type", kForm}, {"Origin", "https://example.org"}, {"Cookie", "csrftoken=x1"}},
       "user=ann&pass=p%40ss"},
      {"docs: bearer token from a shell variable and a multi-line JSON body",
       "curl https://api.example.com/v1/chat/completions \\\n"
       "  -H \"Content-Type: application/json\" \\\n"
       "  -H \"Authorization: Bearer $API_KEY\" \\\n"
       "  -d '{\n    \"model\": \"m-1\",\n    \"messages\": [{\"role\": \"user\", \"content\": \"Hello!\"}]\n  }'",
       "POST", "https://api.example.com/v1/chat/completions",
       {{"Content-Type", "application/json"}, {"Authorization", "Bearer $API_KEY"}},
       "{\n    \"model\": \"m-1\",\n    \"messages\": [{\"role\": \"user\", \"content\": \"Hello!\"}]\n  }"},
      {"docs: secret key as user with empty password, form fields",
       "curl https://api.example.com/v1/charges \\\n  -u sk_test_4eC39HqLyjWDarjtT1zdp7dc: \\\n  -d amount=2000 \\\n"
       "  -d currency=usd \\\n  -d \"metadata[order_id]=6735\"",
       "POST", "https://api.example.com/v1/charges",
       {{"Authorization", "Basic c2tfdGVzdF80ZUMzOUhxTHlqV0Rhcmp0VDF6ZHA3ZGM6"}, {"Content-Type", kForm}},
       "amount=2000&currency=usd&metadata[order_id]=6735"},
      {"docs: query parameters with -G and --data-urlencode",
       "curl -G https://api.example.com/search \\\n  --data-urlencode \"q=coffee & tea\" \\\n  -d limit=5 \\\n"
       "  -H 'Accept: application/json'",
       "GET", "https://api.example.com/search?q=coffee+%26+tea&limit=5", {{"Accept", "application/json"}}, ""},
      {"docs: --json pieces are joined without a separator",
       R"(curl --json '{"name":' --json '"widget"}' https://api.example.com/items)", "POST",
       "https://api.example.com/items", {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
       R"({"name":"widget"})"},
      {"--json keeps a content type given in any letter case",
       R"(curl -H 'content-type: application/merge-patch+json' -X PATCH --json '{"a":null}' https://x.test/1)",
       "PATCH", "https://x.test/1", {{"content-type", "application/merge-patch+json"}, {"Accept", "application/json"}},
       R"({"a":null})"},
      {"script line: comment, prompt, pipe and redirection",
       "# list the second page\n$ curl -s 'https://api.example.com/users?page=2' | jq '.data[]' > users.json 2>&1",
       "GET", "https://api.example.com/users?page=2", Json::object(), ""},
      {"combined short flags and attached values",
       "curl -sSLX PATCH -H'X-A: 1' -uuser:pw -d'{\"n\":1}' -o /dev/null -w '%{http_code}' https://x.test/y", "PATCH",
       "https://x.test/y", {{"Authorization", "Basic dXNlcjpwdw=="}, {"X-A", "1"}, {"Content-Type", kForm}},
       "{\"n\":1}"},
      {"values of options without meaning for the request are not the URL",
       "curl -D headers.txt -r 0-99 --max-redirs 5 --resolve api.example.com:443:127.0.0.1 --retry 3 -m 10 "
       "--connect-timeout 2 -x http://proxy:3128 -c jar.txt https://api.example.com/file",
       "GET", "https://api.example.com/file", {{"Range", "bytes=0-99"}}, ""},
      {"-A, -e and -b become headers; several -b join with ;",
       "curl -A 'agent/1.0' -e 'https://ref.example/;auto' -b a=1 -b 'b=2' https://x.test/", "GET", "https://x.test/",
       {{"User-Agent", "agent/1.0"}, {"Referer", "https://ref.example/"}, {"Cookie", "a=1;b=2"}}, ""},
      {"explicit headers win over -u, --oauth2-bearer, -A and -b, whatever their order",
       "curl -u a:b --oauth2-bearer t0 -A x -b c=1 -H 'authorization: Bearer t1' -H 'User-Agent: y' "
       "-H 'Cookie: d=2' https://x.test/",
       "GET", "https://x.test/", {{"authorization", "Bearer t1"}, {"User-Agent", "y"}, {"Cookie", "d=2"}}, ""},
      {"--oauth2-bearer wins over -u", "curl -u a:b --oauth2-bearer tok https://x.test/", "GET", "https://x.test/",
       {{"Authorization", "Bearer tok"}}, ""},
      {"credentials in the URL become Basic auth and leave the URL",
       "curl https://user%40corp:s3cret@api.example.com/v1", "GET", "https://api.example.com/v1",
       {{"Authorization", "Basic dXNlckBjb3JwOnMzY3JldA=="}}, ""},
      {"-u wins over credentials in the URL", "curl -u ann: https://bob:pw@x.test/", "GET", "https://x.test/",
       {{"Authorization", "Basic YW5uOg=="}}, ""},
      {"'X;' sends X empty, 'X:' drops the header curl would add, -d '' still posts",
       "curl -H 'X-Empty;' -H 'Content-Type:' -d '' https://x.test/", "POST", "https://x.test/",
       {{"X-Empty", ""}}, ""},
      {"repeated header names keep one entry with both values",
       "curl -H 'X-Tag: a' -H 'x-tag: b' https://x.test/", "GET", "https://x.test/", {{"X-Tag", "a, b"}}, ""},
      {"-G keeps the fragment after the query", "curl -G 'https://x.test/p?a=1#top' -d b=2 --url-query 'c=d e'",
       "GET", "https://x.test/p?a=1&b=2&c=d+e#top", Json::object(), ""},
      {"no-break spaces copied from a web page separate words", "curl\xc2\xa0-d\xc2\xa0" "a=1 https://x.test/", "POST",
       "https://x.test/", {{"Content-Type", kForm}}, "a=1"},
      {"a URL without scheme is http", "curl localhost:8080/health", "GET", "http://localhost:8080/health",
       Json::object(), ""},
      {"$'...' decodes \\x, octal and \\u escapes to UTF-8 text",
       R"(curl $'https://x.test/caf\xc3\xa9' --data-raw $'line1\nq=\u00e9\101\x21\'')", "POST", "https://x.test/café",
       {{"Content-Type", kForm}}, "line1\nq=éA!'"},
      {"backslash-newline: removed in double quotes, kept in single quotes",
       "curl https://x.test/ --data-raw 'a\\\nb' -d \"c\\\nd\"", "POST", "https://x.test/", {{"Content-Type", kForm}},
       "a\\\nb&cd"},
      {"-- ends the options", "curl -H 'A: 1' -- -strange.test", "GET", "http://-strange.test",
       {{"A", "1"}}, ""},
      {"unambiguous starts of long options stand for them, as curl reads them",
       "curl --sil --ins -X PUT --user-ag a/1 --oauth tok --data-r x https://x.test/", "PUT", "https://x.test/",
       {{"Authorization", "Bearer tok"}, {"User-Agent", "a/1"}, {"Content-Type", kForm}}, "x"},
      {"a range without a dash gets one, as curl sends it", "curl -r 600 https://x.test/f", "GET", "https://x.test/f",
       {{"Range", "bytes=600-"}}, ""},
      {"the editor's own text reads back unchanged",
       "curl --request 'POST' '{{baseUrl}}/notes/{{id}}' \\\n  --header 'Content-Type: text/plain' \\\n"
       "  --header 'X-Note: it'\\''s' \\\n  --data-raw 'it'\\''s done'",
       "POST", "{{baseUrl}}/notes/{{id}}", {{"Content-Type", "text/plain"}, {"X-Note", "it's"}}, "it's done"},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    const Json result = test::parseCurlCommand(c.source);
    if (result.value("__action", "") != "setFields") {
      ADD_FAILURE() << "no request: " << dumpCompact(result);
      continue;
    }
    const Json& f = result["fields"];
    EXPECT_EQ(f.size(), 4u) << dumpCompact(f);
    EXPECT_EQ(f["activeRequest.method"], c.method);
    EXPECT_EQ(f["activeRequest.url"], c.url);
    EXPECT_EQ(f["activeRequest.headers"], c.headers) << dumpCompact(f["activeRequest.headers"]);
    EXPECT_EQ(f["activeRequest.body"], c.body);
  }
}

struct Refused {
  const char* name;
  std::string source;
  std::string message;
};

TEST_F(CurlImport, CommandsTheRequestCannotHoldGiveOneMessage) {
  const std::string readsPaste = ", which cURL import cannot open. Paste the content into the command instead "
                                 "(for a body: --data-raw).";
  const std::string authTail = " authentication cannot be imported: only Basic and Bearer credentials become a "
                               "request header.";
  const std::string multipart = "Multipart form data (-F/--form) cannot be imported: the request body holds text only.";
  const Refused cases[] = {
      {"empty text", "", "Paste a cURL command first."},
      {"not curl", "wget https://x", "The command must start with curl."},
      {"unclosed quote", "curl -H 'open", "Unclosed single quote in cURL command."},
      {"unclosed double quote", "curl \"https://x", "Unclosed double quote in cURL command."},
      {"option without its value", "curl -X", "Missing value after -X."},
      {"no URL", "curl -s -o out.txt", "No URL found in the cURL command."},
      {"multipart form", "curl https://x.test -F 'file=@a.png'", multipart},
      {"multipart string field", "curl --form-string a=b https://x.test", multipart},
      {"-d @file", "curl -d @body.json https://x.test", "-d reads the file \"body.json\"" + readsPaste},
      {"--data-binary @file", "curl --data-binary @img.png https://x.test",
       "--data-binary reads the file \"img.png\"" + readsPaste},
      {"--json @file", "curl --json @req.json https://x.test", "--json reads the file \"req.json\"" + readsPaste},
      {"-d @- reads standard input", "curl -d @- https://x.test", "-d reads standard input" + readsPaste},
      {"--data-urlencode name@file", "curl --data-urlencode msg@note.txt https://x.test",
       "--data-urlencode reads the file \"note.txt\"" + readsPaste},
      {"headers from a file", "curl -H @headers.txt https://x.test", "-H reads the file \"headers.txt\"" + readsPaste},
      {"cookies from a file", "curl -b cookies.txt https://x.test", "-b reads the file \"cookies.txt\"" + readsPaste},
      {"-T uploads a file", "curl -T report.csv https://x.test",
       "-T uploads the file \"report.csv\" with PUT, which cURL import cannot open. Write it as -X PUT --data-raw "
       "with the file's content instead."},
      {"digest", "curl --digest -u a:b https://x.test", "Digest" + authTail},
      {"ntlm with URL credentials", "curl --ntlm https://a:b@x.test", "NTLM" + authTail},
      {"negotiate", "curl --negotiate -u : https://x.test", "Negotiate" + authTail},
      {"-u without a password", "curl -u admin https://x.test",
       "-u \"admin\" has no password, so curl would ask for one. Write it as -u user:password."},
      {"unix socket", "curl --unix-socket /var/run/docker.sock http://localhost/containers/json",
       "--unix-socket cannot be imported: the request would go through a local socket, not to the URL."},
      {"config file", "curl -K opts.txt https://x.test",
       "-K/--config cannot be imported: it reads further options from a file."},
      {"unknown long option", "curl --frobnicate https://x.test", "Unknown cURL option --frobnicate."},
      {"unknown letter in combined flags", "curl -sW https://x.test", "Unknown cURL option -W (in -sW)."},
      {"curl takes no --option=value", "curl --data=x https://x.test", "Unknown cURL option --data=x."},
      {"a start several long options share", "curl --he https://x.test",
       "The cURL option --he is ambiguous: it could be --head, --header, --help."},
      {"a negated option is named whole", "curl --no-sil https://x.test", "Unknown cURL option --no-sil."},
      {"several URLs", "curl https://a.test https://b.test",
       "The command sends several requests (https://a.test and https://b.test); import one URL at a time."},
      {"not HTTP", "curl ftp://files.example.com/a.txt", "Only http and https requests can be imported, not ftp://."},
      {"HEAD with a body", "curl -I -d x https://x.test",
       "-I/--head cannot be combined with a request body (curl refuses it too)."},
      {"a line lost its backslash", "curl https://x.test\n  -H 'A: b'",
       "A line of the command starts with an option, but the line before it does not end with a backslash."},
      {"two commands", "curl https://a.test\ncurl https://b.test",
       "The text holds more than one curl command; import one request at a time."},
      {"bytes that are no UTF-8", "curl $'https://x.test/\\xff'",
       "The command holds bytes that are not UTF-8 text; the request body can hold text only."},
      {"unquoted & in a URL", "curl https://x.test/?a=1&b=2",
       "An unquoted & ends the command (as the shell would run it); put the URL in quotes."},
      {"header without colon", "curl -H 'NoColon' https://x.test", "The header \"NoColon\" has no colon."},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const Json result = test::parseCurlCommand(c.source);
    EXPECT_EQ(result.value("__action", ""), "showMessage") << dumpCompact(result);
    EXPECT_EQ(result.value("title", ""), "cURL Import");
    EXPECT_EQ(result.value("message", ""), c.message);
  }
}

}  // namespace
}  // namespace korvane
