/*
 * Turns a `requestList` node into the collection tree's controls in two steps. The describe step
 * reads the view and the store and builds nested NodeDescriptions, with wrapCoreNode able to hand
 * back an `emptyBox` in place of a part. The builders then create or update widgets from those
 * descriptions, reading typed data from `extra`. The accordion receives its children as one flat
 * list and splits it by the counts in AccordionParts, so both sides must keep the same order. User
 * actions return through callbacks that hold the view weakly and change view state or the store,
 * or call the view's CollectionTreeEvents.
 */
#include "renderer/collection_tree_node.h"

#include "renderer/accordion_node.h"
#include "renderer/accordion_state.h"
#include "renderer/collection_tree_events.h"
#include "renderer/collection_tree_model.h"
#include "renderer/collection_tree_tile.h"
#include "renderer/icon_set.h"
#include "renderer/line_edits.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/request_row_url.h"
#include "renderer/studio_view_state.h"
#include "workspace/collection_additions.h"
#include "workspace/workspace_store.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>

namespace korvane {
namespace {

// Serves both as the control's object name and as the id under which the accordion's expanded
// state is looked up, so a change here reaches further than the widget's name.
constexpr char kAccordionId[] = "collectionsAccordion";
// The import and export ids pick child nodes out of `requestList` for the header. They are
// compared as exact strings.
constexpr char kImportButtonId[] = "importCollectionButton";
constexpr char kExportButtonId[] = "exportCollectionButton";
// The accordion builds this button itself, so describe skips a child node with the same id rather
// than drawing a second one.
constexpr char kNewCollectionButtonId[] = "newCollectionButton";
constexpr int kCompactButton = 28;

// ---- the events handler ----

class IgnoredTreeEvents final : public CollectionTreeEvents {
 public:
  // The empty bodies make this a null object: collectionTreeEventsOf can return a reference in any
  // case, and callers need no null test before raising an event.
  void newCollectionRequested(StudioViewState&) override {}
  void newFolderRequested(StudioViewState&, std::string, std::optional<TreeItemRef>) override {}
  void deleteRequested(StudioViewState&, TreeItemRef, std::string) override {}
  void moveRequested(StudioViewState&, TreeItemRef) override {}
  void nodeActionRequested(StudioViewState&, Json) override {}
  void requestOpened(StudioViewState&, RequestPtr) override {}
  void activeRequestRenamed(StudioViewState&, std::string) override {}
};

// Holds the process-wide handler in a function-local static, built on first use with the ignoring
// handler. It is returned by reference so that setCollectionTreeEvents can replace it in place.
std::shared_ptr<CollectionTreeEvents>& installedTreeEvents() {
  static std::shared_ptr<CollectionTreeEvents> events = std::make_shared<IgnoredTreeEvents>();
  return events;
}

// ---- what the describe step hands to the controls ----

struct TreeColours {
  // The first three come straight from the theme. The other two are the text colour with a lower
  // alpha, worked out in coloursOf.
  QColor surface, primary, onSurface, onSurfaceVariant, outlineVariant;
};

// Derives the two softer colours from theme.text by setting alpha alone, 0.7 for secondary text
// and 0.2 for outlines, so they follow the theme without entries of their own.
TreeColours coloursOf(const ThemeSetup& theme) {
  TreeColours c;
  c.surface = theme.surface;
  c.primary = theme.primary;
  c.onSurface = theme.text;
  c.onSurfaceVariant = theme.text;
  c.onSurfaceVariant.setAlphaF(0.7);
  c.outlineVariant = theme.text;
  c.outlineVariant.setAlphaF(0.2);
  return c;
}

// Joins three colours in #AARRGGBB form. The two variants are left out because they come from the
// same text colour as onSurface and change with it. A colour derived from another source would
// have to be added here.
std::string colourStamp(const TreeColours& c) {
  std::string out;
  for (const QColor* colour : {&c.surface, &c.primary, &c.onSurface})
    out += colour->name(QColor::HexArgb).toStdString();
  return out;
}

// Carries what a tile needs beyond its JSON node, from the describer to TileBuilder. The shared
// pointers keep the records alive for as long as the description exists. A pointer that doesn't
// apply to the tile's kind stays null.
struct TileExtra {
  TreeTileLook look;
  CollectionPtr collection;  // the collection holding the item (the item itself for a collection)
  FolderPtr parent;          // the folder directly holding the item, or none
  RequestPtr request;        // request rows
  FolderPtr folder;          // folder tiles
};

// The counts here are the contract between RequestListBuilder::describe and
// CollectionsAccordionControl::apply: they say how many entries of the flat child list belong to
// the header, the search field and the extra controls. What remains is tiles.
struct AccordionParts {
  QString label;
  std::string stateKey;
  bool expanded = false;
  bool bodyShown = false;
  size_t headerButtons = 0;
  bool search = false;
  bool noMatch = false;
  size_t extras = 0;
};

// Stamps a record by its address, so a different object with the same id gives different text. A
// null pointer gives a fixed value too, which lets tiles without a parent be stamped the same way.
std::string pointerStamp(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

// The final map's `name` in its text form, else the record's name.
QString finalName(const Json& node, const std::string& recordName) {
  // A missing name and a JSON null both fall back to the record's name. An empty string counts as
  // a name and is kept.
  const Json* name = find(node, "name");
  return QString::fromStdString(name && !name->is_null() ? textForm(*name) : recordName);
}

// ---- describing the tiles ----

class TreeDescriber {
 public:
  // Reads the theme, the selected request and the hover and rename delays once, so the tiles of
  // one describe pass agree on them. A describer is therefore made per pass and not kept.
  TreeDescriber(RenderPass& pass) : pass_(pass), view_(pass.view()), colours_(coloursOf(pass.theme())) {
    selected_ = selectedTreeRequest(view_);
    timings_ = collectionTreeStateOf(view_);
  }

  // Builds the tile of a collection and, when it is expanded, the tiles below it, folders before
  // requests. Nested tiles receive the collection `c` so that drops and additions know where they
  // belong; a null parent marks an item directly in the collection.
  NodeDescriptionPtr collection(const ListedCollection& listed) {
    const CollectionPtr& c = listed.collection;
    auto d = pass_.wrapCoreNode(collectionTileNode(*c, expanded(CollectionItemKind::collection, c->id)),
                                "collectionTree.collection");
    // An `emptyBox` is returned as it is: it gets no TileExtra and no children, and its contents
    // are not described.
    if (d->builder == "emptyBox") return d;
    TileExtra extra = base(treeItemOf(c), d->node, c->name);
    extra.collection = c;
    // Uses the flag from the node after wrapCoreNode, not the view's own flag, so a wrapper that
    // changes `expanded` also decides whether children are described.
    if (extra.look.expanded) {
      for (const ListedFolder& folder : listed.folders) d->children.push_back(this->folder(folder, c, nullptr));
      for (const RequestPtr& request : listed.requests) d->children.push_back(this->request(request, c, nullptr));
    }
    finish(*d, std::move(extra));
    return d;
  }

 private:
  // Calls itself for inner folders, passing `f` as their parent while `c` stays the same at any
  // depth. For a request in folder B inside folder A, the parent is B and the collection is still
  // the outermost one.
  NodeDescriptionPtr folder(const ListedFolder& listed, const CollectionPtr& c, const FolderPtr& parent) {
    const FolderPtr& f = listed.folder;
    auto d = pass_.wrapCoreNode(folderTileNode(*f, expanded(CollectionItemKind::folder, f->id)), "collectionTree.folder");
    if (d->builder == "emptyBox") return d;
    TileExtra extra = base(treeItemOf(f), d->node, f->name);
    extra.collection = c;
    extra.parent = parent;
    extra.folder = f;
    if (extra.look.expanded) {
      for (const ListedFolder& inner : listed.folders) d->children.push_back(folder(inner, c, f));
      for (const RequestPtr& request : listed.requests) d->children.push_back(this->request(request, c, f));
    }
    finish(*d, std::move(extra));
    return d;
  }

  NodeDescriptionPtr request(const RequestPtr& r, const CollectionPtr& c, const FolderPtr& parent) {
    // Selection compares pointers, not ids, so of two requests sharing an id just the selected
    // object is marked. The wrapped node's `selected` value has the last word below.
    auto d = pass_.wrapCoreNode(
        requestTileNode(*r, r == selected_, expanded(CollectionItemKind::request, r->id)), "collectionTree.request");
    if (d->builder == "emptyBox") return d;
    TileExtra extra = base(treeItemOf(r), d->node, r->name);
    extra.collection = c;
    extra.parent = parent;
    extra.request = r;
    extra.look.requestRow = true;
    // Shortens or replaces the name through shownRequestName after base has chosen between node
    // and record, so a name set by a wrapper goes through the same step.
    extra.look.name = QString::fromStdString(shownRequestName(extra.look.name.toStdString()));
    const Json* method = find(d->node, "method");
    const Json* url = find(d->node, "url");
    // Method and URL follow the rule for names: the node's value wins unless it is missing or
    // null, and then the record's value is shown.
    extra.look.method = QString::fromStdString(method && !method->is_null() ? textForm(*method) : r->method);
    extra.look.url = QString::fromStdString(url && !url->is_null() ? textForm(*url) : r->url);
    extra.look.selected = isTrue(find(d->node, "selected"));
    if (extra.look.expanded) {
      // The details are a single child description made by hand, without wrapCoreNode. The fixed
      // key is enough because a request tile has no other child.
      auto details = std::make_unique<NodeDescription>();
      details->builder = "collectionTree.details";
      details->key = "details";
      details->node = Json::object();
      const QString text = requestDetailsText(*r);
      // The text is both the stamp and the payload, so an edit to the request's details changes
      // the stamp as well.
      details->stamp = text.toStdString();
      details->extra = text;
      d->children.push_back(std::move(details));
    }
    finish(*d, std::move(extra));
    return d;
  }

  bool expanded(CollectionItemKind kind, const std::string& id) const { return isTreeItemExpanded(view_, kind, id); }

  // Fills the part of TileExtra shared by the three tile kinds. Name and expansion are read from
  // the wrapped node; colours and delays come from the values stored at construction. The caller
  // adds owners and request fields before finish.
  TileExtra base(TreeItemRef item, const Json& node, const std::string& recordName) const {
    TileExtra extra;
    extra.look.item = std::move(item);
    extra.look.name = finalName(node, recordName);
    extra.look.expanded = isTrue(find(node, "expanded"));
    extra.look.surface = colours_.surface;
    extra.look.primary = colours_.primary;
    extra.look.onSurface = colours_.onSurface;
    extra.look.onSurfaceVariant = colours_.onSurfaceVariant;
    extra.look.outlineVariant = colours_.outlineVariant;
    extra.look.hoverExpandMs = timings_.hoverExpandMs;
    extra.look.renameCommitMs = timings_.renameCommitMs;
    return extra;
  }

  // Must come last for a tile, since it reads the record and owners out of `extra` and then moves
  // it into the description.
  void finish(NodeDescription& d, TileExtra extra) const {
    // A tile's control stays with its record: where ids repeat, matching by id alone would hand one
    // record's control (and a name being edited in it) to another record of the same id.
    d.key += "@" + pointerStamp(extra.look.item.record.get());
    // Gathers inputs that the JSON node doesn't hold: the addresses of record, collection and
    // parent, the colours and both delays. Moving a request to another folder, for instance,
    // changes the parent part while its id stays the same. Anything new that the callbacks capture
    // from outside the node belongs here too.
    d.stamp = pointerStamp(extra.look.item.record.get()) + "/" + pointerStamp(extra.collection.get()) + "/" +
              pointerStamp(extra.parent.get()) + "/" + colourStamp(colours_) + "/" +
              std::to_string(extra.look.hoverExpandMs) + "/" + std::to_string(extra.look.renameCommitMs);
    d.extra = std::move(extra);
  }

  RenderPass& pass_;
  StudioViewState& view_;
  TreeColours colours_;
  RequestPtr selected_;
  CollectionTreeViewState timings_;
};

// ---- the requestList node ----

class RequestListBuilder : public NodeBuilder {
 public:
  // Sorts the node's children into header buttons and extras, then describes the accordion with
  // its children in the order header buttons, search field, extras, tiles. A child list that isn't
  // an array yields neither buttons nor extras, and the accordion is still described.
  void describe(RenderPass& pass, NodeDescription& d) const override {
    StudioViewState& view = pass.view();
    std::vector<NodeDescriptionPtr> headerButtons;
    std::vector<NodeDescriptionPtr> extras;
    const Json& children = d.childList();
    if (children.is_array()) {
      // Looping over the ids outside and the children inside puts Import before Export whatever
      // order the node lists them in.
      for (const char* id : {kImportButtonId, kExportButtonId})
        for (const Json& child : children)
          if (child.is_object() && textFormOf(child, "id") == id && find(child, "id")->is_string())
            headerButtons.push_back(pass.wrapCoreNode(child, "collectionTree.headerButton"));
      for (const Json& child : children) {
        if (!child.is_object()) continue;
        const Json* id = find(child, "id");
        // A child whose id is missing or not a string gets an empty text here, matches none of the
        // three reserved ids and so becomes an extra.
        const std::string text = id && id->is_string() ? id->get<std::string>() : std::string();
        if (text == kNewCollectionButtonId || text == kImportButtonId || text == kExportButtonId) continue;
        // Works on a copy because the child list belongs to the node being described. The fixed
        // height and zero margins let the controls sit in the compact wrapping row, overriding
        // sizes of their own.
        Json copy = child;
        copy["height"] = 28;
        copy["marginX"] = 0;
        copy["marginY"] = 0;
        extras.push_back(pass.renderNode(copy, false));
      }
    }

    auto accordion = pass.wrapCoreNode(collectionsAccordionNode(), "collectionTree.accordion");
    // If the accordion itself was replaced by an `emptyBox`, that box becomes the sole child, and
    // the header buttons and extras gathered above are dropped.
    if (accordion->builder == "emptyBox") {
      d.children.push_back(std::move(accordion));
      return;
    }
    AccordionParts parts;
    const Json* label = find(accordion->node, "label");
    parts.label = QString::fromStdString(label && !label->is_null() ? textForm(*label) : std::string("Collections"));
    // The key is kept in AccordionParts because the control needs it later to find and toggle the
    // same state outside a describe pass.
    parts.stateKey = accordionOccurrenceKey(view, kAccordionId);
    const AccordionState& state = describedAccordionState(
        view, parts.stateKey, effectiveAccordionExpanded(view, kAccordionId, isTrue(find(accordion->node, "expanded"))));
    parts.expanded = state.expanded;
    parts.bodyShown = state.bodyShown;
    parts.headerButtons = headerButtons.size();
    for (auto& button : headerButtons) accordion->children.push_back(std::move(button));
    // The search field, extras and tiles are described only while the body is shown, so a closed
    // accordion doesn't list the collections at all. `parts.search` and `parts.extras` keep their
    // zero values then and match the shorter child list.
    if (state.expanded && state.bodyShown) {
      const QString query = collectionSearchQuery(view.collectionSearchText);
      // The field gets the text as typed, while the filter below uses the query made from it by
      // collectionSearchQuery.
      accordion->children.push_back(pass.wrapCoreNode(collectionSearchNode(view.collectionSearchText),
                                                      "collectionTree.search"));
      parts.search = true;
      parts.extras = extras.size();
      for (auto& extra : extras) accordion->children.push_back(std::move(extra));
      const WorkspaceStore* store = view.store();
      // Without a store the list is empty and no tiles are described; with a query present that
      // also counts as no match.
      const std::vector<ListedCollection> listed =
          store ? listCollectionTree(store->collections, query) : std::vector<ListedCollection>{};
      // An empty query never gives the no-match text, so a workspace without collections shows an
      // empty body and not a failed search.
      parts.noMatch = !query.isEmpty() && listed.empty();
      TreeDescriber describer(pass);
      for (const ListedCollection& collection : listed) accordion->children.push_back(describer.collection(collection));
    }
    // Joins the values that apply depends on. An open body with tiles found, toggle generation 3,
    // two header buttons and one extra gives "Collections/110/3/2/1": the digits 110 are expanded,
    // bodyShown and noMatch.
    accordion->stamp = parts.label.toStdString() + "/" + std::to_string(parts.expanded) +
                       std::to_string(parts.bodyShown) + std::to_string(parts.noMatch) + "/" +
                       std::to_string(state.toggleGeneration) + "/" + std::to_string(parts.headerButtons) + "/" +
                       std::to_string(parts.extras);
    accordion->extra = parts;
    d.children.push_back(std::move(accordion));
  }

  QWidget* create(const NodeDescription& d, BuildContext& context) const override {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("requestList"));
    auto* layout = new ColumnStackLayout(box);
    layout->setGap(0);
    update(box, d, context);
    return box;
  }
  void update(QWidget* control, const NodeDescription&, BuildContext& context) const override {
    // The cast relies on create having installed a ColumnStackLayout. The children come from the
    // build context already made, so this step just puts them in order.
    static_cast<ColumnStackLayout*>(control->layout())->setControls(context.children);
  }
};

// ---- the accordion ----

class TreeHeader : public QWidget {
 public:
  std::function<void()> tapped;

 protected:
  // Accepting the left press makes Qt send the matching release here as well. Other buttons are
  // left unaccepted and go on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release must fall inside the header, so pressing and then dragging off cancels the
    // toggle.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapped) tapped();
  }
};

class CollectionsAccordionControl : public QWidget {
 public:
  // Builds the fixed frame once: a header with title, plugin buttons, New collection button and
  // chevron, and a body with four stacked boxes. The described children are placed into these
  // boxes later by apply, which also sets their visibility.
  explicit CollectionsAccordionControl(StudioViewState& view) : view_(&view) {
    setObjectName(QString::fromLatin1(kAccordionId));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new TreeHeader;
    header->setObjectName(QStringLiteral("collectionsAccordion.header"));
    header->setCursor(Qt::PointingHandCursor);
    // Capturing `this` bare holds up because the header becomes a child of this control and is
    // destroyed with it.
    header->tapped = [this] { toggle(); };
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 8, 0, 8);
    headerLayout->setSpacing(4);
    title_ = new ElidedLabel;
    QFont font = title_->font();
    font.setBold(true);
    title_->setFont(font);
    headerLayout->addWidget(title_, 1);
    headerButtons_ = new QHBoxLayout;
    headerButtons_->setSpacing(0);
    headerLayout->addLayout(headerButtons_);
    newCollection_ = new QToolButton;
    newCollection_->setObjectName(QString::fromLatin1(kNewCollectionButtonId));
    newCollection_->setAutoRaise(true);
    newCollection_->setFixedSize(kCompactButton, kCompactButton);
    newCollection_->setIcon(setIconFor(kIconAdd, newCollection_));
    newCollection_->setToolTip(QString::fromLatin1(kNewCollectionTooltip));
    connect(newCollection_, &QToolButton::clicked, this, [this] {
      if (view_) collectionTreeEventsOf(*view_).newCollectionRequested(*view_);
    });
    headerLayout->addWidget(newCollection_);
    chevron_ = new AccordionChevron;
    headerLayout->addWidget(chevron_);
    outer->addWidget(header);

    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(6);
    searchBox_ = new QWidget;
    searchLayout_ = new ColumnStackLayout(searchBox_);
    noMatch_ = new QLabel(QString::fromLatin1(kNoMatchingCollectionsText));
    noMatch_->setObjectName(QStringLiteral("collectionSearchNoMatch"));
    extrasBox_ = new QWidget;
    extrasLayout_ = new WrapRowLayout(extrasBox_);
    extrasLayout_->setGap(4);
    tilesBox_ = new QWidget;
    tilesLayout_ = new ColumnStackLayout(tilesBox_);
    tilesLayout_->setGap(0);
    for (QWidget* w : {searchBox_, static_cast<QWidget*>(noMatch_), extrasBox_, tilesBox_}) bodyLayout->addWidget(w);
    outer->addWidget(body_);
  }

  // Splits the flat child list by the counts in `parts`. With two header buttons, a search field,
  // one extra and six children, entries 0 and 1 go to the header, 2 to the search box, 3 to the
  // extras and 4 and 5 to the tiles. Describe must push in this same order.
  void apply(const AccordionParts& parts, const std::vector<QWidget*>& children) {
    parts_ = parts;
    title_->setText(parts.label);
    size_t at = 0;
    std::vector<QWidget*> header(children.begin(), children.begin() + std::min(parts.headerButtons, children.size()));
    at = header.size();
    // The header row is refilled only when its widgets or their order changed. removeWidget takes
    // a button out of the layout without deleting it, so ownership doesn't change here.
    if (header != headerWidgets_) {
      for (QWidget* w : headerWidgets_) headerButtons_->removeWidget(w);
      for (QWidget* w : header) headerButtons_->addWidget(w);
      headerWidgets_ = header;
    }
    // Hands out the next `n` children and advances `at`. It stops at the end of the list, so a
    // count that is too large yields fewer widgets and no read past the end.
    auto take = [&](size_t n) {
      std::vector<QWidget*> out;
      for (size_t i = 0; i < n && at < children.size(); ++i) out.push_back(children[at++]);
      return out;
    };
    searchLayout_->setControls(take(parts.search ? 1 : 0));
    extrasLayout_->setControls(take(parts.extras));
    // Asking for the full list size takes whatever is left, since `take` stops at the end. This
    // call must stay after the other two.
    tilesLayout_->setControls(take(children.size()));
    searchBox_->setVisible(parts.search);
    noMatch_->setVisible(parts.noMatch);
    extrasBox_->setVisible(parts.extras > 0);
    refresh();
  }

  // Reads the live accordion state and not the flags in `parts_`, because a toggle calls this
  // without a new apply. A missing view or an unknown state key leaves both flags false and shows
  // the accordion closed.
  void refresh() {
    bool expanded = false, bodyShown = false;
    if (view_) {
      auto& states = accordionStatesOf(*view_).accordions;
      if (auto it = states.find(parts_.stateKey); it != states.end()) {
        expanded = it->second.expanded;
        bodyShown = it->second.bodyShown;
      }
    }
    chevron_->setOpen(expanded);
    // The body needs both flags: an accordion can be expanded, with the chevron open, while its
    // body is not yet shown.
    body_->setVisible(expanded && bodyShown);
  }

  void toggle() {
    if (!view_) return;
    // The callback may run after this control is gone, so it holds a QPointer and does nothing
    // once that is null.
    QPointer<CollectionsAccordionControl> self(this);
    toggleControlledAccordion(*view_, parts_.stateKey, kAccordionId, this, [self] {
      if (self) self->refresh();
    });
  }

  // Asks for the widget's own hidden flag. isVisible would also be false whenever some ancestor is
  // hidden.
  bool bodyVisible() const { return !body_->isHidden(); }

 private:
  // Weak, as the control doesn't own the view and may outlive it; code that uses it tests for null
  // first.
  QPointer<StudioViewState> view_;
  AccordionParts parts_;
  ElidedLabel* title_;
  QHBoxLayout* headerButtons_;
  // The buttons placed by the last apply, kept in order for comparison with the next list.
  std::vector<QWidget*> headerWidgets_;
  QToolButton* newCollection_;
  AccordionChevron* chevron_;
  QWidget* body_;
  QWidget* searchBox_;
  ColumnStackLayout* searchLayout_;
  QLabel* noMatch_;
  QWidget* extrasBox_;
  WrapRowLayout* extrasLayout_;
  QWidget* tilesBox_;
  ColumnStackLayout* tilesLayout_;
};

class AccordionBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& context) const override {
    auto* control = new CollectionsAccordionControl(context.view);
    update(control, d, context);
    return control;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& context) const override {
    // any_cast to a reference throws std::bad_any_cast on another type, so describe must store
    // exactly an AccordionParts in `extra`.
    static_cast<CollectionsAccordionControl*>(control)->apply(std::any_cast<const AccordionParts&>(d.extra),
                                                              context.children);
  }
};

// ---- header buttons ----

// What pressing a header button hands on: a copy of its `action` map, else its command and payload.
Json headerButtonAction(const Json& node) {
  // An `action` that isn't an object is passed over. In the fallback a missing `command` is
  // written as JSON null, while a missing `payload` is left out, so `command` is always a key
  // there.
  const Json* action = find(node, "action");
  if (action && action->is_object()) return *action;
  Json out = Json::object();
  const Json* command = find(node, "command");
  out["command"] = command ? *command : Json();
  if (const Json* payload = find(node, "payload")) out["payload"] = *payload;
  return out;
}

class HeaderButton : public QToolButton {
 public:
  // The click handler reads this field when pressed, so after an update a kept button sends the
  // action of its latest node without reconnecting.
  Json node;
};

class HeaderButtonBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& context) const override {
    auto* button = new HeaderButton;
    button->setAutoRaise(true);
    button->setFixedSize(kCompactButton, kCompactButton);
    QPointer<StudioViewState> view(&context.view);
    // Using the button as context object ties the connection to its life, which makes the raw
    // pointer capture valid. The view may go first and is therefore held weakly.
    QObject::connect(button, &QToolButton::clicked, button, [button, view] {
      if (!view) return;
      collectionTreeEventsOf(*view).nodeActionRequested(*view, headerButtonAction(button->node));
    });
    update(button, d, context);
    return button;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* button = static_cast<HeaderButton*>(control);
    const std::string id = textFormOf(d.node, "id");
    // `rfind(id, 0) == 0` is a starts-with test on the key. A node counts as Import if its key
    // begins with the import id or its id equals it, and anything else gets the Export tooltip and
    // icon.
    const bool import = d.key.rfind(kImportButtonId, 0) == 0 || id == kImportButtonId;
    button->setObjectName(QString::fromStdString(id));
    button->setToolTip(QString::fromLatin1(import ? kImportCollectionTooltip : kExportCollectionTooltip));
    button->setIcon(setIconFor(import ? kIconFileDownload : kIconFileUpload, button));
    button->node = d.node;
  }
};

// ---- the search field ----

class SearchField : public QWidget {
 public:
  // Keeps three things in step: the line edit, the view's search controller and the view's search
  // text. Typing and clearing write to the view, and refresh reads back from it.
  explicit SearchField(StudioViewState& view) : view_(&view) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    field = newLineEdit();
    field->setObjectName(QStringLiteral("collectionSearchInput"));
    field->setPlaceholderText(QString::fromLatin1(kSearchCollectionsHint));
    field->addAction(setIconFor(kIconSearch, field), QLineEdit::LeadingPosition);
    clear = new QToolButton;
    clear->setObjectName(QStringLiteral("collectionSearchClear"));
    clear->setAutoRaise(true);
    clear->setToolTip(QString::fromLatin1(kClearCollectionSearchTooltip));
    clear->setIcon(setIconFor(kIconClose, clear));
    layout->addWidget(field, 1);
    layout->addWidget(clear);
    // textEdited fires for user input and not for setText, so the text written by refresh doesn't
    // come back as a new search.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (!view_) return;
      // The controller takes text and cursor before the search is set, so a refresh set off by the
      // search finds the field and controller equal and leaves the field alone.
      view_->collectionSearchController->syncFromControl(text, field->cursorPosition());
      setCollectionSearch(*view_, text);
      clear->setVisible(!text.isEmpty());
    });
    connect(clear, &QToolButton::clicked, this, [this] {
      if (!view_) return;
      view_->collectionSearchController->clear();
      // Clearing from code doesn't emit textEdited, so the search text and the button's visibility
      // are set by hand below.
      field->clear();
      setCollectionSearch(*view_, QString());
      clear->hide();
    });
  }
  void refresh() {
    if (!view_) return;
    const QString text = view_->collectionSearchController->text();
    // Writing only on a difference matters while typing, because setText moves the cursor to the
    // end and drops the undo history.
    if (field->text() != text) field->setText(text);
    clear->setVisible(!view_->collectionSearchText.isEmpty());
  }
  QLineEdit* field;
  QToolButton* clear;

 private:
  QPointer<StudioViewState> view_;
};

class SearchBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    // Puts the search text in the stamp, since the clear button depends on it.
    d.stamp = pass.view().collectionSearchText.toStdString();
  }
  QWidget* create(const NodeDescription& d, BuildContext& context) const override {
    auto* field = new SearchField(context.view);
    update(field, d, context);
    return field;
  }
  void update(QWidget* control, const NodeDescription&, BuildContext&) const override {
    static_cast<SearchField*>(control)->refresh();
  }
};

// ---- tiles ----

TreeTileCallbacks tileCallbacks(QPointer<StudioViewState> view, const TileExtra& extra) {
  TreeTileCallbacks c;
  const TreeItemRef item = extra.look.item;
  const bool expanded = extra.look.expanded;
  const std::string collectionId = extra.collection ? extra.collection->id : std::string();
  // Flips the expansion as it was described. New callbacks come with each apply, so the captured
  // flag matches what the tile shows.
  c.onToggle = [view, item, expanded] {
    if (view) setTreeItemExpanded(*view, item.kind, item.id, !expanded);
  };
  c.onMove = [view, item] {
    if (view) collectionTreeEventsOf(*view).moveRequested(*view, item);
  };
  c.onExport = [view, item] {
    if (view) collectionTreeEventsOf(*view).nodeActionRequested(*view, exportTreeItemAction(item));
  };
  const std::string shown = extra.look.name.toStdString();
  c.onDelete = [view, item, shown] {
    if (view) collectionTreeEventsOf(*view).deleteRequested(*view, item, shown);
  };
  // Renames the item first, then reports the change if it was the active request, matched by id.
  // The store receives the text as entered, whereas the event carries it trimmed: " Login " is
  // reported as "Login".
  c.onRename = [view, item](const QString& text) {
    if (!view || !view->store()) return;
    WorkspaceStore& store = *view->store();
    renameItem(store, item, text.toStdString());
    if (item.kind == CollectionItemKind::request && store.activeRequest && store.activeRequest->id == item.id && view)
      collectionTreeEventsOf(*view).activeRequestRenamed(*view, text.trimmed().toStdString());
  };

  // Where a drop on this tile puts the dragged item.
  TreeDropTarget target{collectionId, std::nullopt, std::nullopt};
  switch (item.kind) {
    case CollectionItemKind::collection: break;
    case CollectionItemKind::folder: target.folder = item; break;
    case CollectionItemKind::request:
      if (extra.parent) target.folder = treeItemOf(extra.parent);
      target.before = item;
      break;
  }
  // Asks the store at the time of the drag, not when the tile was described, and refuses when the
  // view or store is gone.
  c.canAccept = [view, target](const TreeItemRef& dragged) {
    return view && view->store() && canAcceptTreeDrop(*view->store(), dragged, target);
  };
  c.onDrop = [view, target](const TreeItemRef& dragged) {
    if (view) moveTreeItem(*view, dragged, target);
  };

  // Only request tiles get onOpen. The tile relies on this: when onOpen is set a click opens,
  // otherwise a click on the first row toggles.
  if (item.kind == CollectionItemKind::request) {
    RequestPtr request = extra.request;
    // The request is remembered before the event is raised, so a handler that looks at the tree's
    // opened request finds this one.
    c.onOpen = [view, request] {
      if (!view) return;
      rememberOpenedTreeRequest(*view, request);
      collectionTreeEventsOf(*view).requestOpened(*view, request);
    };
    c.onUrlCopied = [view] {
      if (view && view->mounted()) view->showNotice(QString::fromLatin1(kUrlCopiedNotice), kUrlCopiedNoticeMs);
    };
  } else {
    // A new folder goes inside the folder whose tile was used. On a collection tile the parent
    // stays empty, which stands for the top level.
    std::optional<TreeItemRef> parent;
    if (item.kind == CollectionItemKind::folder) parent = item;
    c.onNewFolder = [view, collectionId, parent] {
      if (view) collectionTreeEventsOf(*view).newFolderRequested(*view, collectionId, parent);
    };
  }
  if (item.kind == CollectionItemKind::collection) {
    CollectionPtr collection = extra.collection;
    // The collection must be made active first, because addRequestToActiveCollection takes its
    // target from there. Expanding afterwards makes the new request visible, and the view is
    // tested again in case the addition ended it.
    c.onNewRequest = [view, collection] {
      if (!view || !view->store()) return;
      view->store()->activeCollection = collection;
      addRequestToActiveCollection(*view->store());
      if (view) setTreeItemExpanded(*view, CollectionItemKind::collection, collection->id, true);
    };
  }
  return c;
}

class TileBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& context) const override {
    auto* tile = new CollectionTreeTile;
    update(tile, d, context);
    return tile;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& context) const override {
    const TileExtra& extra = std::any_cast<const TileExtra&>(d.extra);
    // Callbacks are rebuilt along with the look, so a kept tile never acts on the item or owners
    // of an earlier description.
    static_cast<CollectionTreeTile*>(control)->apply(extra.look, tileCallbacks(&context.view, extra), context.children);
  }
};

// The details of an expanded request row: its headers and body as selectable monospaced text.
class DetailsBuilder : public NodeBuilder {
 public:
  // The label wraps and the area is at most 200 pixels high, so long bodies scroll vertically and
  // the horizontal bar isn't needed.
  QWidget* create(const NodeDescription& d, BuildContext& context) const override {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("requestDetails"));
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setMaximumHeight(200);
    area->setFrameShape(QFrame::NoFrame);
    auto* label = new QLabel;
    // Plain text shows tags in a body literally; QLabel would otherwise detect and render them as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    label->setFont(font);
    area->setWidget(label);
    update(area, d, context);
    return area;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    // Relies on create having set a QLabel as the scroll area's widget.
    auto* label = static_cast<QLabel*>(static_cast<QScrollArea*>(control)->widget());
    label->setText(std::any_cast<const QString&>(d.extra));
  }
};

}  // namespace

// Installs the handler for views that have none of their own. Passing null restores the ignoring
// handler, so the installed pointer is never null.
void setCollectionTreeEvents(std::shared_ptr<CollectionTreeEvents> events) {
  installedTreeEvents() = events ? std::move(events) : std::make_shared<IgnoredTreeEvents>();
}

// A handler set on the view wins over the installed one. The reference is borrowed, so fetch it
// anew for each event and don't keep it, as replacing the handler can destroy the old one.
CollectionTreeEvents& collectionTreeEventsOf(StudioViewState& view) {
  const auto& own = collectionTreeStateOf(view).events;
  return own ? *own : *installedTreeEvents();
}

// The names must match the strings that the describe step gives to wrapCoreNode and to the
// details' `builder`. The three tile kinds can share one TileBuilder because it has no fields and
// takes everything from the description.
void registerCollectionTreeBuilders() {
  registerNodeBuilder("requestList", std::make_shared<RequestListBuilder>());
  registerNodeBuilder("collectionTree.accordion", std::make_shared<AccordionBuilder>());
  registerNodeBuilder("collectionTree.headerButton", std::make_shared<HeaderButtonBuilder>());
  registerNodeBuilder("collectionTree.search", std::make_shared<SearchBuilder>());
  auto tile = std::make_shared<TileBuilder>();
  for (const char* kind : {"collectionTree.collection", "collectionTree.folder", "collectionTree.request"})
    registerNodeBuilder(kind, tile);
  registerNodeBuilder("collectionTree.details", std::make_shared<DetailsBuilder>());
}

}  // namespace korvane
