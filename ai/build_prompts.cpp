/*
 * Composes and sends the two model requests, one that builds a plugin and one that repairs it.
 * Each pairs a system text, made of fixed rules and selected documentation, with a JSON document
 * holding the request, the expected contract and the state of the UI, then turns the reply into
 * plugin source. UI state, runtime errors and console entries are redacted on the way in, and the
 * UI context is cut to size only after that, so the limit applies to the text really sent. The
 * rule texts refer to document fields by name, so both must change together.
 */
#include "ai/build_prompts.h"

#include "ai/docs_snippets.h"
#include "core/redaction.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace korvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string trimmedText(const std::string& text) { return q(text).trimmed().toStdString(); }

// ---- the rule texts ----

std::string documentationLine() {
  return std::string("The public Korvane plugin developer documentation at ") + kDeveloperDocsAddress +
         " is the source of truth for plugin structure, runtime APIs, selectors, actions, hooks, the plugin bus and "
         "examples.\n";
}

// Rules 3, 4 and 9 speak of placementId, targetCandidates and inferredValidationContract, which
// requestPluginBuild() must put into the document under just these names. The text ends under the
// heading for the user's instructions, so pluginBuildSystemText() has to append those first.
std::string buildRuleText() {
  return "You generate JavaScript plugins for the Korvane API client.\n" + documentationLine() +
         R"RULES(Return only executable JavaScript source code.
Do not wrap the answer in markdown fences.
Do not include explanations.

Hard wrapper rules:
1. Follow the user-editable build instructions below as the plugin runtime contract.
2. Use the included developer documentation excerpt as the exact runtime reference. The documentation address is informational: you cannot browse it from this call.
3. The requested placementId is in the user JSON. Copy that exact value as a literal string in api.ui.append.
4. If targetCandidates are provided, use their targetId values for existing UI actions instead of inventing actions.
5. The plugin must visibly append at least one card to the requested placement during transformApp.
6. The first appended card must contain a visible title text node so the user can confirm it loaded.
7. Do not clear or replace the request URL, body or headers unless the user explicitly asks to edit the request.
8. Self-check before returning: if the request says echo/show/display/return the response, or response in a window/modal/popup, the visible button must run "core.request.send" with payload.afterSendCommand, and the after-send command must return showModal for window/modal/popup. If it only says click Send, there must be no popup or modal and no request URL mutation.
9. The user JSON includes inferredValidationContract. Build the plugin so that contract will pass.

User-editable build instructions:
These instructions are loaded from "ai_plugin_build_instructions.md" by default, or from the saved in-app override when the user saves edited text, and are followed unless they conflict with the hard wrapper rules above.
)RULES";
}

// Ends under the documentation heading, and pluginRepairSystemText() appends the excerpt right
// there. The send and popup recipes are spelled out here; the repair's runtimeContract has no
// sendWorkflow entry, unlike the build's.
std::string repairRuleText() {
  return "You repair JavaScript plugins for the Korvane API client.\n" + documentationLine() +
         R"RULES(Return only the complete corrected JavaScript source code.
Do not wrap the answer in markdown fences.
Do not include explanations.

Hard runtime rules:
- The included documentation excerpt is the exact runtime reference. The documentation address is informational.
- The plugin format must be CommonJS using module.exports. Define transformApp only once.
- Use api.ui.append(app, "PLACEMENT_ID", node) with the literal requested placement id. Never use app.placementId, app.payload or app.payload.placementId.
- Node shapes: text nodes { type: "text", value: "..." }; button nodes { type: "button", text: "...", command: "plugin.commandName", payload: {...} }. No label (use text), no commandPayload (use payload), no CSS style objects.
- setPluginData actions always use a non-empty string key, never a null or undefined key.
- Plugin state lives under one namespaced plugin data key (for example "ticTacToeState"), and transformApp reads it as app.pluginData["STATE_KEY"], not as a direct property such as app.pluginData.board.
- Commands receive ctx. For UI input values prefer ctx.dollar("#inputId").val() over ctx.payload.
- Inspect panel snippets are authoritative targeting instructions: keep pasted ctx.dollar("#id") selectors exactly. A button that sets an inspected value carries the pasted snippet inside its command (set with .val("value"), then return the selection). Never replace inspected selectors by guessed targets, nearby labels, raw bind paths or payload fields.
- For key/value add inputs such as #kvTable.Field.add.key or #kvTable.Field.add.value, ctx.dollar("#id").val(value) writes the live app input value.
- Commands may call ctx.setPluginData("key", value), return { __action: "setPluginData", key, value }, call ctx.getPluginData("key", fallbackValue), or return { __action: "refresh" } to rebuild the plugin UI.
- Popups use showModal with a content object, for example { __action: "showModal", title: "Title", width: 700, height: 500, content: { type: "panel", id: "pluginModalPanel", children: [...] } }. Never return showModal with only message/body/data: visible modal UI goes inside content.children.
- Explanations of what a plugin did come from a button command returning showModal or showMessage, not from transformApp.
- Sample data is deterministic arrays or objects inside the source, rendered in transformApp. Ontology, graph or data plugins show the sample classes, entities and relationships in the main card and offer an "Explain" button whose command returns showModal with text, selectableText or textarea children.
- Keep the plugin safe for the sandboxed runtime: command handlers are normal functions, not async. No async/await, no Promise, fetch, setTimeout, setInterval or browser APIs. Never return __next (unsupported).
- Never trigger text nodes, result labels or textarea ids with triggerTarget. Store visible output in plugin data and render it from transformApp.
- Avoid row layouts in narrow panels and prefer columns for groups of buttons and inputs. Use a row only for very small controls that are guaranteed to fit.
- The user JSON includes inferredValidationContract. Repair the plugin so that contract will pass.
- App workflow model: (1) transformApp only builds visible UI from app and plugin data; (2) command handlers run when a plugin button is clicked; (3) triggering the core Send button is asynchronous from the plugin's point of view; (4) a command cannot click Send and read the new response in the same return value; (5) completed responses are stored in app.pluginData.lastResponseBody and app.pluginData.lastResponse, and Send opens no modal by default.
- Exact recipe for "make a button that clicks Send": a visible button whose command returns { __action: "triggerTarget", targetId: "core.request.sendButton" }. No popup or modal unless explicitly asked. No change of activeRequest.url, request.url or any request field unless explicitly asked.
- Exact recipe for "clicks the send button and puts the response in a pop up" (echo, show or display the response, and response in a window, popup or modal all mean this workflow): the button command returns { __action: "runCommand", command: "core.request.send", payload: { afterSendCommand: "pluginId.showResponsePopup" } }. Define "pluginId.showResponsePopup" as a normal command that reads ctx.responseBody first, then ctx.payload.response, then ctx.response.body, and returns showModal titled "Response" with a panel whose id is "pluginIdResponsePopupPanel". There is no automatic or global popup: the after-send command is named explicitly by afterSendCommand.
- The selector bridge: ctx.dollar(...) selects by "#elementId" or ".className" only. .val() reads live input values; .click(payload) triggers existing app UI targets; .each(function(index, element) { ... }) serves bulk operations. No compound CSS selectors, no ctx.$, no document.querySelector, DOM or browser APIs.
- currentUiContext is generation-time metadata: plugin code never reads ctx.currentUiContext.
- For Send/Run Request return { __action: "triggerTarget", targetId: "core.request.sendButton" } from a normal command. Show the response in the panel by rendering app.pluginData.lastResponse or app.pluginData.lastResponseBody in transformApp, and in a modal only from an explicit user-clicked command when the user asked for a modal.
- Never click the plugin's own button from its command. Always give generated UI useful id and className values. Prefer selector-based interaction to invented custom actions.
- Known targets: "#core.button.click-add-header", "#core.button.click-add-body", "#core.request.sendButton".
- A working popup example:
  "plugin.explain": function(ctx) {
    return {
      __action: "showModal",
      title: "What this plugin did",
      width: 720,
      height: 520,
      content: {
        type: "panel",
        id: "pluginExplanationModal",
        children: [
          { type: "text", value: "Summary" },
          { type: "selectableText", value: "Detailed explanation goes here." },
          { type: "textarea", id: "pluginSampleDataJson", readOnly: true, value: JSON.stringify({ sample: true }, null, 2) }
        ]
      }
    };
  }

Relevant Korvane developer docs selected for this repair:
)RULES";
}

// ---- the user documents ----

Json outputContract() {
  // Goes into build documents only; a repair states its output rules in the system text and in
  // repairRules().
  return Json{{"returnOnly", "JavaScript source code"}, {"mustStartWith", "module.exports ="}, {"noMarkdown", true}};
}

Json repairRules() {
  return Json::array({
      "Preserve working behavior unless directly related to the issue.",
      "Do not clear or overwrite existing request fields unless the user explicitly asked for that.",
      "If chaining an existing command, use runCommand and pass only the payload required by that command.",
      "If the issue says an action clears the URL/body/headers, fix the plugin so it triggers the existing command "
      "without mutating those fields first.",
      "Return the entire corrected plugin source file.",
  });
}

// ---- masking what leaves the machine ----

// Credentials written into texts: JSON fields and header lines whose name speaks of a secret, and
// secret query parameters. The project's redaction adds API keys and bearer tokens.
QString maskSecretTexts(QString text) {
  // The JSON and query patterns share this name part, which finds the words anywhere in a name, so
  // access_token and X-Session-Id both count. Its group must stay non-capturing: a capturing one
  // would shift \1 and \2 in the replacements below.
  static const QString secretName = QStringLiteral(
      "[A-Za-z0-9_.-]*(?:token|secret|password|passwd|cookie|session|api[-_]?key|credential|"
      "signature|authorization)[A-Za-z0-9_.-]*");
  // Only the value between the quotes is replaced, and escaped quotes count as part of it: in
  // "password": "a\"b" the match runs to the last quote instead of stopping after the a. Values
  // that are not strings do not match.
  static const QRegularExpression jsonField(
      QStringLiteral("(\"%1\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)*(\")").arg(secretName),
      QRegularExpression::CaseInsensitiveOption);
  // MultilineOption lets ^ and $ match at each line, so a header is also found in the middle of a
  // text. The whole rest of the line goes, since a cookie such as a=1; b=2 contains spaces and
  // semicolons; a header with no value is left as it is.
  static const QRegularExpression headerLine(
      QStringLiteral(
          "^([ \\t]*(?:authorization|proxy-authorization|cookie|set-cookie|x-api-key|api-key)[ \\t]*:[ \\t]*)"
          "\\S.*$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  // The value ends at &, #, white space or a quote, so the rest of the address survives:
  // ?access_token=abc&page=2 keeps page=2.
  static const QRegularExpression queryParameter(QStringLiteral("([?&;]%1=)[^&#\\s\"']+").arg(secretName),
                                                 QRegularExpression::CaseInsensitiveOption);
  const QString masked = QString::fromUtf8(kRedactedHeaderValue);
  text.replace(jsonField, QStringLiteral("\\1") + masked + QStringLiteral("\\2"));
  text.replace(headerLine, QStringLiteral("\\1") + masked);
  text.replace(queryParameter, QStringLiteral("\\1") + masked);
  return text;
}

Json maskedText(const std::string& text) {
  // The patterns run on the whole text before the limit is handed on: a JSON field matches only
  // with its closing quote, so a text shortened first could keep part of a secret.
  return redactSecrets(maskSecretTexts(q(text)), kPromptValueLimit).toStdString();
}

// A map whose value belongs to a secret by what names it: a header row {key: "Cookie", value: ...},
// or a target record whose id, label or bind path speaks of a credential.
bool namesSecret(const Json& map) {
  // One matching field is enough. Fields that are not strings are passed over, as
  // get<std::string>() would throw on them.
  for (const char* field : {"key", "name", "label", "bind", "id", "targetId"})
    if (const Json* named = find(map, field);
        named && named->is_string() && isSecretHeaderName(named->get<std::string>()))
      return true;
  return false;
}

// ---- holding the UI context to its size ----

std::size_t sizeOf(const Json& value) { return dumpCompact(value).size(); }

// One list or map of the context whose entries may be left out, from its end.
struct Droppable {
  // Looked up again in the context when the cut is made, so the size bookkeeping needs no pointer
  // into the JSON.
  std::string key;
  std::vector<std::size_t> entrySizes;  // in order; each with its separator
  // Kept equal to the sum of entrySizes as entries are popped; the choice of the largest
  // collection rests on it.
  std::size_t total = 0;
};

}  // namespace

std::string pluginBuildSystemText(const std::string& buildInstructions, const std::string& docsExcerpt) {
  // Both inserts are trimmed, so the blank line and the final line break come from here alone,
  // whatever white space the inserts end with.
  return buildRuleText() + trimmedText(buildInstructions) +
         "\n\nRelevant Korvane developer docs selected for this request:\n" + trimmedText(docsExcerpt) + "\n";
}

std::string pluginRepairSystemText(const std::string& docsExcerpt) {
  return repairRuleText() + trimmedText(docsExcerpt) + "\n";
}

Json buildRuntimeContract() {
  // Starts from the repair contract, so an entry added there reaches builds too.
  Json contract = repairRuntimeContract();
  // Taken as a copy, because erase() destroys the original. Setting it again further down places
  // it after sendWorkflow if the Json type keeps insertion order.
  const Json sampleDataRule = contract["sampleDataRule"];
  contract.erase("sampleDataRule");
  contract["sendWorkflow"] = Json{
      {"buttonCommand",
       "A button that clicks Send returns { __action: \"triggerTarget\", targetId: \"core.request.sendButton\" }."},
      {"responseDisplay",
       "When an inline response display is needed, render app.pluginData.lastResponseBody or "
       "app.pluginData.lastResponse in transformApp."},
      {"sendThenResponseCommand",
       "When the user explicitly asks to send and echo/show/display/return the response, return { __action: "
       "\"runCommand\", command: \"core.request.send\", payload: { afterSendCommand: \"pluginId.showResponse\" } } and "
       "define that command to read ctx.responseBody / ctx.response."},
      {"sendThenPopupCommand",
       "For requests such as \"clicks the send button and echoes the response in a window\" or \"puts the response "
       "in a pop up\", the button runs \"core.request.send\" with payload.afterSendCommand, and the after-send command "
       "returns showModal whose content.children hold the response text or a textarea."},
      {"doNot", "Do not mutate request.url or activeRequest.url, and open no modal, for a normal click-Send task."},
  };
  contract["sampleDataRule"] = sampleDataRule;
  contract["sendButtonTargetId"] = kSendButtonTargetId;
  return contract;
}

Json repairRuntimeContract() {
  // A braced list becomes an object only while each element is a two-item list starting with a
  // string; an entry of another shape would turn the whole contract into an array.
  return Json{
      {"pluginFormat", "CommonJS module.exports"},
      {"renderEntryPoint", "transformApp(app, api)"},
      {"commandEntryPoint", "commands[\"plugin.commandName\"](ctx)"},
      {"state", "app.pluginData and ctx.setPluginData"},
      {"modalAction",
       Json{{"__action", "showModal"}, {"requiredContentShape", "{ type: \"panel\", id: \"...\", children: [...] }"}}},
      {"sampleDataRule",
       "Define deterministic sample data in the source; render it in transformApp; explain it from a button command "
       "using showModal."},
  };
}

// Gives selectDeveloperDocs() the failure as well as the wish, so the chosen docs can bear on what
// went wrong. With the prompt "Add a timer", no reported issue and the message "x is undefined",
// the result is the prompt, the message and the source, in that order, each starting on a new
// line.
std::string repairDocsText(const std::string& originalPrompt, const std::optional<std::string>& userReportedIssue,
                           const Json& runtimeError, const std::string& currentSource) {
  std::vector<std::string> parts{originalPrompt};
  if (userReportedIssue) parts.push_back(*userReportedIssue);
  if (const Json* message = find(runtimeError, "message"); message && !message->is_null())
    parts.push_back(textForm(*message));
  parts.push_back(currentSource);
  std::string text;
  for (const std::string& part : parts) {
    // Blank parts are left out so that they add no empty lines; the others go in untrimmed.
    if (q(part).trimmed().isEmpty()) continue;
    if (!text.empty()) text += "\n";
    text += part;
  }
  return text;
}

Json redactForModel(const Json& value) {
  // Strings are masked by their content here; masking by key happens in the object branch below,
  // where the key is known.
  if (value.is_string()) return maskedText(value.get<std::string>());
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(redactForModel(item));
    return out;
  }
  if (!value.is_object()) return value;
  // Decided once for the map, before its entries are visited, because the naming field and the
  // value may come in either order. In {"name": "Cookie", "value": "a=1"} it is the value that
  // gets replaced.
  const bool secretRow = namesSecret(value);
  Json out = Json::object();
  for (auto it = value.begin(); it != value.end(); ++it) {
    const bool scalar = it.value().is_string() || it.value().is_number();
    if (scalar && (isSecretHeaderName(it.key()) || (secretRow && it.key() == "value")))
      out[it.key()] = kRedactedHeaderValue;
    else
      out[it.key()] = redactForModel(it.value());
  }
  return out;
}

Json capUiContext(Json context, std::size_t limit) {
  std::size_t total = sizeOf(context);
  // Sizes are bytes of the compact dump. A context within the limit comes back untouched and
  // without a marker, and so does a value that is no object, as it has no named collections to
  // cut.
  if (total <= limit || !context.is_object()) return context;

  // The lists and maps that grow with the screen; the fixed instructions stay.
  std::vector<Droppable> droppables;
  // Only top-level collections are candidates. What is nested inside an entry counts towards that
  // entry's size and goes or stays with it.
  for (auto it = context.begin(); it != context.end(); ++it) {
    if (!it.value().is_array() && !it.value().is_object()) continue;
    Droppable d{it.key(), {}, 0};
    for (auto entry = it.value().begin(); entry != it.value().end(); ++entry) {
      // The first 1 stands for the comma, and map entries add the quoted key and its colon: the
      // entry "id":12 counts 2 + 1 + 4 + 1 = 8. key() may be called only on iterators of a map,
      // hence the condition.
      const std::size_t size =
          sizeOf(*entry) + 1 + (it.value().is_object() ? jsonStringLiteral(entry.key()).size() + 1 : 0);
      d.entrySizes.push_back(size);
      d.total += size;
    }
    if (!d.entrySizes.empty()) droppables.push_back(std::move(d));
  }

  // Leave entries out from the end of whichever is largest until the context and its marker fit;
  // the collections are cut once their lengths are known.
  std::size_t entries = 0;
  for (const Droppable& d : droppables) entries += d.entrySizes.size();
  // arg() fills the lowest-numbered place marker first, so the limit goes into the first and the
  // count into the second.
  const auto markerFor = [&](std::size_t dropped) {
    return QString::fromUtf8(kUiContextCutMarker).arg(limit).arg(dropped).toStdString();
  };
  // Reserved with the highest count possible, that of all entries, so the final marker with the
  // real count needs no more digits. The 2 covers the colon and the comma.
  const std::size_t markerRoom =
      jsonStringLiteral(kUiContextCutKey).size() + jsonStringLiteral(markerFor(entries)).size() + 2;
  std::size_t dropped = 0;
  // Works on the numbers alone. Say the limit is 100, the total 130 and the marker needs 20, with
  // list A of six entries and list B of three, each entry 10 bytes. A gives up three entries until
  // both stand at 30 and the total is 100; at the tie the earlier one, A, loses another, then B
  // one, which brings the total to 80. As 80 + 20 fits, five entries are dropped and two remain in
  // each list.
  while (total + markerRoom > limit) {
    auto largest = std::max_element(droppables.begin(), droppables.end(),
                                    [](const Droppable& a, const Droppable& b) { return a.total < b.total; });
    // Each entry counts at least one byte, so a largest total of 0 means that all collections are
    // empty and only fixed parts are left; without the break, back() would be called on an empty
    // vector. With no collections at all, max_element() returns end().
    if (largest == droppables.end() || largest->entrySizes.empty()) break;
    // The running total can end slightly low: [1,2] is 5 bytes and its entries count 2 each,
    // leaving 1 where an emptied [] takes 2. The closing size check therefore measures the real
    // dump again.
    total -= largest->entrySizes.back();
    largest->total -= largest->entrySizes.back();
    largest->entrySizes.pop_back();
    ++dropped;
  }
  for (const Droppable& d : droppables) {
    Json& holder = context[d.key];
    // An equal count means that nothing was dropped here, and the collection stays as it is.
    if (d.entrySizes.size() == holder.size()) continue;
    Json kept = holder.is_array() ? Json::array() : Json::object();
    std::size_t count = 0;
    // Taking entries from the front matches entrySizes, which was shortened from the back. They
    // are moved rather than copied, which is fine because the holder is replaced right after the
    // loop.
    for (auto entry = holder.begin(); entry != holder.end() && count < d.entrySizes.size(); ++entry, ++count) {
      if (holder.is_array())
        kept.push_back(std::move(*entry));
      else
        kept[entry.key()] = std::move(*entry);
    }
    holder = std::move(kept);
  }
  // Added after the trimming, so the marker is not itself a candidate for it. The count is 0 only
  // when the context had no filled collections to cut.
  context[kUiContextCutKey] = markerFor(dropped);
  // What the fixed parts alone do not leave room for goes as the marker only.
  if (sizeOf(context) > limit) return Json{{kUiContextCutKey, markerFor(dropped)}};
  return context;
}

QCoro::Task<std::string> requestPluginBuild(std::string apiKey, std::string buildInstructions, std::string name,
                                            std::string placementId, std::string userRequest,
                                            PluginPromptSources sources) {
  // Inferred from the request as the user wrote it; rule 9 of the system text holds the model to
  // the result.
  const Json contract = inferIntentContract(userRequest, sources.ui);
  // One selection serves twice, as the excerpt in the system text and as data under
  // relevantDeveloperDocs, so the two cannot disagree.
  const Json docs = selectDeveloperDocs(userRequest);
  const std::string systemText = pluginBuildSystemText(buildInstructions, renderDocsExcerpt(docs));
  Json document = Json::object();
  document["task"] = "Create one complete executable JavaScript plugin for this runtime.";
  document["name"] = name;
  document["placementId"] = placementId;
  document["userRequest"] = userRequest;
  document["editableBuildInstructions"] = buildInstructions;
  document["inferredValidationContract"] = contract;
  document["relevantDeveloperDocs"] = docs;
  // The candidates are bounded by their count and stand outside currentUiContext, so the cut below
  // cannot drop them.
  document["targetCandidates"] = redactForModel(firstTargetHits(sources.ui, userRequest, kBuildTargetCandidates));
  // Redaction comes first because it changes lengths: cutting first would measure values that are
  // not sent, and the masks could push the result over the limit again.
  document["currentUiContext"] = capUiContext(redactForModel(readUiInventory(sources.ui)));
  document["runtimeContract"] = buildRuntimeContract();
  document["outputContract"] = outputContract();

  const OpenAiReply reply = co_await postOpenAiResponses(std::move(apiKey), openAiRequestMap(systemText, document));
  // placementId and name are still needed after the request was awaited. They are parameters by
  // value, so the coroutine keeps its own copies however long the reply takes.
  co_return co_await pluginSourceFromReplyInBackground(reply, kPluginBuildAnswer, placementId, name);
}

QCoro::Task<std::string> requestPluginRepair(std::string apiKey, std::string name, std::string placementId,
                                             std::string originalPrompt, Json runtimeError, std::string currentSource,
                                             std::optional<std::string> userReportedIssue, PluginPromptSources sources,
                                             Json consoleEntries) {
  // Inferred from the original prompt, not from the reported issue, so a repair is held to the
  // wish the plugin was made for.
  const Json contract = inferIntentContract(originalPrompt, sources.ui);
  const Json docs = selectDeveloperDocs(repairDocsText(originalPrompt, userReportedIssue, runtimeError, currentSource));
  const std::string systemText = pluginRepairSystemText(renderDocsExcerpt(docs));
  // Only the two placement entries are taken from the inventory, with empty defaults when a key is
  // absent. value() needs an object and throws on other types.
  const Json inventory = readUiInventory(sources.ui);
  Json uiContext = Json::object();
  // Unlike in a build, the candidates lie inside the context that is capped below, so entries at
  // the end of their list can be left out.
  uiContext["targetCandidates"] = firstTargetHits(sources.ui, originalPrompt, kRepairTargetCandidates);
  uiContext["placements"] = inventory.value("placements", Json::array());
  uiContext["canonicalPlacements"] = inventory.value("canonicalPlacements", Json::object());

  Json document = Json::object();
  document["task"] = "Repair this plugin. Return the full corrected file, not a patch.";
  document["name"] = name;
  document["originalPrompt"] = originalPrompt;
  document["placementId"] = placementId;
  document["currentUiContext"] = capUiContext(redactForModel(uiContext));
  document["runtimeContract"] = repairRuntimeContract();
  document["runtimeError"] = redactForModel(runtimeError);
  document["inferredValidationContract"] = contract;
  document["relevantDeveloperDocs"] = docs;
  // Sent as null when the user reported nothing, so the field is present in either case.
  document["userReportedIssue"] = userReportedIssue ? Json(*userReportedIssue) : Json(nullptr);
  // A console value that is not a list becomes an empty one, so the field keeps one shape for the
  // model.
  document["aiPluginConsole"] = redactForModel(consoleEntries.is_array() ? consoleEntries : Json::array());
  document["currentSource"] = currentSource;
  document["repairRules"] = repairRules();

  const OpenAiReply reply = co_await postOpenAiResponses(std::move(apiKey), openAiRequestMap(systemText, document));
  co_return co_await pluginSourceFromReplyInBackground(reply, kPluginRepairAnswer, placementId, name);
}

}  // namespace korvane
