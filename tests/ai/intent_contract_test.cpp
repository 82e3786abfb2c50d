// The intent contract read from a plugin description, the target lookup by words and the placement
// ids of typed placement texts.
#include "ai/intent_contract.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// A target registry as the UI inventory gives it: records, nodes and the fixed core entries.
Json registry() {
  // The entries are built for the lookup test. "notAMap" holds the very word that test searches
  // for, but as a plain string, so it must be skipped. "urlInput" has a targetId different from
  // its key, and "bodyEditor" has none, so its key has to serve. The order matters too, since the
  // first match wins.
  return Json::parse(R"({
    "notAMap": "urlinput",
    "methodDropdown": {"id": "methodDropdown", "label": "Method", "role": "method"},
    "urlInput": {"targetId": "core.request.urlInput", "label": "Request URL", "bind": "activeRequest.url"},
    "bodyEditor": {"id": "bodyEditor", "type": "bodyEditor", "aliases": ["request body", "BodyEditor"]},
    "core.request.sendButton": {"targetId": "core.request.sendButton", "label": "Send Request"}
  })");
}

// Comparing the dumped list pins the number of intents, their keys and the key order at once.
TEST(IntentContract, IntentsOfDescriptions) {
  struct Case {
    const char* description;
    const char* intents;  // the compact JSON of the intent list
  };
  // A copy needs a source and a target: "copy #a" has one selector and gives nothing, while "copy
  // #a into the body" finds its target in the registry by words. A set needs a selector, so "set
  // the title" gives nothing, and "change #title please" gives an intent without expectedValue
  // because no quoted value follows. Straight and curly quotes both mark the value.
  const Case cases[] = {
      {"click the send button",
       R"([{"type":"clickTarget","targetId":"core.request.sendButton","description":"A plugin button must click/run the Send button."}])"},
      {"send the request and show the response in a modal",
       R"([{"type":"sendThenShowResponse","description":"A plugin button must send the active request, wait for completion, then show the response in a modal/window/popup or inline response display.","requiredCommand":"core.request.send","requiredCallback":"afterSendCommand"}])"},
      {"Run the request", R"([{"type":"clickTarget","targetId":"core.request.sendButton","description":"A plugin button must click/run the Send button."}])"},
      {"copy #a into #b",
       R"([{"type":"copyValue","sourceTargetId":"a","targetTargetId":"b","description":"A plugin button must read the source value and write it to the target value."}])"},
      {"copy #a", "[]"},
      {"copy #a into the body",
       R"([{"type":"copyValue","sourceTargetId":"a","targetTargetId":"bodyEditor","description":"A plugin button must read the source value and write it to the target value."}])"},
      {"take the url from the bar into the body",
       R"([{"type":"copyValue","sourceTargetId":"core.request.urlInput","targetTargetId":"bodyEditor","description":"A plugin button must read the source value and write it to the target value."}])"},
      {"set #status to \"Done\"",
       R"([{"type":"setValue","targetId":"status","expectedValue":"Done","description":"A plugin button must set the inspected target value or label."}])"},
      {"Set #status to \u201CDone\u201D",
       R"([{"type":"setValue","targetId":"status","expectedValue":"Done","description":"A plugin button must set the inspected target value or label."}])"},
      {"change #title please",
       R"([{"type":"setValue","targetId":"title","description":"A plugin button must set the inspected target value or label."}])"},
      {"set the title", "[]"},
      {"draw a chart of sample data", "[]"},
  };
  // The description is the failure message, which tells the cases apart.
  for (const Case& c : cases)
    EXPECT_EQ(buildIntentContract(c.description, registry())["intents"].dump(), c.intents) << c.description;
}

TEST(IntentContract, ContractShapeSelectorsAndTargets) {
  // Repeats "#a" on purpose: explicitSelectors keeps repeats in the order of the text, whereas the
  // first two selectors become source and target.
  const Json contract = buildIntentContract("copy #a into #b, then #a again", registry());
  EXPECT_EQ(contract.dump(),
            R"({"version":1,"prompt":"copy #a into #b, then #a again","intents":[{"type":"copyValue","sourceTargetId":"a","targetTargetId":"b","description":"A plugin button must read the source value and write it to the target value."}],"explicitSelectors":["#a","#b","#a"],"currentTargets":{"sourceTargetId":"a","targetTargetId":"b"}})");

  // A selector at the end of a sentence keeps its full stop: the dot is a selector character.
  EXPECT_EQ(buildIntentContract("click #sendButton.", registry())["explicitSelectors"].dump(), R"(["#sendButton."])");
  // No target found: the key is left out.
  EXPECT_EQ(buildIntentContract("copy the url", Json::object())["currentTargets"].dump(), "{}");
}

TEST(IntentContract, FindTargetByWords) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::optional<std::string> found;
  };
  // Words are compared with the entry's texts in lower case. With " send" the leading blank rules
  // out the "sendButton" inside the id, which follows a dot, so the match comes from the label
  // "Send Request" in the joined text. With "method" and "send" two entries would match, and
  // "methodDropdown" stands first in the registry.
  const Case cases[] = {
      {"the targetId of the entry, values that are not maps skipped", {"urlinput"}, "core.request.urlInput"},
      {"a bind path, the word lower-cased", {"ACTIVEREQUEST.URL"}, "core.request.urlInput"},
      {"the key when the entry has no targetId, found through an alias", {"request body"}, "bodyEditor"},
      {"a leading blank matches a word inside the joined text", {" send"}, "core.request.sendButton"},
      {"the first entry in registry order wins", {"method", "send"}, "methodDropdown"},
      {"no match", {"nothing-like-this"}, std::nullopt},
  };
  // A missing result is nullopt rather than an empty string, so the optionals are compared
  // directly.
  for (const Case& c : cases) EXPECT_EQ(findTargetByWords(c.words, registry()), c.found) << c.what;
}

TEST(IntentContract, InferReadsTheInventoryRegistry) {
  AiUiSources sources;
  // Wraps the registry under the key "targetRegistry", as the inventory has it. The search
  // callback stays unset, so the result rests on the inventory alone.
  sources.uiInventory = [] { return Json{{"targetRegistry", registry()}}; };
  // "url" leads to the entry's targetId, while "body" gives the key "bodyEditor", because that
  // entry has no targetId.
  EXPECT_EQ(inferIntentContract("copy the url into the body", sources)["currentTargets"].dump(),
            R"({"sourceTargetId":"core.request.urlInput","targetTargetId":"bodyEditor"})");
  // Without an inventory nothing is found.
  EXPECT_EQ(inferIntentContract("copy the url into the body", AiUiSources{})["currentTargets"].dump(), "{}");
}

TEST(IntentContract, PlacementIds) {
  struct Case {
    const char* typed;
    const char* placementId;
  };
  // Case, hyphens and outer blanks do not matter for known names: "Side-bar" and "  left  " both
  // give "pluginList". "Request Body" maps to "mainPanel", not to the editor of a similar name. An
  // unknown name is trimmed but keeps its capitals, so "  myOwnPanel " can still name a custom
  // placement, and empty text stays empty.
  const Case cases[] = {
      {"Response Viewer", "rightPanel"}, {"headersEditor", "headersEditor"}, {"Request List", "pluginList"},
      {"  left  ", "pluginList"},         {"Side-bar", "pluginList"},         {"main panel", "mainPanel"},
      {"Request Body", "mainPanel"},      {"BOTTOM", "footer"},              {"  myOwnPanel ", "myOwnPanel"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizePlacementId(c.typed), c.placementId) << c.typed;
}

}  // namespace
