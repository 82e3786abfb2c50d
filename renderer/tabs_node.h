#pragma once
// The `tabs` node: a card holding a scrollable strip of tab captions over a page area of the node's
// height, one page of rendered child nodes per tab. The selected tab lives in the control only.

#include "renderer/node_box.h"

#include <QString>

#include <vector>

class QStackedWidget;
class QTabBar;

namespace korvane {

inline constexpr char kTabsWithoutChildrenText[] = "Tabs has no children";
inline constexpr char kDefaultTabCaption[] = "Tab";
inline constexpr double kDefaultTabsPageHeight = 360;
inline constexpr int kTabCaptionWidth = 128;

class TabsControl : public NodeBox {
  Q_OBJECT
 public:
  TabsControl();
  // Shows the captions over the pages (one rendered page control per caption); the selected tab
  // stays while it exists.
  void apply(const std::vector<QString>& captions, const std::vector<QWidget*>& pages, double pageHeight);

  QTabBar* tabBar() const { return tabBar_; }
  QStackedWidget* pageArea() const { return pages_; }
  // The page control of a tab (inside its scroll area), or nullptr.
  QWidget* page(int index) const;

 private:
  QTabBar* tabBar_;
  QStackedWidget* pages_;
  std::vector<QWidget*> pageControls_;
};

// Registers the `tabs` builder with its page and empty-text kinds.
void registerTabsNodeBuilder();

}  // namespace korvane
