// The developer-docs entries chosen for a request: the scoring rules, the choice of seven and the
// Markdown excerpt.
#include "ai/docs_snippets.h"
#include "golden_file.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// One hand-made entry, so each rule shows on its own.
const DeveloperDoc kEntry{"sample", "Alpha Send", {"transformApp", "ui", "sendButton"}, "Press the button."};

// The scorer expects text that is already lower case, and its tokens from that same text, so both
// are prepared here. QString does the lowering, which also covers letters outside ASCII.
int scoreOf(const DeveloperDoc& doc, const std::string& request) {
  const std::string lowered = QString::fromStdString(request).toLower().toStdString();
  return scoreDeveloperDoc(doc, lowered, docTokens(lowered))["score"].get<int>();
}

std::vector<std::string> titlesOf(const Json& chosen) {
  std::vector<std::string> titles;
  for (const Json& entry : chosen) titles.push_back(entry["title"].get<std::string>());
  return titles;
}

TEST(DocsSnippets, ScoringRules) {
  struct Case {
    const char* what;
    const char* request;
    int score;
  };
  // Worked through for "press the button": "press", "the" and "button" occur in the content for 3
  // points, and "button" is also part of the keyword "sendButton" for 4, which makes 7. The
  // keyword itself earns no 8 there, because the request does not contain "sendbutton".
  const Case cases[] = {
      {"nothing matches an empty request", "", 0},
      {"a two-letter keyword counts through the request text only", "ui", 8},
      {"a keyword inside another word of the request counts", "rebuild", 8},
      {"keyword matching ignores case on both sides: +8, and the token in a keyword +4", "TRANSFORMAPP", 12},
      {"a token twice counts once: title +5, keyword +4", "send send", 9},
      {"tokens in content +1 each, in a keyword +4", "press the button", 7},
      {"tokens shorter than three characters count for nothing", "to an at", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scoreOf(kEntry, c.request), c.score) << c.what;

  // A copy that differs only in its id, so the 20 points can come from nothing but the id.
  DeveloperDoc base = kEntry;
  base.id = "actions";
  EXPECT_EQ(scoreOf(base, ""), 20) << "the base entries carry 20 points";
}

TEST(DocsSnippets, ChosenEntryShape) {
  const Json chosen = scoreDeveloperDoc(kEntry, "", {});
  EXPECT_EQ(chosen.dump(), R"({"id":"sample","title":"Alpha Send","content":"Press the button.","score":0})");
}

TEST(DocsSnippets, TokensSplitOutsideSelectorCharacters) {
  // "#", "." and "_" stay inside a token, so a selector survives whole, while blanks, commas and
  // "!" separate. "ab" is too short and drops out, and the second "abc" is not repeated.
  EXPECT_EQ(docTokens("click #core.request.sendbutton, then copy_me! ab abc abc"),
            (std::vector<std::string>{"click", "#core.request.sendbutton", "then", "copy_me", "abc"}));
}

TEST(DocsSnippets, EmptyRequestChoosesTheBaseEntriesThenByTitle) {
  const Json chosen = selectDeveloperDocs("");
  EXPECT_EQ(titlesOf(chosen), (std::vector<std::string>{"Command return actions", "Inspect selectors and ctx.dollar",
                                                        "JSON UI nodes", "Plugin file shape", "transformApp and api.ui",
                                                        "Built-in target ids", "Files and debugging"}));
  // Five entries carry the base score and the last two have 0, so equal scores are common here and
  // the title order decides both groups. Without that rule the choice would not be fixed.
  std::vector<int> scores;
  for (const Json& entry : chosen) scores.push_back(entry["score"].get<int>());
  EXPECT_EQ(scores, (std::vector<int>{20, 20, 20, 20, 20, 0, 0}));
}

TEST(DocsSnippets, SendAndResponseRequestBringsTheSendEntryFirst) {
  const Json chosen = selectDeveloperDocs("Click the send button and show the response in a popup");
  // Stops the test before chosen[0] is read from an empty list.
  ASSERT_EQ(chosen.size(), kChosenDocsCount);
  EXPECT_EQ(chosen[0]["id"], "send-response");
  // Compares neighbours and accepts equal scores, so the list may not rise but may stay level.
  for (std::size_t i = 1; i < chosen.size(); ++i)
    EXPECT_GE(chosen[i - 1]["score"].get<int>(), chosen[i]["score"].get<int>());
}

TEST(DocsSnippets, TheElevenEntriesHaveTheirIdsAndContent) {
  std::vector<std::string> ids;
  for (const DeveloperDoc& doc : developerDocs()) {
    ids.push_back(doc.id);
    // The bounds keep the excerpt in proportion: seven entries below 1600 bytes stay under 11200
    // bytes of content.
    EXPECT_GT(doc.content.size(), 200u) << doc.id;
    EXPECT_LT(doc.content.size(), 1600u) << doc.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"plugin-shape", "ui-nodes", "transform-api", "ctx-dollar", "actions",
                                           "send-response", "request-crud", "hooks", "plugin-bus", "files-debug",
                                           "built-in-targets"}));
}

TEST(DocsSnippets, ExcerptMatchesGoldenFile) {
  // The same request as in the ranking test above, so a change in scoring can alter this file as
  // well as an edited entry.
  const std::string excerpt = renderDocsExcerpt(selectDeveloperDocs("Click the send button and show the response in a popup"));
  EXPECT_EQ(excerpt, test::goldenText("docs_excerpt_send_popup.md", excerpt));
}

TEST(DocsSnippets, ExcerptNeverEndsWithBlankLines) {
  // Content is trimmed at both ends, and an entry whose content is only white space keeps its
  // heading with nothing after it. One empty line separates two entries.
  const Json chosen = Json::array({Json{{"id", "a"}, {"title", "First"}, {"content", "  one\n\n"}, {"score", 1}},
                                   Json{{"id", "b"}, {"title", "Empty"}, {"content", "\n \n"}, {"score", 0}}});
  EXPECT_EQ(renderDocsExcerpt(chosen), "## First\none\n\n## Empty");
  EXPECT_EQ(renderDocsExcerpt(Json::array()), "");
}

}  // namespace
