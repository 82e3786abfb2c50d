#pragma once
// The `tabButton` node: one tab of a tab strip, a caption with an optional close button, or the compact
// plus button that opens a new request tab. Presses go to the view's node events (the request tabs'
// press handlers); while the store is sending a request neither the tab nor its close button reacts.

#include "core/json.h"
#include "renderer/node_box.h"

#include <QPointer>
#include <QString>

class QToolButton;

namespace korvane {

class ElidedLabel;
class StudioViewState;

inline constexpr const char* kUntitledTabCaption = "Untitled request";
inline constexpr const char* kNewTabButtonKey = "newRequestTabButton";
inline constexpr const char* kNewTabCommandName = "requestTabsFixed.newTab";

// What a tab button node draws.
struct TabButtonLook {
  QString caption;
  bool compactNewTab = false;  // the 30-wide plus button
  bool active = false;
  bool hasClose = false;  // `closeCommand` is not empty (untrimmed)
  int width = 128;
  int captionWidth = 108;
  bool operator==(const TabButtonLook&) const = default;
};
TabButtonLook tabButtonLook(const Json& node);

class TabButtonControl : public QWidget {
  Q_OBJECT
 public:
  explicit TabButtonControl(StudioViewState& view);
  void apply(const Json& node, const TabButtonLook& look, bool enabled, const QColor& primary, const QColor& surface,
             const QColor& divider);
  const TabButtonLook& look() const { return look_; }
  NodeBox* frame() const { return frame_; }
  QWidget* captionArea() const { return captionArea_; }
  QToolButton* closeButton() const { return close_; }
  QToolButton* newTabButton() const { return plus_; }
  QString captionText() const;

 private:
  void pressed();
  void closePressed();

  QPointer<StudioViewState> view_;
  Json node_;
  TabButtonLook look_;
  bool enabled_ = true;
  NodeBox* frame_;
  QWidget* captionArea_;
  ElidedLabel* caption_;
  QToolButton* close_;
  QToolButton* plus_;
};

void registerTabButtonBuilder();

}  // namespace korvane
