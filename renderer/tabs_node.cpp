/*
 * Turns a `tabs` node into a strip of captions over a stack of pages. In describe, each tab
 * becomes a caption in a TabsLook and a page description among the node's children. The rendered
 * page controls come back through the build context, and update hands captions and pages to
 * TabsControl::apply in the same order. A node without tabs is switched to a builder that shows a
 * fixed text. The tab bar holds the selected index, and apply carries it over when it wraps the
 * pages in new scroll areas.
 */
#include "renderer/tabs_node.h"

#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace korvane {
namespace {

constexpr char kPageKind[] = "tabs.page";
constexpr char kEmptyKind[] = "tabs.empty";

struct TabsLook {
  std::vector<QString> captions;
  double pageHeight = kDefaultTabsPageHeight;
  double radius = 0;
  QColor surface;
};

// A tab's caption: its `label`, else `title`, else "Tab".
QString captionOf(const Json& tab) {
  // Only a missing or null value falls through: {"label": null, "title": "Auth"} uses the title,
  // while an empty label still wins over it.
  for (const char* key : {"label", "title"})
    if (const Json* v = find(tab, key); v && !v->is_null()) return QString::fromStdString(textForm(*v));
  return QString::fromLatin1(kDefaultTabCaption);
}

// The page of one tab: its `children` list (map entries only), else its `content` map, else nothing.
NodeDescriptionPtr describePage(RenderPass& pass, const Json& tab, size_t index, bool fromRoot) {
  auto page = std::make_unique<NodeDescription>();
  page->builder = kPageKind;
  page->key = "tabs.page." + std::to_string(index);
  page->inspectable = false;
  page->node = Json::object();
  const Json* children = find(tab, "children");
  const Json* content = find(tab, "content");
  // A `children` list wins even when it is empty; `content` is read only when `children` is
  // missing or not a list.
  if (children && children->is_array()) {
    for (const Json& child : *children)
      if (child.is_object()) page->children.push_back(pass.renderNode(child, fromRoot));
  } else if (content && content->is_object()) {
    page->children.push_back(pass.renderNode(*content, fromRoot));
  }
  return page;
}

class TabsBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    // `children` is read only when `tabs` is absent; a value that is not a list counts as empty.
    const Json* tabs = find(d.node, "tabs");
    const bool own = tabs && !tabs->is_null();
    const Json& list = own ? *tabs : d.childList();
    const bool fromRoot = own ? false : d.childrenFromRoot;
    if (!list.is_array() || list.empty()) {
      // Changing the kind hands the node to EmptyTabsBuilder, which needs no TabsLook; `extra`
      // stays unset on this path.
      d.builder = kEmptyKind;
      return;
    }
    TabsLook look;
    const Json empty = Json::object();
    for (size_t i = 0; i < list.size(); ++i) {
      // An entry that is not a map still takes a slot, so caption i and page i stay paired: [5,
      // {"label": "A"}] gives the captions "Tab" and "A", the first over an empty page.
      const Json& tab = list[i].is_object() ? list[i] : empty;
      look.captions.push_back(captionOf(tab));
      d.children.push_back(describePage(pass, tab, i, fromRoot && list[i].is_object()));
    }
    look.pageHeight = std::max(0.0, numberOf(d.node, "height").value_or(kDefaultTabsPageHeight));
    look.radius = radiusValueFor(d.node, pass.viewRoot(), "cardRadius");
    look.surface = pass.theme().surface;
    std::string stamp = std::to_string(look.radius) + "/" + look.surface.name(QColor::HexArgb).toStdString();
    for (const QString& caption : look.captions) stamp += "/" + caption.toStdString();
    d.stamp = std::move(stamp);
    d.extra = std::move(look);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* control = new TabsControl;
    update(control, d, c);
    return control;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    const auto& look = std::any_cast<const TabsLook&>(d.extra);
    auto* tabs = static_cast<TabsControl*>(control);
    BoxDecoration card;
    card.background = look.surface;
    card.radius = look.radius;
    tabs->setDecoration(card);
    tabs->apply(look.captions, c.children, look.pageHeight);
  }
};

class PageBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* page = new QWidget;
    auto* layout = new ColumnStackLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    update(page, d, c);
    return page;
  }
  void update(QWidget* control, const NodeDescription&, BuildContext& c) const override {
    // The cast is unchecked and relies on the page keeping the ColumnStackLayout that create
    // installed.
    static_cast<NodeLayout*>(control->layout())->setControls(c.children);
  }
};

class EmptyTabsBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext&) const override {
    auto* label = new QLabel(QString::fromLatin1(kTabsWithoutChildrenText));
    label->setWordWrap(true);
    return label;
  }
  void update(QWidget*, const NodeDescription&, BuildContext&) const override {}
};

}  // namespace

TabsControl::TabsControl() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tabBar_ = new QTabBar;
  tabBar_->setUsesScrollButtons(true);
  tabBar_->setExpanding(false);
  tabBar_->setElideMode(Qt::ElideRight);
  tabBar_->setDrawBase(false);
  tabBar_->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; }").arg(kTabCaptionWidth));
  pages_ = new QStackedWidget;
  layout->addWidget(tabBar_);
  layout->addWidget(pages_);
  QObject::connect(tabBar_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

void TabsControl::apply(const std::vector<QString>& captions, const std::vector<QWidget*>& pages, double pageHeight) {
  pages_->setFixedHeight(roundPx(pageHeight));
  // Compares the control pointers and their order, not their content, so a page updated in place
  // keeps its scroll area and scroll position.
  if (pages != pageControls_) {
    const int selected = tabBar_->currentIndex();
    // Rewrap the page controls; the reconciler owns them, so they leave their old scroll areas first.
    while (pages_->count() > 0) {
      auto* area = static_cast<QScrollArea*>(pages_->widget(0));
      pages_->removeWidget(area);
      // Without takeWidget, deleting the area would delete the page with it.
      if (QWidget* old = area->takeWidget()) old->setParent(nullptr);
      delete area;
    }
    for (QWidget* page : pages) {
      auto* area = new QScrollArea;
      area->setWidgetResizable(true);
      area->setFrameShape(QFrame::NoFrame);
      area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      area->setWidget(page);
      // Reparenting hides a widget, and calling show() before setWidget would open the page as a
      // window of its own.
      page->show();
      pages_->addWidget(area);
    }
    pageControls_ = pages;
    // Adding and removing tabs can emit currentChanged, which would move the stack and announce a
    // selection nobody made; with the signal blocked, both indexes are set by hand below.
    const QSignalBlocker block(tabBar_);
    while (tabBar_->count() > static_cast<int>(captions.size())) tabBar_->removeTab(tabBar_->count() - 1);
    while (tabBar_->count() < static_cast<int>(captions.size())) tabBar_->addTab(QString());
    // The selection is kept by position: with 2 tabs left of 3, index 1 stays and index 2 falls
    // back to 0.
    const int index = selected >= 0 && selected < tabBar_->count() ? selected : 0;
    tabBar_->setCurrentIndex(index);
    pages_->setCurrentIndex(index);
  }
  // Runs even when the pages are unchanged, so a new caption shows without a rewrap; the tooltip
  // gives the full text that the fixed tab width may elide.
  for (size_t i = 0; i < captions.size() && static_cast<int>(i) < tabBar_->count(); ++i) {
    tabBar_->setTabText(static_cast<int>(i), captions[i]);
    tabBar_->setTabToolTip(static_cast<int>(i), captions[i]);
  }
}

QWidget* TabsControl::page(int index) const {
  // An index out of range gives a null widget, which qobject_cast passes on as null.
  auto* area = qobject_cast<QScrollArea*>(pages_->widget(index));
  return area ? area->widget() : nullptr;
}

void registerTabsNodeBuilder() {
  registerNodeBuilder("tabs", std::make_shared<TabsBuilder>());
  registerNodeBuilder(kPageKind, std::make_shared<PageBuilder>());
  registerNodeBuilder(kEmptyKind, std::make_shared<EmptyTabsBuilder>());
}

}  // namespace korvane
