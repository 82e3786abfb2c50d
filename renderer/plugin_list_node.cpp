/*
 * Draws the plugin pane of the studio: a search field, the scanned plugin files and the installed
 * plugins as cards. PaneBuilder::describe reads the host's plugins, the store and the view state,
 * filters and sorts them with the free functions further down, and leaves a tree of node
 * descriptions. The small builders turn those descriptions into Qt controls and later update the
 * same controls in place. Clicks reach the installed PluginListActions or togglePluginFromList,
 * which marks the plugin as busy and schedules a rebuild. The builder names used in the
 * descriptions resolve once registerPluginListBuilders has run.
 */
#include "renderer/plugin_list_node.h"

#include "core/tasks.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/accordion_node.h"
#include "renderer/accordion_state.h"
#include "renderer/icon_set.h"
#include "renderer/line_edits.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/plugin_card.h"
#include "renderer/render_pass.h"
#include "renderer/search_field.h"
#include "renderer/studio_view_state.h"
#include "workspace/workspace_store.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

namespace korvane {

namespace {

// The colour of the delete button of a plugin card.
constexpr char kDeleteColour[] = "#ef4444";

// The holder is returned by reference so that setPluginListActions can swap its content. It starts
// out empty, which is why the click handlers test pluginListActions() before they use it.
std::shared_ptr<PluginListActions>& installedActions() {
  static std::shared_ptr<PluginListActions> actions;
  return actions;
}

QString lowered(const std::string& text) { return QString::fromStdString(text).toLower(); }

std::string trimmedText(const QString& text) { return text.trimmed().toStdString(); }

// The separator depends on the text so far, not on the part: leading empty parts add nothing,
// while an empty part in the middle leaves two spaces, as {"a", "", "b"} gives "a", two spaces,
// "b".
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

// Plain substring search without regard to case. A blank query matches everything. A query of
// several words has to appear in one run, but since the callers join fields with spaces it may
// span two neighbouring fields.
bool haystackMatches(const std::string& haystack, const std::string& query) {
  const QString q = QString::fromStdString(query).trimmed().toLower();
  return q.isEmpty() || lowered(haystack).contains(q);
}

// A description the pane makes itself (no node of the definition behind it).
NodeDescriptionPtr plainControl(const std::string& builder, const std::string& key, Json node = Json::object()) {
  auto d = std::make_unique<NodeDescription>();
  d->builder = builder;
  d->key = key;
  d->node = std::move(node);
  d->inspectable = false;
  d->childrenFromRoot = false;
  return d;
}

// Whether the accordion just described shows its body in this build.
bool accordionOpen(StudioViewState& view, const NodeDescription& d) {
  // The pointer form of any_cast gives null instead of throwing, so a description without an
  // AccordionLook counts as closed. So does an accordion with no recorded state yet.
  const auto* look = std::any_cast<AccordionLook>(&d.extra);
  if (!look) return false;
  const auto& states = accordionStatesOf(view).accordions;
  auto it = states.find(look->stateKey);
  return it != states.end() && it->second.expanded && it->second.bodyShown;
}

// The same id serves as type, id and target id, and accordionOpen later looks up the recorded
// state of the result. Callers add children after that check, so a closed section costs no
// description of its body.
NodeDescriptionPtr section(RenderPass& pass, const char* id, const QString& title) {
  Json node{{"type", id}, {"id", id}, {"targetId", id}, {"label", title.toStdString()},
            {"value", title.toStdString()}, {"expanded", false}};
  return pass.wrapCoreNode(node, "accordion");
}

// ---- what a card shows ----

// The plugin each card control shows, as of its last update.
std::map<const QObject*, InstalledPluginPtr>& cardPlugins() {
  // Keyed by the bare address of the control. The entry has to go when the control is destroyed,
  // or a later card created at the same address would be found with the old card's plugin.
  static std::map<const QObject*, InstalledPluginPtr> plugins;
  return plugins;
}

// Travels from describeCard to CardBuilder::update in the description's extra field. The plugin
// must not be null, because update dereferences it even for a hidden card.
struct CardModel {
  InstalledPluginPtr plugin;
  bool toggling = false;
  bool hidden = false;  // filtered out by the search: kept, so a keystroke creates no controls
};

// The cards of the installed section, in list order, in a layout that skips the hidden ones.
class CardsBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("installedPluginCards"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    update(box, d, c);
    return box;
  }
  // Moves cards into the wanted order with few layout changes. With A, B, C in the layout and C,
  // A, B wanted, C is taken out and inserted at 0, after which A and B already sit at 1 and 2. A
  // new card has index -1 and is simply inserted. Items left past the end are dropped last;
  // deleting a layout item does not delete its card.
  void update(QWidget* control, const NodeDescription&, BuildContext& c) const override {
    auto* layout = static_cast<QVBoxLayout*>(control->layout());
    for (int i = 0; i < static_cast<int>(c.children.size()); ++i) {
      QWidget* card = c.children[i];
      if (layout->indexOf(card) == i) continue;
      layout->removeWidget(card);
      layout->insertWidget(i, card);
    }
    while (layout->count() > static_cast<int>(c.children.size())) delete layout->takeAt(layout->count() - 1);
  }
};

// A plain column of the given controls.
class ColumnBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new QWidget;
    auto* layout = new ColumnStackLayout(box);
    layout->setGap(6);
    update(box, d, c);
    return box;
  }
  // The cast relies on create having installed a ColumnStackLayout. Create itself calls update, so
  // the first children and later ones take the same path.
  void update(QWidget* control, const NodeDescription&, BuildContext& c) const override {
    static_cast<NodeLayout*>(control->layout())->setControls(c.children);
  }
};

// The control is a column with a single child, the plugins accordion that describe builds anew on
// each pass.
class PaneBuilder : public ColumnBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override;
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    QWidget* box = ColumnBuilder::create(d, c);
    box->setObjectName(QStringLiteral("pluginListPane"));
    // The pane follows the host's published list.
    if (PluginHost* host = c.view.host()) {
      // The connection has the box as its context and ends with it. The view may go away first,
      // hence the weak pointer tested in the handler.
      QPointer<StudioViewState> view(&c.view);
      QObject::connect(host, &PluginHost::pluginListChanged, box, [view] {
        if (view) view->scheduleRebuild();
      });
    }
    return box;
  }
};

// Has a fixed height and scrolls by itself, so a long scan result does not stretch the pane. The
// rows belong to the inner widget, which is why update reaches through the scroll area to that
// widget's layout.
class ScrollListBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scannedPluginsList"));
    scroll->setFixedHeight(kScannedListHeight);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* layout = new ColumnStackLayout(inner);
    layout->setGap(4);
    scroll->setWidget(inner);
    update(scroll, d, c);
    return scroll;
  }
  void update(QWidget* control, const NodeDescription&, BuildContext& c) const override {
    auto* inner = static_cast<QScrollArea*>(control)->widget();
    static_cast<NodeLayout*>(inner->layout())->setControls(c.children);
  }
};

// Takes the object name from the node as well as the text, so one builder serves both the scanned
// message and the installed message.
class TextBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new QLabel;
    label->setWordWrap(true);
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* label = static_cast<QLabel*>(control);
    label->setObjectName(QString::fromStdString(textOf(d.node, "objectName")));
    label->setText(QString::fromStdString(textOf(d.node, "text")));
  }
};

class CreateButtonBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext& c) const override {
    auto* button = new QPushButton(QString::fromUtf8(kCreatePluginLabel));
    button->setIcon(setIconFor(kIconAdd, button));
    button->setObjectName(QStringLiteral("createPluginButton"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPointer<StudioViewState> view(&c.view);
    // The actions are looked up at the moment of the click, not when the button is made, so a
    // later setPluginListActions takes effect on buttons that already exist.
    QObject::connect(button, &QPushButton::clicked, button, [view] {
      if (view && pluginListActions()) pluginListActions()->createPluginFromEditor(*view);
    });
    return button;
  }
  // Label and icon are constants and the description carries no data, so there is nothing to
  // refresh.
  void update(QWidget*, const NodeDescription&, BuildContext&) const override {}
};

class SearchBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* edit = newLineEdit();
    edit->setObjectName(QStringLiteral("pluginSearchInput"));
    edit->addAction(setIconFor(kIconSearch, edit), QLineEdit::LeadingPosition);
    auto* clear = edit->addAction(setIconFor(kIconClose, edit), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("pluginSearchClear"));
    clear->setToolTip(QString::fromUtf8(kPluginSearchClearTooltip));
    // The view's controller and text members are handed over as member pointers.
    // PaneBuilder::describe takes its query from that same pluginSearchText.
    bindSearchField(edit, clear, c.view, &StudioViewState::pluginSearchController, &StudioViewState::pluginSearchText);
    update(edit, d, c);
    return edit;
  }
  // Finds the clear action again by the object name given in create; the two names must stay equal
  // or the action keeps its old visibility. It shows while the search text is not empty, even if
  // that text is just spaces.
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* edit = static_cast<QLineEdit*>(control);
    edit->setPlaceholderText(QString::fromStdString(textOf(d.node, "label", kPluginSearchHint)));
    for (QAction* action : edit->actions())
      if (action->objectName() == QStringLiteral("pluginSearchClear")) action->setVisible(!c.view.pluginSearchText.isEmpty());
  }
  // The visibility of the clear action comes from the view's search text and not from the
  // description passed in, so update must not hang on the description having changed.
  bool alwaysUpdate() const override { return true; }
};

// Create builds the empty row and update fills it. Update finds the parts by object name and uses
// them without a null test, so a name changed in one place must change in the other.
class ScannedRowBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("scannedIcon"));
    auto* texts = new QVBoxLayout;
    auto* title = new ElidedLabel;
    title->setObjectName(QStringLiteral("scannedTitle"));
    auto* subtitle = new ElidedLabel;
    subtitle->setObjectName(QStringLiteral("scannedPath"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("scannedInstall"));
    layout->addWidget(icon);
    layout->addLayout(texts, 1);
    layout->addWidget(button);
    QPointer<StudioViewState> view(&c.view);
    // The file is read from the button's property at click time and not captured, because update
    // can give the same row another file. A payload that does not parse does nothing.
    QObject::connect(button, &QPushButton::clicked, button, [view, button] {
      if (!view || !pluginListActions()) return;
      const auto file = parseJson(button->property("korvanePayload").toString().toStdString());
      if (file) pluginListActions()->installScannedPlugin(*view, *file);
    });
    update(row, d, c);
    return row;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    const Json& file = d.node;
    const bool installed = isTrue(find(file, "installed"));
    auto* icon = control->findChild<QLabel*>(QStringLiteral("scannedIcon"));
    icon->setPixmap(setIconPixmap(QLatin1String(installed ? kIconCheck : kIconDescription),
                                  icon->palette().color(QPalette::WindowText), QSize(18, 18)));
    const std::string name = textOf(file, "name");
    control->findChild<ElidedLabel*>(QStringLiteral("scannedTitle"))
        ->setText(QString::fromStdString(name.empty() ? kUnknownPlugin : name));
    control->findChild<ElidedLabel*>(QStringLiteral("scannedPath"))->setText(QString::fromStdString(textOf(file, "path")));
    auto* button = control->findChild<QPushButton*>(QStringLiteral("scannedInstall"));
    const ScannedInstallButton look = scannedInstallButton(file);
    button->setText(look.label);
    button->setEnabled(look.enabled);
    // The path alone goes into the payload. Name, manifest and code of the scanned row do not
    // reach the install action from here.
    const Json payload{{"path", textOf(file, "path")}};
    button->setProperty("korvanePayload", QString::fromStdString(dumpCompact(payload)));
  }
};

class SwitchBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new QCheckBox;
    QPointer<StudioViewState> view(&c.view);
    // Listens to clicked and not to toggled: setChecked in update emits toggled but not clicked,
    // so a redraw cannot start a toggle by itself. The plugin id is read from the property at
    // click time, since update may change it.
    QObject::connect(box, &QCheckBox::clicked, box, [view, box] {
      if (view) togglePluginFromList(*view, box->property("korvanePluginId").toString().toStdString());
    });
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    if (d.node.empty()) return;  // the switch of a card the search hides keeps what it showed
    auto* box = static_cast<QCheckBox*>(control);
    box->setObjectName(QString::fromStdString(textOf(d.node, "targetId")));
    box->setProperty("korvanePluginId", QString::fromStdString(textOf(d.node, "pluginId")));
    box->setToolTip(QString::fromStdString(textOf(d.node, "label")));
    box->setAccessibleName(box->toolTip());
    box->setChecked(isTrue(find(d.node, "value")));
  }
};

class CardBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* card = new PluginCard;
    QPointer<StudioViewState> view(&c.view);
    QPointer<QWidget> guard(card);
    // One row per button, with the member function its click runs. The order of the rows is the
    // order in which the buttons are added to the card.
    struct Button {
      const char* label;
      const char* icon;
      const char* objectName;
      void (PluginListActions::*run)(StudioViewState&, InstalledPluginPtr);
    };
    const Button buttons[] = {{kViewPluginLabel, kIconVisibility, "viewPlugin", &PluginListActions::showPluginManifest},
                              {kEditPluginLabel, kIconEdit, "editPlugin", &PluginListActions::editPluginSource},
                              {kDeletePluginLabel, kIconTrash, "deletePlugin", &PluginListActions::confirmDeletePlugin}};
    for (const Button& b : buttons) {
      auto* tool = new QToolButton;
      tool->setObjectName(QLatin1String(b.objectName));
      tool->setIconSize(QSize(17, 17));
      const bool deletes = std::string_view(b.objectName) == "deletePlugin";
      const QColor colour = deletes ? QColor(kDeleteColour) : card->palette().color(QPalette::WindowText);
      tool->setIcon(setIcon(QLatin1String(b.icon), colour));
      tool->setToolTip(QString::fromUtf8(b.label));
      tool->setAccessibleName(tool->toolTip());
      if (deletes) tool->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kDeleteColour)));
      // Copied out of the table because the handler outlives it: the table is a local array that
      // is gone when create returns.
      auto run = b.run;
      QObject::connect(tool, &QToolButton::clicked, tool, [view, guard, run] {
        if (!view || !guard || !pluginListActions()) return;
        // The plugin as the card shows it (its name before any later update).
        auto it = cardPlugins().find(guard.data());
        if (it != cardPlugins().end() && it->second) (pluginListActions()->*run)(*view, it->second);
      });
      card->addButton(tool);
    }
    update(card, d, c);
    return card;
  }

  // A hidden card returns early and keeps its texts, name and plugin entry from the last time it
  // was shown. A card hidden since its creation has no entry in cardPlugins yet; it gets one with
  // its first visible update.
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    const auto& model = std::any_cast<const CardModel&>(d.extra);
    const InstalledPlugin& plugin = *model.plugin;
    auto* card = static_cast<PluginCard*>(control);
    if (model.hidden) {
      card->setVisible(false);
      // The switch is handed over even while the card is hidden, so the control belongs to its
      // card from the first update on. Child 0 is the switch that describeCard pushes.
      if (!c.children.empty()) card->setSwitch(c.children[0]);
      return;
    }
    card->setObjectName(QString::fromStdString(textOf(d.node, "targetId")));
    // No entry yet means this is the first visible update, so the cleanup is connected once per
    // control. Connecting on each update would pile up handlers. The handler uses the pointer as a
    // map key and does not touch the dying object.
    if (cardPlugins().find(control) == cardPlugins().end())
      QObject::connect(control, &QObject::destroyed, [control] { cardPlugins().erase(control); });
    cardPlugins()[control] = model.plugin;
    card->setTexts(QString::fromStdString(textOf(d.node, "label")),
                   QString::fromStdString(plugin.manifest.id + " \u00b7 v" + plugin.manifest.version),
                   QStringLiteral("priority %1").arg(plugin.manifest.priority),
                   QString::fromStdString(textOf(d.node, "value")), plugin.enabled);
    if (!c.children.empty()) card->setSwitch(c.children[0]);
    card->setToggling(model.toggling);
    // Past the early return hidden is false, so this brings back a card that an earlier search had
    // hidden.
    card->setVisible(!model.hidden);
  }
};

}  // namespace

// ---- pane description ----

namespace {

constexpr const char* kUploadPluginButtonId = "uploadPluginButton";
constexpr const char* kRecorderControlsType = "workflowRecorderControls";
constexpr size_t kFirstCards = 24;
constexpr size_t kCardsPerFrame = 48;
constexpr int kFrameMs = 16;

// How far the card list has been revealed, kept per view between passes. The count belongs to the
// query stored beside it; describe starts again at kFirstCards when the query differs. While
// pending is set, a timer is on its way.
struct CardReveal {
  std::string query;
  size_t count = kFirstCards;
  bool pending = false;
};

// Spreads the creation of many visible cards over several passes. The timer raises the count and
// schedules a rebuild, and describe calls here again while matches remain. With 200 matches the
// count goes 24, 72, 120, 168, 216 and then stops. The pending flag lets several rebuilds within
// one interval share one timer; it is cleared before the rebuild so that the next step can be
// scheduled.
void revealMoreCards(StudioViewState& view) {
  auto& reveal = view.extension<CardReveal>();
  if (reveal.pending) return;
  reveal.pending = true;
  QPointer<StudioViewState> guard(&view);
  QTimer::singleShot(kFrameMs, &view, [guard] {
    if (!guard) return;
    auto& later = guard->extension<CardReveal>();
    later.pending = false;
    later.count += kCardsPerFrame;
    guard->scheduleRebuild();
  });
}

// One card with its switch. A card the search filters out is described plainly under the same keys,
// so its controls stay (hidden) and no target is registered for it.
NodeDescriptionPtr describeCard(RenderPass& pass, StudioViewState& view, const InstalledPluginPtr& plugin, bool hidden) {
  const std::string& id = plugin->manifest.id;
  // A card that matches but is not yet revealed takes this path too. The fixed stamp is the same
  // on each pass while the card stays hidden.
  if (hidden) {
    // Only the keys and the mark: the controls keep what they showed and are hidden.
    auto card = plainControl("pluginList.card", "installedPlugin." + id);
    card->children.push_back(plainControl("pluginList.switch", "installedPluginToggle." + id));
    card->stamp = "hidden";
    card->extra = CardModel{plugin, false, true};
    return card;
  }
  const bool toggling = view.togglingPluginIds.count(id) > 0;
  Json row{{"type", "installedPluginRow"}, {"id", "installedPlugin." + id}, {"targetId", "installedPlugin." + id},
           {"label", plugin->manifest.name}, {"value", plugin->enabled ? "Enabled" : "Disabled"}};
  NodeDescriptionPtr card = pass.wrapCoreNode(row, "pluginList.card");
  if (card->builder != "pluginList.card") return card;  // a hidden target draws nothing
  // The label names what a click would do, so it is the opposite of the state: an enabled plugin
  // called Demo gets "Disable Demo" with value true.
  Json toggle{{"type", "switch"}, {"id", "installedPluginToggle." + id}, {"targetId", "installedPluginToggle." + id},
              {"label", std::string(plugin->enabled ? "Disable" : "Enable") + " " + plugin->manifest.name},
              {"value", plugin->enabled}, {"pluginId", id}};
  card->children.push_back(pass.wrapCoreNode(toggle, "pluginList.switch"));
  // Gathers what the card's look depends on. The address of the plugin object stands in for the
  // fields not listed, such as the name: a replaced object changes the stamp even when id, version
  // and priority are equal. An enabled plugin that is not toggling has "10" before the address.
  card->stamp = id + "\n" + plugin->manifest.version + "\n" + std::to_string(plugin->manifest.priority) + "\n" +
                (plugin->enabled ? "1" : "0") + (toggling ? "1" : "0") +
                std::to_string(reinterpret_cast<std::uintptr_t>(plugin.get()));
  card->extra = CardModel{plugin, toggling, false};
  return card;
}

}  // namespace

void PaneBuilder::describe(RenderPass& pass, NodeDescription& d) const {
  StudioViewState& view = pass.view();
  PluginHost* host = view.host();
  // Without a host the pane is still described, with an empty list and the message that no plugins
  // are installed.
  const std::vector<InstalledPluginPtr> plugins = host ? host->sortedPlugins() : std::vector<InstalledPluginPtr>{};
  const std::string query = trimmedText(view.pluginSearchText);
  const std::string selected = selectedPluginOf(view);
  const auto shown = shownPlugins(plugins, query, selected);

  // The automatic rescan of a remembered directory, once the frame is drawn.
  const Json* scan = view.store() ? find(view.store()->pluginData, "pluginDirectoryScan") : nullptr;
  if (scan && scan->is_object()) {
    const std::string directory = textFormOf(*scan, "directory");
    // An entry without a directory, or one already marked "queued", starts no scan. The zero timer
    // runs once control is back in the event loop, so the action does not run in the middle of
    // this pass.
    if (!directory.empty() && textFormOf(*scan, "autoScannedAt") != "queued") {
      QPointer<StudioViewState> guard(&view);
      // Copied because scan points into the store's data, which may have changed by the time the
      // timer runs.
      const Json entry = *scan;
      QTimer::singleShot(0, &view, [guard, entry, directory] {
        if (guard && pluginListActions()) pluginListActions()->autoScanPluginDirectory(*guard, entry, directory);
      });
    }
  }

  NodeDescriptionPtr pane = section(pass, "pluginsAccordion", QString::fromUtf8(kPluginsSectionTitle));
  if (accordionOpen(view, *pane)) {
    // The node's own children first (upload button and the like), at the pane's width.
    // The recorder toolbar (a node type the command layer draws) sits right below the upload button.
    for (auto& child : pass.buildChildControls(d, LayoutKind::column)) {
      // Has to be read before the next line moves the child away; after the move the pointer is
      // empty.
      const bool upload = textFormOf(child->node, "id") == kUploadPluginButtonId;
      pane->children.push_back(std::move(child));
      if (upload)
        pane->children.push_back(pass.renderNode(
            Json{{"type", kRecorderControlsType}, {"id", kRecorderControlsType}}, false));
    }
    Json searchNode{{"type", "input"}, {"id", "pluginSearchInput"}, {"targetId", "pluginSearchInput"},
                    {"label", kPluginSearchHint}, {"value", view.pluginSearchText.toStdString()}};
    pane->children.push_back(pass.wrapCoreNode(searchNode, "pluginList.search"));

    const Json scanEntry = scan ? *scan : Json();
    const ScannedSection scanned = scannedSection(scanEntry, query);
    NodeDescriptionPtr scannedBox = section(pass, "scannedPluginsAccordion", scanned.title);
    if (accordionOpen(view, *scannedBox)) {
      // Message and rows exclude each other: any message replaces the whole list.
      if (!scanned.message.isEmpty()) {
        scannedBox->children.push_back(plainControl(
            "pluginList.text", "scannedMessage", Json{{"text", scanned.message.toStdString()}, {"objectName", "scannedMessage"}}));
      } else {
        auto list = plainControl("pluginList.scrollList", "scannedPluginsList");
        // The index goes into the key beside the path, so two entries with the same path still get
        // different keys. The first row for a.js has the key "scannedPlugin.0:a.js".
        size_t index = 0;
        for (const Json& file : scanned.rows)
          list->children.push_back(
              plainControl("pluginList.scannedRow", "scannedPlugin." + std::to_string(index++) + ":" + textOf(file, "path"), file));
        scannedBox->children.push_back(std::move(list));
      }
    }
    pane->children.push_back(std::move(scannedBox));

    // The title counts the matches, not the cards revealed so far, so the number does not climb
    // while cards are still appearing.
    NodeDescriptionPtr installedBox =
        section(pass, "installedPluginsAccordion", installedSectionTitle(shown.size(), plugins.size(), query));
    if (accordionOpen(view, *installedBox)) {
      installedBox->children.push_back(plainControl("pluginList.createButton", "createPluginButton"));
      // The AI assistant's builder section, drawn by the builder that layer registers.
      if (nodeBuilder(kPluginBuilderSectionKind))
        installedBox->children.push_back(plainControl(kPluginBuilderSectionKind, "pluginBuilderSection"));
      if (plugins.empty() || shown.empty())
        installedBox->children.push_back(plainControl(
            "pluginList.text", "installedMessage",
            Json{{"text", plugins.empty() ? kNoPluginsInstalled : kNoInstalledPluginsMatch}, {"objectName", "installedMessage"}}));
      auto cards = plainControl("pluginList.cards", "installedPluginCards");
      // The first cards of a new search show at once, the rest in the frames that follow.
      auto& reveal = view.extension<CardReveal>();
      if (reveal.query != query) {
        reveal.query = query;
        reveal.count = kFirstCards;
      }
      // Position of each match in the sorted result, found by object address; this works because
      // both lists hold pointers from the same plugins vector. The loop below describes a card for
      // every installed plugin and hides those without a match or past the reveal count. With 200
      // plugins and 30 matches the first pass shows 24 cards and hides 176, the next shows 30 and
      // hides 170.
      std::map<const InstalledPlugin*, size_t> place;
      for (size_t i = 0; i < shown.size(); ++i) place[shown[i].get()] = i;
      for (const auto& plugin : pluginListOrder(plugins, selected)) {
        auto at = place.find(plugin.get());
        const bool revealed = at != place.end() && at->second < reveal.count;
        cards->children.push_back(describeCard(pass, view, plugin, !revealed));
      }
      if (shown.size() > reveal.count) revealMoreCards(view);
      installedBox->children.push_back(std::move(cards));
    }
    pane->children.push_back(std::move(installedBox));
  }
  // The accordion becomes the pane's sole child. The node's own children were placed inside it
  // above, and are not built at all while it is closed.
  d.children.clear();
  d.children.push_back(std::move(pane));
}

// ---- the pure parts ----

std::shared_ptr<PluginListActions> setPluginListActions(std::shared_ptr<PluginListActions> actions) {
  // After the swap the parameter holds the former actions, so the caller gets them back and can
  // install them again later.
  std::swap(installedActions(), actions);
  return actions;
}

// A borrowed pointer, null when no actions are installed. It should be fetched for each use and
// not stored, since setPluginListActions can replace the object behind it.
PluginListActions* pluginListActions() { return installedActions().get(); }

// The state is added as words, so searching for "disabled" finds plugins that are switched off.
// Version and priority are neighbours in the joined text: "1.2.0 10" finds version 1.2.0 with
// priority 10. The plugin's code is searched too.
bool matchesPluginSearch(const InstalledPlugin& plugin, const std::string& query) {
  const auto& m = plugin.manifest;
  std::string permissions;
  for (const auto& p : m.permissions) permissions += (permissions.empty() ? "" : " ") + p;
  return haystackMatches(join({m.id, m.name, m.version, std::to_string(m.priority), permissions,
                               plugin.enabled ? "enabled active on" : "disabled inactive off", plugin.mainJs}),
                         query);
}

bool matchesScannedPluginSearch(const Json& file, const std::string& query) {
  // A blank query accepts an entry before its type is looked at, so even an entry that is not an
  // object counts as a match then. With a real query such an entry fails.
  if (QString::fromStdString(query).trimmed().isEmpty()) return true;
  if (!file.is_object()) return false;
  std::vector<std::string> parts;
  for (const char* key : {"name", "path", "id", "manifest", "mainJs"})
    if (const Json* v = find(file, key); v && !v->is_null()) parts.push_back(textForm(*v));
  return haystackMatches(join(parts), query);
}

// Enabled plugins come first, then the selected one within its group, then higher priority, then
// the name without regard to case. A selected but disabled plugin therefore leads the disabled
// group, below all enabled ones. The id comes last because std::sort does not keep the order of
// equal elements, and cards could otherwise change places between passes.
std::vector<InstalledPluginPtr> pluginListOrder(std::vector<InstalledPluginPtr> plugins, const std::string& selected) {
  std::sort(plugins.begin(), plugins.end(), [&](const InstalledPluginPtr& a, const InstalledPluginPtr& b) {
    if (a->enabled != b->enabled) return a->enabled;
    // With no selection a plugin whose id is empty must not pass as selected, hence the test for
    // an empty string first.
    const bool aSelected = !selected.empty() && a->manifest.id == selected;
    const bool bSelected = !selected.empty() && b->manifest.id == selected;
    if (aSelected != bSelected) return aSelected;
    if (a->manifest.priority != b->manifest.priority) return a->manifest.priority > b->manifest.priority;
    const QString an = lowered(a->manifest.name), bn = lowered(b->manifest.name);
    if (an != bn) return an < bn;
    return a->manifest.id < b->manifest.id;
  });
  return plugins;
}

std::vector<InstalledPluginPtr> shownPlugins(const std::vector<InstalledPluginPtr>& plugins, const std::string& query,
                                             const std::string& selected) {
  std::vector<InstalledPluginPtr> matching;
  for (const auto& plugin : plugins)
    if (plugin && matchesPluginSearch(*plugin, query)) matching.push_back(plugin);
  return pluginListOrder(std::move(matching), selected);
}

// The counts appear during a search alone: 3 matches among 12 plugins add " (3/12)" to the title.
QString installedSectionTitle(size_t shown, size_t total, const std::string& query) {
  if (QString::fromStdString(query).trimmed().isEmpty()) return QString::fromUtf8(kInstalledPluginsTitle);
  return QStringLiteral("%1 (%2/%3)").arg(QString::fromUtf8(kInstalledPluginsTitle)).arg(shown).arg(total);
}

// Tells apart no scan yet, a scan without files, and a scan whose files the query may filter. The
// first two return early with a message and no rows.
ScannedSection scannedSection(const Json& scanEntry, const std::string& query) {
  ScannedSection out;
  const QString title = QString::fromUtf8(kScannedPluginsTitle);
  if (!scanEntry.is_object()) {
    out.title = title;
    out.message = QString::fromUtf8(kNoScannedFilesYet);
    return out;
  }
  const Json* files = find(scanEntry, "files");
  // A missing "files" or one that is not an array is treated like an empty list.
  const Json list = files && files->is_array() ? *files : Json::array();
  if (list.empty()) {
    const std::string directory = textFormOf(scanEntry, "directory");
    out.title = title + QStringLiteral(" (0)");
    out.message = QString::fromUtf8(kNoJsFilesIn) + QString::fromStdString(directory.empty() ? kSelectedDirectory : directory);
    return out;
  }
  for (const Json& file : list)
    if (matchesScannedPluginSearch(file, query) && file.is_object()) out.rows.push_back(file);
  size_t matching = 0;
  for (const Json& file : list)
    if (matchesScannedPluginSearch(file, query)) ++matching;
  const bool searching = !QString::fromStdString(query).trimmed().isEmpty();
  // Five files of which two match give "(2/5)" during a search; without a query the title shows
  // just "(5)".
  out.title = searching ? QStringLiteral("%1 (%2/%3)").arg(title).arg(matching).arg(list.size())
                        : QStringLiteral("%1 (%2)").arg(title).arg(list.size());
  if (matching == 0) out.message = QString::fromUtf8(kNoScannedPluginsMatch);
  return out;
}

ScannedInstallButton scannedInstallButton(const Json& file) {
  const bool installed = isTrue(find(file, "installed"));
  const bool readable = isTrue(find(file, "readable"));
  // A row's own `mainJs` counts for nothing: the install reads the file.
  ScannedInstallButton out;
  out.label = installed ? QStringLiteral("Installed") : (readable ? QStringLiteral("Install") : QStringLiteral("Unreadable"));
  // Stricter than the label: a readable file that is not installed but has an empty path says
  // "Install" and yet stays disabled. Installed wins over readable in both.
  out.enabled = !installed && !textOf(file, "path").empty() && readable;
  return out;
}

// A selection made in this view wins; otherwise the last loaded plugin id from the store is used.
// The result is empty when neither exists, and the sort then favours no plugin.
std::string selectedPluginOf(StudioViewState& view) {
  if (!view.selectedPluginId.empty()) return view.selectedPluginId;
  if (!view.store()) return {};
  const Json* last = find(view.store()->pluginData, "lastLoadedPluginId");
  return last && !last->is_null() ? textForm(*last) : std::string();
}

// The id reported by the install wins over the first of the new ids. A blank one is ignored, but
// one with other characters is kept exactly as given, spaces included. If both are missing the
// view's selection is cleared, and selectedPluginOf falls back to the store.
void selectPluginAfterInstall(StudioViewState& view, const Json& result, const std::vector<std::string>& newPluginIds) {
  std::string chosen;
  if (const Json* id = result.is_object() ? find(result, "pluginId") : nullptr; id && !id->is_null()) {
    const std::string text = textForm(*id);
    if (!trimmedText(QString::fromStdString(text)).empty()) chosen = text;
  }
  if (chosen.empty() && !newPluginIds.empty()) chosen = newPluginIds.front();
  view.selectedPluginId = chosen;
  // The installed section lies inside the plugins section, so both must be expanded for the new
  // card to be visible.
  setAccordionExpanded(view, "pluginsAccordion", true);
  setAccordionExpanded(view, "installedPluginsAccordion", true);
  // Field and stored text are both cleared before the rebuild; a leftover query could filter out
  // the plugin just installed.
  searchControllerOf(view, &StudioViewState::pluginSearchController)->clear();
  view.pluginSearchText.clear();
  view.scheduleRebuild();
}

void toggleAiBuilder(StudioViewState& view) {
  view.aiBuilderOpen = !view.aiBuilderOpen;
  view.scheduleRebuild();
}

namespace {

// Parameters are taken by value because the coroutine outlives the call that starts it. View and
// host may disappear while it is suspended, so the view is tested again after the await. The
// failure is held back until the busy mark is removed, since otherwise the card would keep its
// progress indicator, and is then passed on to whoever runs the task.
QCoro::Task<> toggleFromList(QPointer<StudioViewState> view, QPointer<PluginHost> host, std::string pluginId) {
  std::exception_ptr failure;
  try {
    if (host) co_await pluginInstallsFor(*host).togglePluginEnabled(pluginId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (view) {
    view->togglingPluginIds.erase(pluginId);
    view->scheduleRebuild();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void togglePluginFromList(StudioViewState& view, const std::string& pluginId) {
  // The mark is set before the task starts, because the task removes it at its end, and the
  // rebuild lets describeCard show the progress indicator in the meantime.
  view.togglingPluginIds.insert(pluginId);
  view.scheduleRebuild();
  startDetached(toggleFromList(QPointer<StudioViewState>(&view), QPointer<PluginHost>(view.host()), pluginId),
                QStringLiteral("plugin toggle"));
}

// The names must match those used in describe and describeCard letter for letter. "pluginList" is
// the pane itself; the others are for the parts it describes.
void registerPluginListBuilders() {
  registerNodeBuilder("pluginList", std::make_shared<PaneBuilder>());
  registerNodeBuilder("pluginList.scrollList", std::make_shared<ScrollListBuilder>());
  registerNodeBuilder("pluginList.text", std::make_shared<TextBuilder>());
  registerNodeBuilder("pluginList.createButton", std::make_shared<CreateButtonBuilder>());
  registerNodeBuilder("pluginList.search", std::make_shared<SearchBuilder>());
  registerNodeBuilder("pluginList.scannedRow", std::make_shared<ScannedRowBuilder>());
  registerNodeBuilder("pluginList.switch", std::make_shared<SwitchBuilder>());
  registerNodeBuilder("pluginList.card", std::make_shared<CardBuilder>());
  registerNodeBuilder("pluginList.cards", std::make_shared<CardsBuilder>());
}

}  // namespace korvane
