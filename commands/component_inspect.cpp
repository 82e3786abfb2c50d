/*
 * Turns one UI node into text that helps a plugin author address it: derived values, ready-made
 * JavaScript snippets, a long prompt and a combined copy text. inspectValuesOf comes first and
 * resolves the node against the view state; inspectSnippetsOf then fills the script templates from
 * those values, and the two text functions insert both into larger templates. All templates go
 * through fill, which looks names up in a map of fields. The code keeps no state of its own
 * between calls, so values and snippets passed together must stem from the same node.
 */
#include "commands/component_inspect.h"

#include "commands/action_arguments.h"
#include "renderer/bind_paths.h"
#include "renderer/node_values.h"
#include "renderer/runtime_layer.h"
#include "renderer/target_registry.h"

#include <QString>

#include <map>
#include <string_view>

namespace korvane {
namespace {

// The example URL of url-like targets; only its scheme and path matter to the snippets.
constexpr const char* kExampleUrl = "https://api.example.com/customers";

// Goes through QString so that letters outside ASCII are lowered too, which a bytewise tolower
// would not do for UTF-8.
std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Compares ranges instead of calling std::isalnum, which depends on the locale and is undefined
// for negative char values. The bytes of a non-ASCII UTF-8 character are all refused.
bool asciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Every run of characters that `keep` refuses becomes one `with`.
template <typename Keep>
std::string replaceRuns(const std::string& text, Keep keep, std::string_view with) {
  std::string out;
  bool inRun = false;
  for (char c : text) {
    if (keep(c)) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      // Only the first refused character of a run writes the replacement; the rest are skipped
      // until a kept character resets the flag. With the rule of busNamePart, "user name (1)"
      // becomes "user_name_1_": runs at the ends are replaced as well, not trimmed.
      out += with;
      inRun = true;
    }
  }
  return out;
}

// Dots stay, so a path keeps its levels: "request.headers[0].value" becomes
// "request.headers_0_.value".
std::string busNamePart(const std::string& text) {
  return replaceRuns(text, [](char c) { return asciiAlnum(c) || c == '_' || c == '.' || c == '-'; }, "_");
}

// Fills "{{name}}" placeholders in one pass, so a value that itself looks like a placeholder stays.
std::string fill(std::string_view pattern, const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  size_t at = 0;
  while (at < pattern.size()) {
    const size_t open = pattern.find("{{", at);
    // Both breaks leave `at` before the unread rest, which is appended after the loop. An opening
    // pair without a closing one is therefore copied as it stands.
    if (open == std::string_view::npos) break;
    const size_t close = pattern.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(at, open - at));
    // The map's std::less<> comparator lets this look up a string_view without building a string
    // first.
    const auto value = values.find(pattern.substr(open + 2, close - open - 2));
    // An unknown name is put back with its braces, so a misspelt placeholder shows up in the
    // output instead of vanishing. The inserted value is not scanned again: "a {{x}}" with x =
    // "{{y}}" gives "a {{y}}".
    if (value != values.end()) out += value->second;
    else out.append(pattern.substr(open, close + 2 - open));
    at = close + 2;
  }
  out.append(pattern.substr(at));
  return out;
}

// In these templates a placeholder ending in Json stands for a complete string literal with its
// quotes, so no quotes may be written around it. A new placeholder also needs an entry in
// quotedFields, or it stays in the snippet as text.
constexpr std::string_view kSetValue = "ctx.dollar({{selectorJson}}).val({{exampleJson}});\nreturn ctx.dollar({{selectorJson}});";
constexpr std::string_view kSetProperty =
    "return {\n  __action: \"ui.setProps\",\n  targetId: {{targetIdJson}},\n  props: {\n    {{propertyJson}}: "
    "{{currentValueJson}}\n  }\n};";
// Stores the value under the bus name that the wait and click snippets read, so these work
// together.
constexpr std::string_view kCaptureValue =
    "var value = ctx.dollar({{selectorJson}}).val();\nreturn ctx.bus.setVariable({{busNameJson}}, value);";
// "something" and "next.command.id" are no placeholders for fill; they reach the author as they
// are, to be replaced by hand.
constexpr std::string_view kWaitOnValue =
    "var value = ctx.bus.input({{busNameJson}}, \"\");\nif (value !== \"something\") {\n  return {\n    __action: "
    "\"showMessage\",\n    title: \"Waiting\",\n    message: \"Current value is \" + value\n  };\n}\n\nreturn {\n  "
    "__action: \"runCommand\",\n  command: \"next.command.id\"\n};";
// Reacts only if both the target and the property match, and hands the whole change record on as
// the payload; otherwise the command returns null.
constexpr std::string_view kListen =
    "var change = ctx.bus.read(\"ui.changed\", null);\nif (change && change.targetId === {{targetIdJson}} && "
    "change.property === {{propertyJson}}) {\n  return {\n    __action: \"runCommand\",\n    command: "
    "\"next.command.id\",\n    payload: change\n  };\n}\nreturn null;";
constexpr std::string_view kClick =
    "ctx.dollar({{selectorJson}}).click({\n  value: ctx.bus.input({{busNameJson}}, \"\")\n});\nreturn "
    "ctx.dollar({{selectorJson}});";
// Has no return statement: it leaves the result in `value` for the lines the author adds.
constexpr std::string_view kGetValue = "var value = ctx.dollar({{selectorJson}}).val();";
// The popup and its two text nodes get ids built from the target id, so popups for different
// targets do not share ids.
constexpr std::string_view kValuePopup =
    "var value = ctx.dollar({{selectorJson}}).val();\nreturn {\n  __action: \"showModal\",\n  title: "
    "{{popupTitleJson}},\n  width: 640,\n  height: 420,\n  content: {\n    type: \"panel\",\n    id: "
    "{{popupIdJson}},\n    children: [\n      { type: \"text\", id: {{popupTitleIdJson}}, value: {{displayNameJson}} "
    "},\n      { type: \"selectableText\", id: {{popupValueIdJson}}, value: String(value) }\n    ]\n  }\n};";
// Falls back to the node's text when the label attribute is empty or absent. It ends with `label`
// declared and no return, which the copy-label snippet depends on.
constexpr std::string_view kGetLabel =
    "var label = ctx.dollar({{selectorJson}}).attr({{labelKeyJson}}) || ctx.dollar({{selectorJson}}).text();";
constexpr std::string_view kChangeLabel =
    "ctx.dollar({{selectorJson}}).attr({{labelKeyJson}}, {{newLabelJson}});\nreturn ctx.dollar({{selectorJson}});";
constexpr std::string_view kCopyValue =
    "var value = ctx.dollar({{selectorJson}}).val();\nctx.dollar(\"#otherTargetId\").val(value);\nreturn "
    "ctx.dollar(\"#otherTargetId\");";
// Continues the script of kGetLabel and uses its `label` variable, hence the leading line break.
// It writes the plain "label" attribute because the other target's label key is not known here.
constexpr std::string_view kCopyLabelTail =
    "\nctx.dollar(\"#otherTargetId\").attr(\"label\", label);\nreturn ctx.dollar(\"#otherTargetId\");";
constexpr std::string_view kAppendChild =
    "ctx.dollar({{selectorJson}}).append({\n  type: \"text\",\n  id: \"newChildId\",\n  value: \"New "
    "child\"\n});\nreturn ctx.dollar({{selectorJson}});";
// The bus name arrives as a closed literal, so the suffix is joined by the script at run time.
// "ui.email.value" then leads to "ui.email.value.node", which keeps the node apart from the
// captured value.
constexpr std::string_view kReadNode =
    "var node = ctx.dollar({{selectorJson}}).first();\nreturn ctx.bus.setVariable({{busNameJson}} + \".node\", node);";
// One template for remove, empty, hide and show. {{call}} is a bare method name, not a quoted
// value, and is supplied by inspectSnippetsOf alone.
constexpr std::string_view kSelectorCall = "ctx.dollar({{selectorJson}}).{{call}}();\nreturn ctx.dollar({{selectorJson}});";

// Mixes plain fields for the prose, quoted ones for code and whole snippets, so it has to be
// filled from textFields. Several snippets appear more than once; fill replaces each occurrence.
constexpr std::string_view kPrompt =
    "Use this inspected app component as the exact target for the plugin I am asking you to build.\n\n"
    "Target metadata:\ntype: {{type}}\nid: {{id}}\ntargetId: {{targetId}}\nselector: {{selector}}\nbind: {{bind}}\n"
    "labelProperty: {{labelKey}}\nlabel: {{label}}\ncurrentValue: {{currentValue}}\nbusVariable: {{busName}}"
    "\n\nCOPY ONE OF THESE HUMAN REQUESTS INTO THE AI BUILDER\n\nCreate:\nI want to create a plugin button that "
    "adds a child inside {{displayName}} using selector {{selector}}.\nUse this command body:\n{{appendChildSnippet}}"
    "\n\nRead:\nI want to read the actual value from {{displayName}} and create a popup that echoes that value "
    "when I click a button.\nUse this command body:\n{{valuePopupSnippet}}"
    "\n\nUpdate:\nI want to update the actual value of {{displayName}} to {{exampleJson}} when I click a button "
    "named {{buttonNameJson}}.\nUse this command body:\n{{setValueSnippet}}"
    "\n\nDelete:\nI want to delete/remove {{displayName}} when I click a button.\nUse this command "
    "body:\n{{removeSnippet}}"
    "\n\nCopy value into another component:\nI want to read the actual value from {{displayName}} and use it to "
    "update another component.\nUse this command body and replace #otherTargetId with the target I inspect "
    "next:\n{{copyValueSnippet}}"
    "\n\nCopy label into another component:\nI want to read the label from {{displayName}} and use it to update "
    "another component label.\nUse this command body and replace #otherTargetId with the target I inspect "
    "next:\n{{copyLabelSnippet}}"
    "\n\nLABEL CRUD\n\nTo get this label, copy this:\n{{getLabelSnippet}}\n\nTo change this label, copy "
    "this:\n{{changeLabelSnippet}}\n\nTo get this label and change another label, copy this:\n{{copyLabelSnippet}}"
    "\n\nACTUAL VALUE CRUD\n\nTo get this actual value, copy this:\n{{getValueSnippet}}\n\nTo get this actual "
    "value and show it in a popup, copy this:\n{{valuePopupSnippet}}\n\nTo change this actual value, copy "
    "this:\n{{setValueSnippet}}\n\nTo capture this actual value to the plugin bus, copy "
    "this:\n{{captureValueSnippet}}\n\nTo get this actual value and change another actual value, copy "
    "this:\n{{copyValueSnippet}}"
    "\n\nNODE CRUD\n\nTo create/add a child inside this component, copy this:\n{{appendChildSnippet}}\n\nTo read "
    "this whole inspected node, copy this:\n{{readNodeSnippet}}\n\nTo update an exact property on this node, "
    "copy this:\n{{setPropertySnippet}}\n\nTo delete/remove this node, copy this:\n{{removeSnippet}}\n\nTo clear "
    "this node's children/content, copy this:\n{{emptySnippet}}\n\nTo hide this node without deleting it, copy "
    "this:\n{{hideSnippet}}\n\nTo show this node again, copy this:\n{{showSnippet}}"
    "\n\nEVENTS AND FLOW\n\nTo click this component, copy this:\n{{clickSnippet}}\n\nTo wait until this value "
    "equals something before doing the next thing, copy this:\n{{waitOnValueSnippet}}\n\nTo listen for a manual "
    "update to this component, copy this:\n{{listenSnippet}}"
    "\n\nIf I ask for a button that changes this inspected component, create a visible plugin button with text "
    "{{buttonNameJson}} and a command that runs:\nctx.dollar({{selectorJson}}).val({{exampleJson}});\nreturn "
    "ctx.dollar({{selectorJson}});\n\nRaw node JSON:\n{{rawNode}}\n";

// Needs everything textFields offers plus {{prompt}}, which inspectCopyAllText adds.
constexpr std::string_view kCopyAll =
    "AI Builder Prompt:\n{{prompt}}\n\nComponent\ntype: {{type}}\nid: {{id}}\ntargetId: {{targetId}}\nbind: "
    "{{bind}}\nselector: {{selector}}\ncurrentValue: {{currentValue}}\nbusVariable: {{busName}}\n\nSet "
    "value:\n{{setValueSnippet}}\n\nSet property:\n{{setPropertySnippet}}\n\nCapture "
    "value:\n{{captureValueSnippet}}\n\nWait/gate on value:\n{{waitOnValueSnippet}}\n\nListen for manual "
    "update:\n{{listenSnippet}}\n\nClick target:\n{{clickSnippet}}\n\nRaw node:\n{{rawNode}}\n";

using Fields = std::map<std::string, std::string, std::less<>>;

// The JSON-encoded values the snippets quote.
Fields quotedFields(const InspectValues& v) {
  // Encoding happens here once for all snippets, so quotes and line breaks in a label or value
  // stay inside their JavaScript string. For the target "email" the popup ids become
  // "emailValuePopup", "emailValuePopupTitle" and "emailValuePopupValue".
  return Fields{{"selectorJson", jsonStringLiteral(v.selector)},
                {"targetIdJson", jsonStringLiteral(v.targetId)},
                {"propertyJson", jsonStringLiteral(v.property)},
                {"currentValueJson", jsonStringLiteral(v.currentValue)},
                {"busNameJson", jsonStringLiteral(v.busName)},
                {"labelKeyJson", jsonStringLiteral(v.labelKey)},
                {"newLabelJson", jsonStringLiteral(v.newLabel)},
                {"exampleJson", jsonStringLiteral(v.exampleValue)},
                {"popupTitleJson", jsonStringLiteral(v.popupTitle)},
                {"displayNameJson", jsonStringLiteral(v.displayName)},
                {"buttonNameJson", jsonStringLiteral(v.buttonName)},
                {"popupIdJson", jsonStringLiteral(v.targetId + "ValuePopup")},
                {"popupTitleIdJson", jsonStringLiteral(v.targetId + "ValuePopupTitle")},
                {"popupValueIdJson", jsonStringLiteral(v.targetId + "ValuePopupValue")}};
}

// Everything the prompt and the Copy All text insert: plain values, quoted values and snippets.
Fields textFields(const InspectValues& v, const InspectSnippets& s) {
  Fields f = quotedFields(v);
  // insert does not overwrite existing keys; nothing is lost because the quoted names end in Json
  // and these do not. The type and id come from the node as it was passed in, while rawNode shows
  // the resolved one.
  f.insert({{"type", textFormOf(v.node, "type")},
            {"id", textFormOf(v.node, "id")},
            {"targetId", v.targetId},
            {"selector", v.selector},
            {"bind", v.bind},
            {"labelKey", v.labelKey},
            {"label", v.label},
            {"currentValue", v.currentValue},
            {"busName", v.busName},
            {"displayName", v.displayName},
            {"rawNode", v.rawText},
            {"setValueSnippet", s.setValue},
            {"setPropertySnippet", s.setProperty},
            {"captureValueSnippet", s.captureValue},
            {"waitOnValueSnippet", s.waitOnValue},
            {"listenSnippet", s.listen},
            {"clickSnippet", s.click},
            {"getValueSnippet", s.getValue},
            {"valuePopupSnippet", s.valuePopup},
            {"getLabelSnippet", s.getLabel},
            {"changeLabelSnippet", s.changeLabel},
            {"copyValueSnippet", s.copyValue},
            {"copyLabelSnippet", s.copyLabel},
            {"appendChildSnippet", s.appendChild},
            {"readNodeSnippet", s.readNode},
            {"removeSnippet", s.remove},
            {"emptySnippet", s.empty},
            {"hideSnippet", s.hide},
            {"showSnippet", s.show}});
  return f;
}

// The key that names the node's label: the first of label, text, title, name with a non-blank value.
std::string labelKeyOf(const Json& node) {
  // A key holding only blanks is passed over: with a label of two spaces and the title "Send" the
  // answer is "title". If none qualifies, "label" is still returned, so the change-label snippet
  // has an attribute to write.
  for (const char* key : {"label", "text", "title", "name"})
    if (!trimmedText(textFormOf(node, key)).empty()) return key;
  return "label";
}

}  // namespace

// The type decides first; only for other types does it matter which keys the node has, with text
// ahead of label. An unlisted type that has a label but no text gives "label", and one with
// neither gives "value". Type names are compared with their case.
std::string defaultInspectProperty(const Json& node) {
  const std::string type = textFormOf(node, "type");
  if (type == "accordion") return "expanded";
  if (type == "button" || type == "tabButton" || type == "text") return "text";
  if (type == "selectableText" || type == "checkbox") return "value";
  if (has(node, "text")) return "text";
  if (has(node, "label")) return "label";
  return "value";
}

std::string inspectBusName(const Json& node, const std::optional<std::string>& property) {
  const std::string p = busNamePart(property ? *property : defaultInspectProperty(node));
  const Json* idValue = find(node, "id");
  // targetId steps in only when id is missing or null. An id that is present but blank leads on to
  // the bind path instead.
  std::string id = trimmedText(textFormOf(node, idValue && !idValue->is_null() ? "id" : "targetId"));
  if (id.empty()) {
    const std::string bind = trimmedText(textFormOf(node, "bind"));
    if (bind.empty()) return "ui.component." + p;
    // The bind path is cleaned for use in a name, whereas an id is just trimmed. A text node
    // without an id but bound to "user name" gets "ui.user_name.text"; a checkbox with the id
    // "email" gets "ui.email.value".
    id = busNamePart(bind);
  }
  return "ui." + id + "." + p;
}

std::string prettyJson(const Json& value) { return dumpIndented(value); }

// Lists the properties that carry the same text for these node types, the requested one included.
// Other properties, such as "expanded", and other types give an empty list, meaning that nothing
// is mirrored. The order differs by type: buttons lead with text, text nodes with value.
std::vector<std::string> mirroredProperties(const Json& node, const std::string& property) {
  if (property != "value" && property != "text" && property != "label") return {};
  const std::string type = textFormOf(node, "type");
  if (type == "button" || type == "tabButton") return {"text", "label", "value"};
  if (type == "text" || type == "selectableText") return {"value", "text", "label"};
  return {};
}

InspectValues inspectValuesOf(StudioViewState& view, const Json& record) {
  InspectValues v;
  // Anything that is not an object becomes an empty one, so the lookups below fall back to their
  // defaults.
  v.node = record.is_object() ? record : Json::object();
  // deriveTargetId gets a copy, so whatever it may do to its argument does not show in v.node.
  Json copy = v.node;
  v.targetId = deriveTargetId(view, copy);
  v.resolved = withBoundValueAndOverrides(view, v.node);
  v.selector = "#" + v.targetId;
  // From here on the steps read the resolved node, and their order counts: the property must be
  // known before its value is read, and the label key before the label.
  v.property = defaultInspectProperty(v.resolved);
  v.valueText = readInspectedProperty(view, v.resolved, v.property);
  v.rawText = prettyJson(v.resolved);
  v.currentValue = v.valueText;
  v.bind = trimmedText(textFormOf(v.resolved, "bind"));
  // Passing no property makes inspectBusName choose the default for the same resolved node, so the
  // name ends in the property stored in v.property, after cleaning.
  v.busName = inspectBusName(v.resolved);
  v.labelKey = labelKeyOf(v.resolved);
  v.label = textFormOf(v.resolved, v.labelKey);
  // Reads targetId, bind, resolved and currentValue from v, so it must run after all four are set.
  v.exampleValue = exampleInspectValue(v);
  const std::string label = trimmedText(v.label);
  v.newLabel = label.empty() ? "Updated label" : label + " updated";
  // Without a label the target id is turned into words: "user-email_field" gives "Update user
  // email field". The trim drops the spaces that leading or trailing punctuation would leave.
  v.buttonName = "Update " + (label.empty() ? trimmedText(replaceRuns(v.targetId, asciiAlnum, " ")) : label);
  // The bind path wins over the label, and the target id is the last resort. The popup title below
  // is built from the result, so it has to follow.
  v.displayName = !v.bind.empty() ? v.bind : (!label.empty() ? label : v.targetId);
  v.popupTitle = "Current " + v.displayName;
  return v;
}

std::string exampleInspectValue(const InspectValues& v) {
  const std::string id = lower(v.targetId);
  const std::string bind = lower(v.bind);
  const std::string type = lower(textFormOf(v.resolved, "type"));
  // These are substring tests and the first match wins, so an id like "bodyUrl" gets the URL, not
  // the body. Key and value are looked for in the id only, with key first: "headerKeyValue" gives
  // "customerId".
  if (contains(bind, "url") || contains(id, "url")) return kExampleUrl;
  if (contains(bind, "method") || contains(id, "method")) return "POST";
  if (contains(bind, "body") || contains(id, "body")) return "{\"customerId\": 12345}";
  if (contains(id, "key")) return "customerId";
  if (contains(id, "value")) return "12345";
  // Offers the opposite of the current state so that running the example changes something: "true"
  // in any case gives "false", and everything else, an empty value included, gives "true".
  if (type == "checkbox" || type == "accordion") return lower(v.currentValue) == "true" ? "false" : "true";
  const std::string current = trimmedText(v.currentValue);
  // "Save" becomes "Save updated", so the example differs from the current value; a blank value
  // gets a fixed text.
  return current.empty() ? "Updated value" : current + " updated";
}

InspectSnippets inspectSnippetsOf(const InspectValues& v) {
  const Fields f = quotedFields(v);
  auto call = [&](const char* name) {
    // Works on a copy because f is shared by the other snippets and const. For the selector
    // "#email" and the name "hide" the first line becomes ctx.dollar("#email").hide();
    Fields withCall = f;
    withCall["call"] = name;
    return fill(kSelectorCall, withCall);
  };
  InspectSnippets s;
  s.setValue = fill(kSetValue, f);
  s.setProperty = fill(kSetProperty, f);
  s.captureValue = fill(kCaptureValue, f);
  s.waitOnValue = fill(kWaitOnValue, f);
  s.listen = fill(kListen, f);
  s.click = fill(kClick, f);
  s.getValue = fill(kGetValue, f);
  s.valuePopup = fill(kValuePopup, f);
  s.getLabel = fill(kGetLabel, f);
  s.changeLabel = fill(kChangeLabel, f);
  s.copyValue = fill(kCopyValue, f);
  // Builds on the snippet that was filled above, so getLabel must be set first. The tail has no
  // placeholders and is appended without going through fill.
  s.copyLabel = s.getLabel + std::string(kCopyLabelTail);
  s.appendChild = fill(kAppendChild, f);
  s.readNode = fill(kReadNode, f);
  s.remove = call("remove");
  s.empty = call("empty");
  s.hide = call("hide");
  s.show = call("show");
  return s;
}

std::string inspectPromptText(const InspectValues& values, const InspectSnippets& snippets) {
  return fill(kPrompt, textFields(values, snippets));
}

std::string inspectCopyAllText(const InspectValues& values, const InspectSnippets& snippets) {
  Fields fields = textFields(values, snippets);
  // The finished prompt goes in as an ordinary field. Since fill does not rescan what it inserts,
  // "{{...}}" text from the node that ended up in the prompt is kept as it is.
  fields["prompt"] = inspectPromptText(values, snippets);
  return fill(kCopyAll, fields);
}

}  // namespace korvane
