/*
 * Builds the content of the right panel: a search field, then one accordion for each child that
 * matches the search, or a no-match line. A child goes through `toAccordion`, which picks or makes
 * the accordion and its title, and then through `normalise`, which unwraps, drops a repeated
 * heading and flattens what is nested. The result is handed to the render pass. The search text
 * lives in the view state: the field is bound to it and `describeRightPanelChildren` filters by
 * it. The helpers take an optional view: with one, texts come from `nodeText`; with null, only a
 * literal `value` is read.
 */
#include "renderer/right_panel_accordions.h"

#include "renderer/accordion_node.h"
#include "renderer/line_edits.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/search_field.h"
#include "renderer/studio_view_state.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

namespace korvane {
namespace {

constexpr int kSearchSpaceBelow = 8;
constexpr int kNoMatchSpace = 8;

// A null value counts as missing here, so callers that try several keys in turn move on to the
// next one.
const Json* present(const Json& map, const char* key) {
  const Json* v = find(map, key);
  return v && !v->is_null() ? v : nullptr;
}

// An empty string still counts as present, so an empty `title` ends a search through title, label
// and text instead of falling through to the label.
std::optional<std::string> presentText(const Json& map, const char* key) {
  const Json* v = present(map, key);
  return v ? std::optional<std::string>(textForm(*v)) : std::nullopt;
}

bool hasType(const Json& map, const char* type) {
  const Json* t = find(map, "type");
  return t && t->is_string() && t->get<std::string>() == type;
}

// The form in which titles and searches are compared: "  Body " and "body" are equal.
QString folded(const std::string& text) { return QString::fromStdString(text).trimmed().toLower(); }

// Where the right panel's reshaping leaves a node out and keeps what it held, the host's record of
// that node's owner goes to whatever takes its place, so that what it held keeps its owner.
void takeOwnerOf(const Json& left, Json& taking) {
  // An owner already recorded on the taking node stays. When several wrappers are removed from the
  // inside out, the nearest one that has an owner therefore wins.
  const Json* owner = find(left, kNodeOwnerKey);
  if (owner && taking.is_object() && !taking.contains(kNodeOwnerKey)) taking[kNodeOwnerKey] = *owner;
}

// Items that are not maps pass through unchanged, since `takeOwnerOf` writes only to objects.
Json listTakingOwnerOf(const Json& left, Json list) {
  for (Json& item : list) takeOwnerOf(left, item);
  return list;
}

// The text a node shows (its `value`, or what its bind path reads in the view).
std::string shownText(const StudioViewState* view, const Json& node) {
  if (view) return nodeText(*view, node);
  const Json* value = present(node, "value");
  return value ? textForm(*value) : std::string();
}

// The title a wrapped child offers: its first heading text or accordion title that is not blank.
std::optional<std::string> derivedTitle(const Json& child, const StudioViewState* view) {
  // Only direct children are looked at, in order, and a text counts only when its `style` is the
  // string "heading". A child whose offer is blank is passed over: an accordion with an empty
  // title and the label "Tools" offers the empty title, so the next child is tried.
  const Json* children = find(child, "children");
  if (!children || !children->is_array()) return std::nullopt;
  for (const auto& c : *children) {
    if (!c.is_object()) continue;
    std::string offered;
    if (hasType(c, "text")) {
      const Json* style = find(c, "style");
      if (!style || !style->is_string() || style->get<std::string>() != "heading") continue;
      offered = shownText(view, c);
    } else if (hasType(c, "accordion")) {
      offered = presentText(c, "title").value_or(presentText(c, "label").value_or(presentText(c, "text").value_or("")));
    } else {
      continue;
    }
    const QString trimmed = QString::fromStdString(offered).trimmed();
    if (!trimmed.isEmpty()) return trimmed.toStdString();
  }
  return std::nullopt;
}

// Removes at most one heading that repeats the title, ignoring case and outer blanks. It looks at
// the first child if that is a text, then at the first child's own first child, whatever its type.
// With no title, a blank one or no match, the list comes back as it was.
Json dropHeading(const Json& children, const Json& title, const StudioViewState* view) {
  if (title.is_null() || !children.is_array() || children.empty() || !children[0].is_object()) return children;
  const QString k = folded(textForm(title));
  if (k.isEmpty()) return children;
  const Json& first = children[0];
  if (hasType(first, "text") && folded(shownText(view, first)) == k) {
    Json rest = children;
    rest.erase(rest.begin());
    return rest;
  }
  const Json* inner = find(first, "children");
  if (inner && inner->is_array() && !inner->empty() && (*inner)[0].is_object() &&
      folded(shownText(view, (*inner)[0])) == k) {
    Json remaining = *inner;
    remaining.erase(remaining.begin());
    Json rest = children;
    // A first child that held nothing but the heading goes as a whole, so no empty box stays
    // behind. Otherwise it keeps its other keys and only its children list gets shorter.
    if (remaining.empty()) {
      rest.erase(rest.begin());
    } else {
      Json copy = first;
      copy["children"] = std::move(remaining);
      rest[0] = std::move(copy);
    }
    return rest;
  }
  return children;
}

// Gives an accordion node its final right-panel form. Only the children are flattened, never the
// node itself, because `flattenNestedPanel` would turn this outer accordion into a section too.
Json normalise(const Json& node, const StudioViewState* view) {
  Json out = node;
  out["type"] = "accordion";
  out["rightPanelPluginAccordion"] = true;
  static const char* const startCollapsed[] = {"variable-importer-plugin", "live-theme-colour-picker-plugin",
                                              "curl-code-samples-plugin"};
  // For these plugins `expanded` is overwritten, so they start closed even when the node says
  // true.
  if (const auto plugin = presentText(out, "pluginId"))
    for (const char* id : startCollapsed)
      if (*plugin == id) out["expanded"] = false;
  // The plugin's name has to replace the title before the title is read below; otherwise a heading
  // that repeats the plugin name would not be recognised as a duplicate.
  if (const Json* name = present(out, "pluginName")) out["title"] = *name;
  Json title;
  for (const char* key : {"title", "label", "text"})
    if (const auto t = presentText(out, key)) {
      title = *t;
      break;
    }
  const Json* children = find(out, "children");
  if (children && children->is_array()) {
    // Unwrapping comes first, because the repeated heading may sit inside the wrapper and would
    // not be at the front of the list before. The result is built as a separate value, as
    // `children` points into the node that is then changed.
    Json cleaned = dropHeading(unwrapSingleWrapper(*children), title, view);
    for (auto& c : cleaned) c = flattenNestedPanel(c);
    out["children"] = std::move(cleaned);
  } else {
    out["children"] = Json::array();
  }
  return out;
}

// Handles three shapes: a card around a single accordion, an accordion, and anything else, which
// gets a new accordion. A value that is not a map gives an empty object, which
// `describeRightPanelChildren` skips.
Json toAccordion(const Json& child, const StudioViewState* view) {
  if (!child.is_object()) return Json::object();
  const Json* children = find(child, "children");
  // A card wrapping one accordion: that accordion, named after the card's plugin.
  if (hasType(child, "card") && children && children->is_array() && children->size() == 1 &&
      (*children)[0].is_object() && hasType((*children)[0], "accordion")) {
    Json accordion = (*children)[0];
    takeOwnerOf(child, accordion);
    // The card disappears, so its plugin identity moves to the accordion and replaces what the
    // accordion had there. Keys the card lacks leave the accordion's own values in place.
    if (const Json* id = present(child, "pluginId")) accordion["pluginId"] = *id;
    if (const Json* name = present(child, "pluginName")) {
      accordion["pluginName"] = *name;
      accordion["title"] = *name;
    }
    return normalise(accordion, view);
  }
  if (hasType(child, "accordion")) {
    Json accordion = child;
    if (const Json* name = present(child, "pluginName")) accordion["title"] = *name;
    return normalise(accordion, view);
  }
  // Any other child goes inside a new accordion.
  Json node = Json::object();
  node["type"] = "accordion";
  // A child with the id "notes" gives "notesAccordion", and one without an id gives
  // "rightPluginAccordion". A child that is placed inside thus does not share its id with the
  // accordion around it.
  node["id"] = presentText(child, "id").value_or("rightPlugin") + "Accordion";
  std::optional<std::string> title = presentText(child, "pluginName");
  // A heading found among the children goes before the child's own title. A card titled "Tools"
  // that starts with the heading "Quick actions", followed by other nodes, becomes the accordion
  // "Quick actions", and `normalise` then removes that heading from the content.
  if (!title) title = derivedTitle(child, view);
  for (const char* key : {"title", "label", "id"})
    if (!title) title = presentText(child, key);
  node["title"] = title.value_or(kDefaultPluginTitle);
  for (const char* key : {"pluginId", "pluginName"})
    if (const Json* v = present(child, key)) node[key] = *v;
  // The layout keys are copied up because a card is dropped, and its children would lose their
  // column arrangement with it.
  for (const char* key : {"columns", "minColumnWidth", "gap"})
    if (const Json* v = find(child, key)) node[key] = *v;
  node["expanded"] = isTrue(find(child, "expanded"));
  // A card's children go into the accordion in its place.
  if (hasType(child, "card")) takeOwnerOf(child, node);
  // Any other child goes in whole and keeps its own owner. If it is a plain section or accordion,
  // `unwrapSingleWrapper` later puts its contents in its place and passes the owner on to them.
  if (hasType(child, "card")) node["children"] = children && children->is_array() ? *children : Json::array();
  else node["children"] = Json::array({child});
  return normalise(node, view);
}

// ---- the search field and the no-match line ----

// The field's small line icons: a magnifier at its start and a cross for clearing it.
QIcon lineIcon(bool magnifier, const QColor& colour) {
  QPixmap pixmap(32, 32);
  // A new pixmap has undefined content, so it is cleared before the lines are drawn.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
  if (magnifier) {
    painter.drawEllipse(QRectF(6, 6, 15, 15));
    painter.drawLine(QPointF(19, 19), QPointF(26, 26));
  } else {
    painter.drawLine(QPointF(9, 9), QPointF(23, 23));
    painter.drawLine(QPointF(23, 9), QPointF(9, 23));
  }
  return QIcon(pixmap);
}

// Builds the search field and keeps its clear button in step with the view's search text. The
// builder holds no state of its own; the text belongs to the view.
class RightPluginSearchBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, kSearchSpaceBelow);
    auto* edit = newLineEdit();
    edit->setObjectName(QString::fromUtf8(kRightPluginSearchKey));
    edit->setPlaceholderText(QString::fromUtf8(kRightPluginSearchHint));
    const QColor iconColour = edit->palette().color(QPalette::PlaceholderText);
    edit->addAction(lineIcon(true, iconColour), QLineEdit::LeadingPosition);
    auto* clear = edit->addAction(lineIcon(false, iconColour), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("rightPluginSearchClear"));
    clear->setToolTip(QString::fromUtf8(kRightPluginSearchClearTooltip));
    layout->addWidget(edit);
    bindSearchField(edit, clear, c.view, &StudioViewState::rightPluginSearchController,
                    &StudioViewState::rightPluginSearchText);
    // Sets the clear button's first visibility, since a field may be created while a search is
    // already active.
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription&, BuildContext& c) const override {
    auto* edit = control->findChild<QLineEdit*>();
    // The text is tested untrimmed: a search of blanks filters nothing, yet the button is shown so
    // that the blanks can be cleared.
    const bool searching = !c.view.rightPluginSearchText.isEmpty();
    // The magnifier is an action of the same field, so the clear action is picked out by its
    // object name.
    for (QAction* action : edit->actions())
      if (action->objectName() == QStringLiteral("rightPluginSearchClear")) action->setVisible(searching);
  }
  // The field's description is the same whatever is typed, so comparing descriptions could not
  // reveal that the clear button has to change.
  bool alwaysUpdate() const override { return true; }
};

class NoMatchBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext&) const override {
    auto* label = new QLabel(QString::fromUtf8(kNoRightPluginsMatch));
    label->setObjectName(QStringLiteral("rightPluginNoMatch"));
    label->setContentsMargins(0, kNoMatchSpace, 0, kNoMatchSpace);
    return label;
  }
  void update(QWidget*, const NodeDescription&, BuildContext&) const override {}
};

// Describes a control with no app node behind it. The empty object means that code reading the
// node finds no keys.
NodeDescriptionPtr plainControl(const std::string& builder, const std::string& key) {
  auto d = std::make_unique<NodeDescription>();
  d->builder = builder;
  d->key = key;
  d->node = Json::object();
  d->inspectable = false;
  return d;
}

}  // namespace

// Searches depth first and stops at the first match. A node's texts are joined with blanks, so the
// title "Code" with the label "Samples" is found by "code samples". `content` is searched only
// when the node has no children list.
bool matchesRightPluginSearch(const Json& value, const std::string& search) {
  const QString s = folded(search);
  if (s.isEmpty()) return true;
  if (value.is_array()) {
    for (const auto& element : value)
      if (matchesRightPluginSearch(element, search)) return true;
    return false;
  }
  if (!value.is_object()) return false;
  std::string joined;
  for (const char* key : {"title", "label", "text", "value", "name", "id", "targetId", "command"})
    if (const auto t = presentText(value, key)) {
      if (!joined.empty()) joined += ' ';
      joined += *t;
    }
  if (QString::fromStdString(joined).toLower().contains(s)) return true;
  if (const Json* children = find(value, "children"); children && children->is_array())
    return matchesRightPluginSearch(*children, search);
  if (const Json* content = find(value, "content"); content && content->is_object())
    return matchesRightPluginSearch(*content, search);
  return false;
}

Json toRightPanelPluginAccordion(const Json& child) { return toAccordion(child, nullptr); }

Json normaliseRightPanelAccordion(const Json& node) { return normalise(node, nullptr); }

// Peels a lone wrapper off a list. [card[accordion[a, b]]] becomes [a, b], while [section[a, b]]
// becomes [a, b] by losing one level. The result is not unwrapped again. A wrapper with a
// `columns` key stays, because its layout would go with it.
Json unwrapSingleWrapper(const Json& children) {
  if (!children.is_array() || children.size() != 1 || !children[0].is_object()) return children;
  const Json& only = children[0];
  const Json* inner = find(only, "children");
  if (!inner || !inner->is_array() || find(only, "columns")) return children;
  if (hasType(only, "card") || hasType(only, "section")) {
    if (inner->size() == 1 && (*inner)[0].is_object() && hasType((*inner)[0], "accordion")) {
      const Json* nested = find((*inner)[0], "children");
      // The inner accordion's owner is handed on first; the outer wrapper's then reaches only the
      // items still without one.
      if (nested && nested->is_array()) return listTakingOwnerOf(only, listTakingOwnerOf((*inner)[0], *nested));
    }
    return listTakingOwnerOf(only, *inner);
  }
  if (hasType(only, "accordion")) return listTakingOwnerOf(only, *inner);
  return children;
}

Json dropDuplicateHeading(const Json& children, const Json& title) { return dropHeading(children, title, nullptr); }

// Works from the inside out on a copy: children and content are flattened before the node's own
// type is looked at. An accordion labelled "Auth" becomes a flat section titled "Auth" that cannot
// be collapsed.
Json flattenNestedPanel(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(flattenNestedPanel(element));
    return out;
  }
  if (!value.is_object()) return value;
  Json out = value;
  // The key is tested first because `[]` on a missing key would add a null entry to the node.
  if (Json* children = out.contains("children") ? &out["children"] : nullptr; children && children->is_array())
    *children = flattenNestedPanel(*children);
  if (Json* content = out.contains("content") ? &out["content"] : nullptr;
      content && (content->is_object() || content->is_array()))
    *content = flattenNestedPanel(*content);
  // A node with columns keeps its type and look, though what it holds has already been flattened.
  if (out.contains("columns")) return out;
  if (hasType(out, "accordion")) {
    std::string title = kDefaultAccordionTitle;
    for (const char* key : {"title", "label", "text"})
      if (const auto t = presentText(out, key)) {
        title = *t;
        break;
      }
    out["type"] = "section";
    out["title"] = title;
    out["collapsible"] = false;
    out["flat"] = true;
    // The new section cannot be collapsed, so an open or closed state no longer applies.
    out.erase("expanded");
  }
  if (hasType(out, "section")) {
    // A section that states `flat` itself keeps that value, even false; only a missing or null one
    // becomes true.
    const Json* flat = present(out, "flat");
    out["flat"] = flat ? *flat : Json(true);
    return out;
  }
  if (hasType(out, "card")) {
    out["type"] = "section";
    out["collapsible"] = false;
    out["flat"] = true;
  }
  return out;
}

std::vector<NodeDescriptionPtr> describeRightPanelChildren(RenderPass& pass, const NodeDescription& panel) {
  StudioViewState& view = pass.view();
  const std::string search = view.rightPluginSearchText.trimmed().toStdString();
  std::vector<NodeDescriptionPtr> out;
  out.push_back(plainControl("rightPanel.search", kRightPluginSearchKey));
  const Json& children = panel.childList();
  size_t shown = 0;
  if (children.is_array())
    for (const auto& child : children) {
      if (!matchesRightPluginSearch(child, search)) continue;
      const Json accordion = toAccordion(child, &view);
      // A blank search also lets through children that are not maps; they end here.
      if (accordion.empty()) continue;
      out.push_back(pass.renderChild(accordion, LayoutKind::column, false));
      ++shown;
    }
  // An empty panel without a search shows just the field, since nothing was filtered out.
  if (!search.empty() && shown == 0) out.push_back(plainControl("rightPanel.noMatch", "rightPluginNoMatch"));
  return out;
}

void registerRightPanelBuilders() {
  // These names must equal the ones given to `plainControl` above, or the descriptions would have
  // no builder.
  registerNodeBuilder("rightPanel.search", std::make_shared<RightPluginSearchBuilder>());
  registerNodeBuilder("rightPanel.noMatch", std::make_shared<NoMatchBuilder>());
}

}  // namespace korvane
