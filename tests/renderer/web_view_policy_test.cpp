// The web view's policy as tables: which addresses a node may load, which navigations proceed, which
// device permissions a page gets, and which documents may run actions through "pluginAction".
#include "renderer/web_view_policy.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Four results are checked separately because they are independent: a node can carry both an
// address and a page, while a blocked address suppresses both. The "blocked beside html" row fixes
// that last rule: a refused address does not fall back to the html next to it.
TEST(WebViewPolicyTest, NodeSources) {
  struct Case {
    const char* name;
    Json node;
    bool empty, blocked;
    const char* url;
    // Tells just whether some html came through; the markup itself is not compared.
    bool html;
  };
  const Case cases[] = {
      {"nothing", Json::object(), true, false, "", false},
      {"blank texts", {{"url", "  "}, {"html", "\n "}}, true, false, "", false},
      {"https", {{"url", " https://tool.test/a?b=1 "}}, false, false, "https://tool.test/a?b=1", false},
      {"http in capitals", {{"url", "HTTP://tool.test/"}}, false, false, "http://tool.test/", false},
      {"ftp", {{"url", "ftp://host/x"}}, false, true, "", false},
      {"mailto", {{"url", "mailto:someone"}}, false, true, "", false},
      {"no host", {{"url", "https:///path"}}, false, true, "", false},
      {"does not parse", {{"url", "https://exa mple.com/"}}, false, true, "", false},
      {"inline page", {{"html", "<p>x</p>"}}, false, false, "", true},
      {"both", {{"url", "https://tool.test/"}, {"html", "<p>x</p>"}}, false, false, "https://tool.test/", true},
      {"blocked beside html", {{"url", "javascript:alert(1)"}, {"html", "<p>x</p>"}}, false, true, "", false},
  };
  for (const Case& c : cases) {
    const WebViewSource s = webViewSourceOf(c.node);
    EXPECT_EQ(s.empty, c.empty) << c.name;
    EXPECT_EQ(s.blocked, c.blocked) << c.name;
    EXPECT_EQ(s.url.toString().toStdString(), c.url) << c.name;
    EXPECT_EQ(!s.html.isEmpty(), c.html) << c.name;
  }
}

// The scheme decides: http and https pass in any letter case, including a loopback host with a
// port, and the other schemes listed are refused. An empty address has no scheme and is refused as
// well.
TEST(WebViewPolicyTest, Navigation) {
  const std::pair<const char*, bool> cases[] = {
      {"https://tool.test/next", true}, {"HTTPS://tool.test/", true},   {"http://127.0.0.1:8080/", true},
      {"file:///etc/passwd", false},    {"mailto:someone@x.test", false}, {"korvane://open", false},
      {"javascript:alert(1)", false},   {"data:text/html,<p>x</p>", false}, {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(shouldAllowWebNavigation(QUrl(url)), allowed) << url;
}

TEST(WebViewPolicyTest, Permissions) {
  const Json page{{"type", "webview"}, {"url", "https://tool.test/cam"}};
  // Works on a copy of page, so the keys set for one row do not leak into the next. The values are
  // JSON true, which matters because the row with the text "true" expects a refusal.
  auto with = [&](std::initializer_list<const char*> keys) {
    Json node = page;
    for (const char* key : keys) node[key] = true;
    return node;
  };
  // Has no path while the node's address ends in /cam, so a grant here also shows that the path
  // plays no part in matching the origin.
  const QUrl own("https://tool.test/");
  struct Case {
    const char* name;
    Json node;
    QUrl origin;
    WebResource resource;
    bool granted;
  };
  // A request for both devices needs both to be allowed: allowCamera alone gives the camera but
  // refuses cameraAndMicrophone. allowMedia covers the two together but not WebResource::other.
  // The keys are not enough by themselves, since another host, or the same host over http, is
  // refused even with allowMedia.
  const Case cases[] = {
      {"no allow key: camera", page, own, WebResource::camera, false},
      {"no allow key: microphone", page, own, WebResource::microphone, false},
      {"allow keys given as text", {{"url", "https://tool.test/"}, {"allowMedia", "true"}}, own, WebResource::camera,
       false},
      {"camera only: camera", with({"allowCamera"}), own, WebResource::camera, true},
      {"camera only: microphone", with({"allowCamera"}), own, WebResource::microphone, false},
      {"camera only: both", with({"allowCamera"}), own, WebResource::cameraAndMicrophone, false},
      {"microphone only: microphone", with({"allowMicrophone"}), own, WebResource::microphone, true},
      {"camera and microphone: both", with({"allowCamera", "allowMicrophone"}), own,
       WebResource::cameraAndMicrophone, true},
      {"media: both", with({"allowMedia"}), own, WebResource::cameraAndMicrophone, true},
      {"media: location", with({"allowMedia"}), own, WebResource::other, false},
      {"media: another site", with({"allowMedia"}), QUrl("https://elsewhere.test/"), WebResource::camera, false},
      {"media: same host over http", with({"allowMedia"}), QUrl("http://tool.test/"), WebResource::camera, false},
      {"media: inline page", {{"html", "<p/>"}, {"allowMedia", true}}, QUrl(kInlineWebPageBaseUrl),
       WebResource::camera, true},
  };
  for (const Case& c : cases) EXPECT_EQ(grantsWebResource(c.node, c.origin, c.resource), c.granted) << c.name;
}

TEST(WebViewPolicyTest, WhoMayRunPageActions) {
  const Json https{{"url", "https://tool.test/index.html"}};
  const Json http{{"url", "http://tool.test/index.html"}};
  const Json inlinePage{{"html", "<p>x</p>"}};
  // With both given the html is what is displayed, so the expected caller is the inline page's
  // address and a caller from the node's own url is refused.
  const Json both{{"url", "https://tool.test/"}, {"html", "<p>x</p>"}};
  struct Case {
    const char* name;
    Json node;
    const char* caller;
    bool mainFrame;
    const char* refusal;  // nullptr: allowed
  };
  const Case cases[] = {
      {"https document", https, "https://tool.test/other#x", true, nullptr},
      {"https document, explicit port", https, "https://TOOL.test:443/", true, nullptr},
      {"inline document", inlinePage, "https://korvane.local/", true, nullptr},
      {"both given: the inline page is shown", both, "https://korvane.local/", true, nullptr},
      {"both given: the address is not", both, "https://tool.test/", true, kPageOriginRefused},
      {"subframe of the document", https, "https://tool.test/frame", false, kPageSubframeRefused},
      {"plain http document", http, "http://tool.test/index.html", true, kPageNotSecureRefused},
      {"another site", https, "https://evil.test/", true, kPageOriginRefused},
      {"another port", https, "https://tool.test:8443/", true, kPageOriginRefused},
      {"downgraded to http", https, "http://tool.test/index.html", true, kPageOriginRefused},
      {"inline node, network page", inlinePage, "https://tool.test/", true, kPageOriginRefused},
      {"no caller address", https, "", true, kPageOriginRefused},
      {"node loads nothing", Json::object(), "https://korvane.local/", true, kPageOriginRefused},
      {"blocked node", {{"url", "file:///x"}}, "file:///x", true, kPageOriginRefused},
  };
  for (const Case& c : cases) {
    const auto refusal = pageActionRefusal(c.node, QUrl(c.caller), c.mainFrame);
    // value_or supplies a readable word for the failure message when a caller that should be
    // refused is let through. The gtest macros form complete statements, so the else below still
    // belongs to this if.
    if (c.refusal) EXPECT_EQ(refusal.value_or("allowed"), c.refusal) << c.name;
    else EXPECT_FALSE(refusal.has_value()) << c.name << ": " << refusal.value_or("");
  }
}

}  // namespace
}  // namespace korvane
