#pragma once
// What the component inspect panel tells about one drawn node: its target id, selector, bind path,
// current value, plugin-bus variable and label, and the texts built from them (plugin command
// snippets that read, change, hide, click or watch the node, a prompt for the AI plugin builder and
// the "Copy All" text). Everything is computed once, when the panel opens.

#include "core/json.h"

#include <optional>
#include <string>
#include <vector>

namespace korvane {

class StudioViewState;

// The property the panel starts with: by the node's type, else the first of `text`, `label` the node
// has (whatever their values), else "value".
std::string defaultInspectProperty(const Json& node);

// The plugin-bus variable that stands for one property of a node: "ui.<id>.<property>", the id from
// `id`, else `targetId`, else the bind path; "ui.component.<property>" when the node has none.
std::string inspectBusName(const Json& node, const std::optional<std::string>& property = std::nullopt);

// The value as JSON indented by two spaces.
std::string prettyJson(const Json& value);

// The properties that follow an edit of `property`: buttons and tab buttons keep text, label and value
// together, text nodes value, text and label; none for anything else.
std::vector<std::string> mirroredProperties(const Json& node, const std::string& property);

// The values the panel shows, as they were when it opened.
struct InspectValues {
  Json node;      // the registry record the panel was opened for
  Json resolved;  // node with its bound value, ids and current runtime overrides
  std::string targetId;
  std::string selector;
  std::string property;
  std::string valueText;  // the property's current value (the "New value" field's first text)
  std::string rawText;
  std::string currentValue;
  std::string bind;
  std::string busName;
  std::string labelKey;
  std::string label;
  std::string exampleValue;
  std::string newLabel;
  std::string buttonName;
  std::string displayName;
  std::string popupTitle;
};

InspectValues inspectValuesOf(StudioViewState& view, const Json& record);

// An example replacement value for the snippets, guessed from the target id, bind, type and value.
std::string exampleInspectValue(const InspectValues& values);

// The plugin command bodies the panel offers for its node.
struct InspectSnippets {
  std::string setValue;
  std::string setProperty;
  std::string captureValue;
  std::string waitOnValue;
  std::string listen;
  std::string click;
  std::string getValue;
  std::string valuePopup;
  std::string getLabel;
  std::string changeLabel;
  std::string copyValue;
  std::string copyLabel;
  std::string appendChild;
  std::string readNode;
  std::string remove;
  std::string empty;
  std::string hide;
  std::string show;
};

InspectSnippets inspectSnippetsOf(const InspectValues& values);

// The request for the AI plugin builder that names the node as its exact target.
std::string inspectPromptText(const InspectValues& values, const InspectSnippets& snippets);

// The prompt, the node's identity and the main snippets in one text.
std::string inspectCopyAllText(const InspectValues& values, const InspectSnippets& snippets);

}  // namespace korvane
