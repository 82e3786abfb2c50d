/*
 * Turns a free-text plugin description into a Json contract of intents that later steps can
 * compare with. buildIntentContract works by word and selector search alone: it collects
 * #selectors, fills gaps by searching the target registry, then adds an intent for each kind of
 * request it recognises. inferIntentContract supplies the registry from the live inventory,
 * reached through the callbacks in AiUiSources. Separately, normalizePlacementId maps loosely
 * written placement names to fixed ids.
 */
#include "ai/intent_contract.h"

#include "commands/ui_inventory.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_search.h"

#include <QPointer>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <initializer_list>

namespace korvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Case-sensitive substring search: callers pass lowered text and lower-case parts.
bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](const char* part) { return text.contains(QLatin1String(part)); });
}

// The leading space in " url" makes it match where a field begins with "url", since entryText
// joins fields with spaces. Capitals are harmless here because findTargetByWords lowers the words.
const std::vector<std::string>& urlWords() {
  static const std::vector<std::string> words{"urlinput", "activeRequest.url", " url"};
  return words;
}

const std::vector<std::string>& bodyWords() {
  static const std::vector<std::string> words{"bodyeditor", "activeRequest.body", " body"};
  return words;
}

// The source of a copy when the description names no selector: the URL or the body, by the words.
std::optional<std::string> sourceByWords(const QString& lowered, const Json& registry) {
  // The URL is tested first, so "copy the url into the body" reads from the URL although both
  // words occur.
  if (lowered.contains(QLatin1String("url"))) return findTargetByWords(urlWords(), registry);
  if (lowered.contains(QLatin1String("body"))) return findTargetByWords(bodyWords(), registry);
  return std::nullopt;
}

// The destination of a copy when the description names fewer than two selectors.
std::optional<std::string> destinationByWords(const QString& lowered, const Json& registry) {
  // Phrases with a direction are needed here, because the bare word may name the source: "copy the
  // url into the body" must resolve to the body.
  if (containsAny(lowered, {"into the body", "to the body", "body field", "body input"}))
    return findTargetByWords(bodyWords(), registry);
  if (containsAny(lowered, {"into the url", "to the url", "url field"})) return findTargetByWords(urlWords(), registry);
  if (lowered.contains(QLatin1String("url input"))) return findTargetByWords(urlWords(), registry);
  return std::nullopt;
}

std::optional<std::string> expectedValueOf(const QString& description) {
  // Takes what follows the first "to", up to a closing quote or the end of the line. 'set #name to
  // "Draft" now' gives Draft; without quotes the same sentence gives "Draft now".
  static const QRegularExpression pattern(QStringLiteral("\\bto\\s+[\"\u201C]?([^\"\\n\u201D]+)[\"\u201D]?"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(description);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).trimmed().toStdString();
}

// The searchable text of a registry entry: its key and descriptive fields, lower-cased.
QString entryText(const std::string& key, const Json& entry) {
  QStringList parts{q(key)};
  for (const char* field : {"id", "targetId", "selector", "label", "text", "value", "bind", "role"})
    if (const Json* value = find(entry, field); value && !value->is_null()) parts << q(textForm(*value));
  if (const Json* aliases = find(entry, "aliases"); aliases && aliases->is_array())
    for (const Json& alias : *aliases) parts << q(textForm(alias));
  return parts.join(QLatin1Char(' ')).toLower();
}

}  // namespace

AiUiSources studioUiSources(StudioViewState& view) {
  QPointer<StudioViewState> weak(&view);
  AiUiSources sources;
  // The callbacks may outlive the view, so they hold a QPointer and return an empty object or list
  // once it is destroyed.
  sources.uiInventory = [weak] { return weak ? buildAiUiInventory(*weak) : Json::object(); };
  sources.searchTargets = [weak](const std::string& query) { return weak ? searchTargets(*weak, query) : Json::array(); };
  return sources;
}

Json readUiInventory(const AiUiSources& sources) {
  // A missing callback and a result that is not an object both become an empty object, so callers
  // need no check of their own.
  if (!sources.uiInventory) return Json::object();
  Json inventory = sources.uiInventory();
  return inventory.is_object() ? inventory : Json::object();
}

Json firstTargetHits(const AiUiSources& sources, const std::string& query, std::size_t limit) {
  Json hits = Json::array();
  if (!sources.searchTargets) return hits;
  const Json all = sources.searchTargets(query);
  if (!all.is_array()) return hits;
  for (const Json& hit : all) {
    // Tested before adding, so a limit of 0 gives an empty list.
    if (hits.size() >= limit) break;
    hits.push_back(hit);
  }
  return hits;
}

Json inferIntentContract(const std::string& description, const AiUiSources& sources) {
  return buildIntentContract(description, mapOf(readUiInventory(sources), "targetRegistry"));
}

// Returns the first entry, in the registry's iteration order, that contains one of the words;
// neither the order of the words nor the number of matches ranks entries.
std::optional<std::string> findTargetByWords(const std::vector<std::string>& words, const Json& targetRegistry) {
  if (!targetRegistry.is_object()) return std::nullopt;
  QStringList loweredWords;
  for (const std::string& word : words) loweredWords << q(word).toLower();
  for (auto it = targetRegistry.begin(); it != targetRegistry.end(); ++it) {
    if (!it.value().is_object()) continue;
    const QString text = entryText(it.key(), it.value());
    const bool matches =
        std::any_of(loweredWords.begin(), loweredWords.end(), [&](const QString& word) { return text.contains(word); });
    if (!matches) continue;
    // The entry's own targetId takes precedence; its key stands in when that is absent or null.
    if (const Json* targetId = find(it.value(), "targetId"); targetId && !targetId->is_null())
      return textForm(*targetId);
    return it.key();
  }
  return std::nullopt;
}

// For "Copy #urlInput into the body" the only selector becomes the source, the phrase "into the
// body" looks up the destination, and "copy" then gives one copyValue intent, provided the
// registry has a matching body target.
Json buildIntentContract(const std::string& description, const Json& targetRegistry) {
  const QString written = q(description);
  const QString lowered = written.toLower();

  // Selectors as written, duplicates kept.
  static const QRegularExpression selectorPattern(QStringLiteral("#([A-Za-z0-9_.:-]+)"));
  std::vector<std::string> selectorNames;
  Json explicitSelectors = Json::array();
  for (auto it = selectorPattern.globalMatch(written); it.hasNext();) {
    const QString name = it.next().captured(1);
    // Stored without the # because intents carry bare target ids; explicitSelectors keeps the
    // written form.
    selectorNames.push_back(name.toStdString());
    explicitSelectors.push_back(QStringLiteral("#%1").arg(name).toStdString());
  }

  // Where a copy reads from and writes to.
  std::optional<std::string> source =
      !selectorNames.empty() ? std::optional(selectorNames[0]) : sourceByWords(lowered, targetRegistry);
  // Selectors count by position and outrank words: the first is the source, the second the
  // destination, and further ones are only listed.
  std::optional<std::string> destination =
      selectorNames.size() >= 2 ? std::optional(selectorNames[1]) : destinationByWords(lowered, targetRegistry);

  // What the description asks for.
  const bool send = lowered.contains(QLatin1String("send")) ||
                    (lowered.contains(QLatin1String("request")) && lowered.contains(QLatin1String("run")));
  const bool show =
      containsAny(lowered, {"response", "echo", "show", "display", "popup", "pop up", "modal", "window"});
  const bool copy = containsAny(lowered, {"copy", "move", "put"}) ||
                    (lowered.contains(QLatin1String("take")) && lowered.contains(QLatin1String("from")));
  // The trailing spaces keep words such as "settings" and "updated" from counting.
  const bool set = containsAny(lowered, {"set ", "change ", "update "});

  Json intents = Json::array();
  // Sending and showing merge into one intent, so "send and show the response" yields no separate
  // clickTarget. Showing without sending adds nothing.
  if (send && show) {
    intents.push_back(Json{{"type", "sendThenShowResponse"},
                           {"description", kSendThenShowDescription},
                           {"requiredCommand", "core.request.send"},
                           {"requiredCallback", "afterSendCommand"}});
  } else if (send) {
    intents.push_back(
        Json{{"type", "clickTarget"}, {"targetId", kSendButtonTargetId}, {"description", kClickTargetDescription}});
  }
  // Needs both ends; a copy with an unresolved source or destination leaves no intent.
  if (copy && source && destination) {
    intents.push_back(Json{{"type", "copyValue"},
                           {"sourceTargetId", *source},
                           {"targetTargetId", *destination},
                           {"description", kCopyValueDescription}});
  }
  if (set && !selectorNames.empty()) {
    Json intent = Json{{"type", "setValue"}, {"targetId", selectorNames[0]}};
    // Reads the text as written, since the lowered copy would lose the value's capitals. The key
    // is left out when no value is found.
    if (auto expected = expectedValueOf(written)) intent["expectedValue"] = *expected;
    intent["description"] = kSetValueDescription;
    intents.push_back(std::move(intent));
  }

  Json currentTargets = Json::object();
  // Filled whether or not a copy was recognised, so a resolved target is reported even without an
  // intent.
  if (source) currentTargets["sourceTargetId"] = *source;
  if (destination) currentTargets["targetTargetId"] = *destination;

  return Json{{"version", 1},
              {"prompt", description},
              {"intents", std::move(intents)},
              {"explicitSelectors", std::move(explicitSelectors)},
              {"currentTargets", std::move(currentTargets)}};
}

// Comparison ignores case, spaces and punctuation: " Left Side-Bar " is reduced to "leftsidebar"
// and gives pluginList.
std::string normalizePlacementId(const std::string& placement) {
  const QString trimmed = q(placement).trimmed();
  QString compact;
  for (const QChar c : trimmed.toLower())
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
      compact += c;
  struct Group {
    std::vector<const char*> texts;
    const char* placementId;
  };
  // Texts must be lower-case ASCII letters and digits only, because they are compared whole with
  // the reduced input.
  static const Group groups[] = {
      {{"left", "leftpanel", "leftsidebar", "sidebar", "pluginlist", "plugins", "requestlist", "collections"},
       "pluginList"},
      {{"right", "rightpanel", "rightsidebar", "response", "responseviewer", "debug", "debugconsole"}, "rightPanel"},
      {{"main", "mainpanel", "body", "center", "request", "requestbody", "editor"}, "mainPanel"},
      {{"footer", "bottom"}, "footer"},
  };
  for (const Group& group : groups)
    for (const char* text : group.texts)
      if (compact == QLatin1String(text)) return group.placementId;
  // An unknown placement keeps its spelling and case, losing only the outer whitespace, so ids
  // outside the table pass through.
  return trimmed.toStdString();
}

}  // namespace korvane
