/*
 * Picks the developer documentation that best fits a request and renders it as Markdown.
 * selectDeveloperDocs lower-cases the request once, splits it into tokens, scores each entry of a
 * fixed in-memory table against both forms, sorts by score and keeps the top of the list. The
 * resulting Json list is what renderDocsExcerpt takes, so selection has to run first. The table is
 * built on first use and not changed afterwards, so equal requests give equal selections. Matching
 * is plain case-sensitive substring search, which works only because both sides are lower-cased
 * beforehand.
 */
#include "ai/docs_snippets.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace korvane {

namespace {

// Entries that every request carries some of: the shape of a plugin and how it draws and acts.
constexpr const char* kBaseEntryIds[] = {"plugin-shape", "ui-nodes", "transform-api", "ctx-dollar", "actions"};
// Added for each keyword that occurs somewhere in the whole request text. Because the text is
// searched unsplit, a keyword with a space or hyphen, such as "between plugins" or "pre-request",
// can match although no token ever equals it.
constexpr int kKeywordInRequestPoints = 8;
// The three token weights are added independently, so one token found in the title, in a keyword
// and in the content earns 5 + 4 + 1 = 10. How often it occurs in each place makes no difference.
constexpr int kTokenInTitlePoints = 5;
constexpr int kTokenInKeywordPoints = 4;
constexpr int kTokenInContentPoints = 1;
// A head start, not a guarantee: an entry outside the base list overtakes a base entry once its
// matches earn more than 20 points above that entry's own. With eleven entries, five of them base
// and seven chosen, at least one base entry is still selected whatever the request says.
constexpr int kBaseEntryPoints = 20;
// Keywords shorter than this, such as "ui" and "id", yield no token, yet they still score through
// the keyword search over the whole request.
constexpr int kShortestToken = 3;

// Goes through QString so that letters outside ASCII are lowered too; the input is read as UTF-8.
// Table texts and request must both pass through here, or mixed-case keywords such as
// "transformApp" would not match.
std::string lowered(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// An empty part counts as found, so a blank keyword in the table would give its entry points on
// every request.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Title, keywords and content all take part in scoring, so rewording an entry can change which
// entries are selected, even when only its content is edited. The ids of the base entries must
// stay equal to those in kBaseEntryIds, or those entries lose their bonus. The raw strings use the
// DOC delimiter so that the JavaScript samples can contain quotes and backslashes unescaped; a
// text must not contain a closing parenthesis followed directly by DOC and a quote.
std::vector<DeveloperDoc> makeDeveloperDocs() {
  return {
      {"plugin-shape",
       "Plugin file shape",
       {"plugin", "manifest", "module.exports", "transformApp", "commands", "version", "priority", "permissions"},
       R"DOC(1. Plugins are CommonJS JavaScript files. The file must start with "module.exports =".
2. Required shape:
module.exports = {
  manifest: {
    id: "stable-id",
    name: "Name",
    version: "1.0.0",
    priority: 100,
    permissions: ["ui.transform", "plugin.storage"]
  },
  transformApp: function(app, api) {
    return app;
  },
  commands: {
    "plugin.command": function(ctx) {
      return { __action: "showMessage", title: "Done", message: "OK" };
    }
  }
};
3. Define transformApp only once. Command handlers are normal synchronous functions: no async, Promise, fetch, require, browser DOM APIs or Node APIs.)DOC"},
      {"ui-nodes",
       "JSON UI nodes",
       {"ui", "node", "card", "panel", "button", "input", "textarea", "accordion", "tabs", "dropdown", "checkbox",
        "label", "text", "value"},
       R"DOC(1. Visible UI is built in transformApp from JSON nodes. Containers use children; text and selectableText nodes use value; buttons use text and command.
2. Layout: root.columns 1, 2 or 3 sets the workspace columns. Plugins may set columns (1-3), minColumnWidth (default 180) and gap (default 6) on their own panel, card, column, columns and accordion nodes; these follow the active theme and adapt to the available width. Set them with api.ui.setProps(app, "myPanel", { columns: 2 }) or a ui.setProps action. Persist the workspace choice with { __action: "runCommand", command: "core.layout.setColumns", payload: { columns: 2 } }.
3. Common node types: panel, card, section, row, column, columns, accordion, tabs, text, selectableText, input, textarea, dropdown, checkbox, button, iconButton, tabButton, keyValueEditor, headersEditor, bodyEditor, responseViewer, pluginList, requestList, pluginBuilder, debugConsole, webview, divider, spacer, slot.
4. Give every useful node a stable id, preferably prefixed with the plugin id. Prefer column layouts in narrow side panels.)DOC"},
      {"transform-api",
       "transformApp and api.ui",
       {"transformApp", "append", "prepend", "insert", "replace", "remove", "setProps", "rightPanel", "mainPanel",
        "pluginList", "placement"},
       R"DOC(1. Use transformApp(app, api) to build structure. Common placements: rightPanel, mainPanel, pluginList, requestTopBar, headersEditor, bodyEditor, responseViewer.
2. api.ui methods: findById(root, id), append(root, parentId, child), prepend(root, parentId, child), insertBefore(root, targetId, child), insertAfter(root, targetId, child), insertAtIndex(root, parentId, index, child), replace(root, id, replacement), replaceAtIndex(root, parentId, index, child), remove(root, id), setProps(root, id, props), wrap(root, targetId, wrapper), unwrap(root, wrapperId).
3. Use the requested placement id literally: api.ui.append(app, "PLACEMENT_ID", node). Do not invent placement ids when the request supplies one.)DOC"},
      {"ctx-dollar",
       "Inspect selectors and ctx.dollar",
       {"inspect", "selector", "ctx.dollar", "copy", "record", "recorder", "click", "val", "text", "attr", "hide",
        "show", "remove", "append", "prepend", "replaceWith"},
       R"DOC(1. Inspect panel snippets and recorder command bodies are authoritative: keep pasted ctx.dollar("#id") selectors exactly; never replace them by guessed labels, bind paths or payload fields.
2. Supported selectors: #id, .className, a type name, a role name, an exact id or targetId, an exact label text.
3. Methods: val(), val(value), text(), text(value), attr(name), attr(name, value), click(payload), hide(), show(), remove(), disable(), enable(), append(node), prepend(node), replaceWith(node), empty(), addClass(name), removeClass(name), each(function(index, node) { ... }), first(), elements, length.
4. Key/value add inputs (#kvTable.Headers.add.key, #kvTable.Headers.add.value, #kvTable.Field.add.key, #kvTable.Field.add.value) are written with .val(value); then click the matching add button with payload { key, value } when needed.)DOC"},
      {"actions",
       "Command return actions",
       {"action", "multi", "showMessage", "showModal", "setPluginData", "setFields", "runCommand", "triggerTarget",
        "ui.setValue", "ui.setText", "ui.setProps"},
       R"DOC(1. Commands return action objects. { __action: "multi", actions: [...] } runs operations in order.
2. Common actions: showMessage, showModal, showForm, setPluginData, editPluginData, setFields, setRequest / request.set, saveActiveRequestToCollection, triggerTarget, runCommand, sendRequestById, pickTextFile, saveTextFile / exportTextFile / downloadTextFile, debug.log, ui.ownership.inspect.
3. Live UI actions: ui.setValue, ui.setText, ui.setProps, ui.hide, ui.show, ui.remove, ui.disable, ui.enable, ui.append, ui.prepend, ui.replaceWith, ui.empty, ui.addClass, ui.removeClass, ui.resetRuntimeUi, ui.showAll.
4. showModal must include visible UI content: { __action: "showModal", title: "Title", width: 700, height: 500, content: { type: "panel", id: "pluginModalPanel", children: [...] } }.)DOC"},
      {"send-response",
       "Send and response workflows",
       {"send", "response", "popup", "modal", "afterSendCommand", "responseBody", "core.request.send", "sendButton"},
       R"DOC(1. A normal button that clicks Send returns { __action: "triggerTarget", targetId: "core.request.sendButton" } and opens no modal unless explicitly requested.
2. Send-then-read-response: the visible button command returns { __action: "runCommand", command: "core.request.send", payload: { afterSendCommand: "pluginId.showResponse" } }. That command is a normal command and reads ctx.responseBody first, then ctx.payload.response, then ctx.response.body.
3. Requests to echo, show, display or return the response, or to put it in a window, popup or modal, are send-then-read-response workflows, never a bare triggerTarget.
4. To show the response in a window, popup or modal, the after-send command returns showModal whose content.children hold selectableText or textarea nodes.
5. To show it inline, store it with setPluginData and render app.pluginData.lastResponseBody, app.pluginData.lastResponse or an own key in transformApp.
6. Do not mutate request.url or activeRequest.url unless the user explicitly asks to edit the request.)DOC"},
      {"request-crud",
       "Request and collection CRUD",
       {"request", "collection", "crud", "header", "body", "method", "url", "save", "folder", "activeRequest"},
       R"DOC(1. Writable bind paths: activeRequest.name, activeRequest.method, activeRequest.url, activeRequest.body, activeRequest.headers. Readable response binds: response.body, response.statusCode.
2. setFields updates request fields: { __action: "setFields", fields: { "activeRequest.method": "POST", "activeRequest.url": "https://example.test/items", "activeRequest.body": "{}" } }.
3. Collection actions: collection.create with collection { id, name }; collection.addRequest with collectionId and request; collection.rename with collectionId and name; collection.delete with collectionId.
4. Core commands: core.request.new, core.request.send, core.request.saveToCollection, core.collection.new, core.headers.addButton, core.body.addButton.
5. Visible request tab targets: requestTabsPluginNewTabButton, core.request.newTabButton, requestTabsFixed.newTab. Make a new visible tab with triggerTarget of requestTabsPluginNewTabButton or runCommand of requestTabsFixed.newTab; use core.request.new only when a new request object rather than a new tab is asked for.
6. For send, then response, then new tab, then replace URL: the after-send command returns multi actions in this order: triggerTarget requestTabsPluginNewTabButton, setFields activeRequest.url to the response text, then setPluginData or refresh if needed.)DOC"},
      {"hooks",
       "Request and response hooks",
       {"hook", "beforeRequest", "afterResponse", "onResponse", "auth", "authorization", "token", "pre-request",
        "post-request"},
       R"DOC(1. hooks.beforeRequest(ctx) runs before Send (auth headers, request validation, rewrites, variables, preflight work) and returns ctx.request, a full request or an action.
2. hooks.afterResponse(ctx) and hooks.onResponse(ctx) receive ctx.request, ctx.response, ctx.responseBody, ctx.responseJson, ctx.pluginData and ctx.bus, to capture response data, store plugin state, publish bus values or chain requests.
3. Older forms are also supported: module.exports.beforeRequest = function(request, state, pm) { return request; } and module.exports.afterResponse = function(ctx) { return ctx.response; }.)DOC"},
      {"plugin-bus",
       "Plugin bus",
       {"bus", "pluginBus", "publish", "output", "variable", "interpolate", "listen", "share", "between plugins"},
       R"DOC(1. Use the bus when values move between plugins or must be visible to request interpolation.
2. Read with ctx.bus.input(name, fallback) or ctx.bus.read(channel, fallback). Write with ctx.bus.output(name, value) or { __action: "pluginBus.output", name, value }. Publish with ctx.bus.publish(channel, data) or { __action: "pluginBus.publish", channel, data }. Set variables with pluginBus.setVariable; clear the trace with pluginBus.clearTrace.
3. Public bus variables are available in requests as {{name}}. Name them like auth.token, response.cleaned, customer.selected, pluginId.outputName.)DOC"},
      {"files-debug",
       "Files and debugging",
       {"file", "import", "export", "save", "debug", "log", "pickTextFile", "saveTextFile"},
       R"DOC(1. { __action: "pickTextFile", allowedExtensions: ["json", "txt"], nextCommand: "plugin.processFile" }: the next command receives ctx.file.name and ctx.file.text.
2. { __action: "saveTextFile", filename: "output.json", text: "..." }, or exportTextFile / downloadTextFile.
3. { __action: "debug.log", pluginId: "plugin-id", level: "info", message: "..." }.)DOC"},
      {"built-in-targets",
       "Built-in target ids",
       {"target", "id", "urlInput", "bodyEditor", "headersEditor", "responseViewer", "pluginList", "rightPanel",
        "sendButton"},
       R"DOC(1. Stable built-in targets: root, leftSidebar, mainPanel, rightPanel, requestTopBar, leftSidebarPluginExtensionZone, methodDropdown, urlInput, sendButton, requestNameInput, saveRequestToCollectionButton, headersEditor, bodyEditor, responseViewer, newRequestButton, requestList, newCollectionButton, pluginList, installSamplePluginsButton, uploadPluginButton, scanPluginDirectoryButton.
2. For Send prefer #core.request.sendButton or { __action: "triggerTarget", targetId: "core.request.sendButton" }.)DOC"},
  };
}

}  // namespace

// The function-local static is initialised once, even when several threads make the first call
// together, and the returned reference stays valid until the program's static objects are
// destroyed.
const std::vector<DeveloperDoc>& developerDocs() {
  static const std::vector<DeveloperDoc> docs = makeDeveloperDocs();
  return docs;
}

// The argument must already be lower-cased. Capital letters count as separators here, so "Send"
// passed as written would become the token "end".
std::vector<std::string> docTokens(const std::string& loweredRequest) {
  // Dots, underscores and # belong to a token, which keeps "ctx.dollar" or "#urlinput" in one
  // piece. Everything else separates, including hyphens and letters outside ASCII: "pre-request"
  // gives "pre" and "request". The plus sign makes a run of separators count as one.
  static const QRegularExpression separators(QStringLiteral("[^a-z0-9_.#]+"));
  std::vector<std::string> tokens;
  for (const QString& piece : QString::fromStdString(loweredRequest).split(separators, Qt::SkipEmptyParts)) {
    // Drops words such as "a" and "to", which would otherwise occur inside nearly every content
    // text and add points that say nothing about the request.
    if (piece.trimmed().size() < kShortestToken) continue;
    std::string token = piece.toStdString();
    // Repeats are dropped so that a word written five times scores like a word written once. The
    // linear search keeps the order of first appearance and is enough for texts the length of a
    // request; the cost grows with the number of distinct tokens.
    if (std::find(tokens.begin(), tokens.end(), token) == tokens.end()) tokens.push_back(std::move(token));
  }
  return tokens;
}

// Expects the lower-cased request and the tokens made from that same text. For "publish a token",
// the entry "plugin-bus" gets 8 for the keyword "publish" in the request, 4 because the token
// "publish" is in a keyword, and 1 each because "publish" and "token" occur in its content: 14.
// The entry "hooks" gets 8 + 4 for "token" and 1 for "publish" in its content: 13, so the bus
// entry ranks above it.
Json scoreDeveloperDoc(const DeveloperDoc& doc, const std::string& loweredRequest,
                       const std::vector<std::string>& tokens) {
  // The lowered copies serve the comparison only; the result carries title and content as written
  // in the table, because identifiers in them are case-sensitive for whoever reads them.
  const std::string title = lowered(doc.title);
  const std::string content = lowered(doc.content);
  std::vector<std::string> keywords;
  for (const std::string& keyword : doc.keywords) keywords.push_back(lowered(keyword));

  int score = 0;
  // Here the keyword is looked for inside the request; the token loop below searches the other way
  // round. An exact keyword therefore scores in both loops, while a fragment of one scores only in
  // the second.
  for (const std::string& keyword : keywords)
    if (contains(loweredRequest, keyword)) score += kKeywordInRequestPoints;
  for (const std::string& token : tokens) {
    if (contains(title, token)) score += kTokenInTitlePoints;
    // Finds partial words: the token "send" matches the keyword "sendbutton". The points are given
    // once per token however many keywords contain it, so "request" earns 4 for the "hooks" entry
    // although three of its keywords include that word.
    if (std::any_of(keywords.begin(), keywords.end(), [&](const std::string& k) { return contains(k, token); }))
      score += kTokenInKeywordPoints;
    if (contains(content, token)) score += kTokenInContentPoints;
  }
  // Compared by exact id and added once, independent of the request, so a base entry never scores
  // below 20.
  if (std::find(std::begin(kBaseEntryIds), std::end(kBaseEntryIds), doc.id) != std::end(kBaseEntryIds))
    score += kBaseEntryPoints;
  // The score stays in the entry because the sort in selectDeveloperDocs reads it from there; it
  // then travels on with the chosen entry.
  return Json{{"id", doc.id}, {"title", doc.title}, {"content", doc.content}, {"score", score}};
}

// An empty request still gives a full selection. The five base entries tie at 20 and come first in
// title order, from "Command return actions" to "transformApp and api.ui"; the remaining two
// places go to "Built-in target ids" and "Files and debugging", the first titles among the entries
// that score 0.
Json selectDeveloperDocs(const std::string& requestText) {
  const std::string request = lowered(requestText);
  // Must be made from the lowered text, not from requestText, since docTokens treats capitals as
  // separators.
  const std::vector<std::string> tokens = docTokens(request);
  std::vector<Json> scored;
  for (const DeveloperDoc& doc : developerDocs()) scored.push_back(scoreDeveloperDoc(doc, request, tokens));
  // Titles compare by UTF-16 code units; the titles are ASCII, where bytes order the same way.
  std::stable_sort(scored.begin(), scored.end(), [](const Json& a, const Json& b) {
    // Higher scores sort first; the title decides only between equal scores, which makes the order
    // independent of the table's order as long as titles differ.
    const long long sa = a["score"].get<long long>(), sb = b["score"].get<long long>();
    if (sa != sb) return sa > sb;
    // Byte order puts capitals before small letters, so "transformApp and api.ui" comes after
    // every other title in a tie.
    return a["title"].get<std::string>() < b["title"].get<std::string>();
  });
  Json chosen = Json::array();
  // The size check keeps the loop in range if the table ever holds fewer entries than a request
  // carries. Moving out of scored is fine because the vector is not read again.
  for (std::size_t i = 0; i < scored.size() && i < kChosenDocsCount; ++i) chosen.push_back(std::move(scored[i]));
  return chosen;
}

// Takes the list made by selectDeveloperDocs and keeps its order, so the best match stands first
// in the excerpt. Anything that is not an array, like an empty array, gives an empty string.
std::string renderDocsExcerpt(const Json& chosen) {
  QString text;
  if (chosen.is_array())
    for (const Json& entry : chosen) {
      text += QStringLiteral("## ") + QString::fromStdString(textOf(entry, "title")) + QLatin1Char('\n');
      // The content is trimmed before the two line breaks are added, so exactly one empty line
      // separates entries regardless of how a table text ends.
      text += QString::fromStdString(textOf(entry, "content")).trimmed() + QStringLiteral("\n\n");
    }
  // Trimmed at the end only: the excerpt ends with the last entry's content.
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  // The index found above cuts only trailing whitespace, namely the line breaks added after the
  // last entry; with no entries it is 0 and the result is empty.
  return text.left(end).toStdString();
}

}  // namespace korvane
