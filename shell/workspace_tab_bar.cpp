/*
 * Shows the open workspaces as a row of tabs after three fixed buttons, and makes tab buttons only
 * where they are likely to be seen. A rebuild reads labels and the active id from the store into
 * tabs_; redrawTabs then discards the old buttons and builds those at the start, around the active
 * tab and in the range last asked for. The strip reports the range in view while painting, and
 * that range is built one event-loop turn later. tabs_ and buttons_ share one index, so they must
 * be resized together before anything is built. Presses start detached store coroutines and leave
 * the row as it is until the next redraw.
 */
#include "shell/workspace_tab_bar.h"

#include "core/tasks.h"
#include "renderer/icon_set.h"
#include "renderer/target_frame.h"
#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace korvane {
namespace {

constexpr int kBarHeight = 44;
constexpr int kFixedButtonSize = 40;
constexpr int kTabWidth = 148;
constexpr int kTabHeight = 36;
constexpr int kCloseSize = 22;
constexpr int kTabGap = 4;
// Distance between the left edges of neighbouring tabs, 148 + 4 = 152; it turns an index into an x
// position and back.
constexpr int kTabPitch = kTabWidth + kTabGap;
constexpr double kMinTextContrast = 4.5;
// Tabs get buttons only near what the title bar shows: at first the tabs that fit a screen's width
// from the first tab and around the active one, then the tabs in view and as many again on either
// side.
constexpr int kMinTabMargin = 4;

// Both arguments are taken by value so that they live in the coroutine frame during the wait. A
// file dialog can outlast the bar: the QPointer is then null and the notice is dropped. An action
// that returns no text emits nothing.
QCoro::Task<> showNoticeOf(QPointer<WorkspaceTabBar> bar, QCoro::Task<std::optional<std::string>> action) {
  const std::optional<std::string> notice = co_await std::move(action);
  if (bar && notice) emit bar->noticeRequested(QString::fromStdString(*notice));
}

// Linear blend per channel: 0 gives a and 1 gives b, so a red of 0.2 mixed 0.25 toward 1.0 becomes
// 0.4. Alpha is not carried over; the result is opaque.
QColor mixed(const QColor& a, const QColor& b, double towardB) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * towardB, a.greenF() + (b.greenF() - a.greenF()) * towardB,
                          a.blueF() + (b.blueF() - a.blueF()) * towardB);
}

// The preferred colour when it reads well enough on the background, else black or white, whichever
// reads better.
QColor readableOn(const QColor& background, const QColor& preferred) {
  if (contrastRatio(preferred, background) >= kMinTextContrast) return preferred;
  // Black or white is enough on any opaque background: in the worst case, a luminance near 0.18,
  // both still reach about 4.58.
  return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                       : QColor(Qt::white);
}

// The sheet is set on the tab button and also styles the label and close button inside it. The
// close button's hover fill is the background moved 12% toward the text colour, so it shows on
// dark and light tabs alike.
QString tabStyleSheet(const WorkspaceTabColours& c) {
  return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 6px; padding: 0; }"
                        " QPushButton:hover { border-color: %3; }"
                        " QLabel { color: %3; background: transparent; }"
                        " QToolButton { background: transparent; border: none; border-radius: 4px; padding: 0; }"
                        " QToolButton:hover { background: %4; }")
      .arg(c.background.name(), c.border.name(), c.text.name(), mixed(c.background, c.text, 0.12).name());
}

// The extra one covers a tab cut off at the edge: 1920 / 152 gives 12, so 13 tabs. The same 1920
// is used when there is no primary screen.
int tabsAcrossScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return (screen ? screen->availableGeometry().width() : 1920) / kTabPitch + 1;
}

}  // namespace

// The row of workspace tabs: as wide as all the tabs side by side, with buttons only for the tabs
// that have been near the visible part of the title bar; painting asks for the tabs in view.
class WorkspaceTabStrip : public QWidget {
 public:
  explicit WorkspaceTabStrip(QWidget* parent) : QWidget(parent) {}

  // Asked for the tabs first .. last-1 when they come into view.
  std::function<void(int first, int last)> wantTabs;

  // updateGeometry makes the bar's layout read sizeHint again; an unchanged count skips that work.
  void setCount(int count) {
    if (count == count_) return;
    count_ = count;
    updateGeometry();
  }
  // Tab 3 starts at x = 456; in a strip 44 high its top is at 4.
  QRect tabRect(int index) const { return {index * kTabPitch, (height() - kTabHeight) / 2, kTabWidth, kTabHeight}; }
  // No gap follows the last tab, so three tabs need 3 * 152 - 4 = 452. The zero case avoids a
  // width of -4.
  QSize sizeHint() const override { return {count_ > 0 ? count_ * kTabPitch - kTabGap : 0, kTabHeight}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Tab buttons are in no layout, so they are placed by hand here. Their vertical position depends
  // on the strip's height, which is why a resize has to move them.
  void resizeEvent(QResizeEvent*) override {
    for (QObject* child : children())
      if (auto* button = qobject_cast<QWidget*>(child)) {
        const QVariant index = button->property(kTabIndexProperty);
        if (index.isValid()) button->setGeometry(tabRect(index.toInt()));
      }
  }
  // Draws nothing itself; a paint is the sign that part of the strip has come into view.
  // visibleRegion leaves out what parent widgets clip away, so the range follows what is really
  // shown.
  void paintEvent(QPaintEvent*) override {
    if (!wantTabs || count_ == 0) return;
    const QRect seen = visibleRegion().boundingRect();
    if (seen.isEmpty()) return;
    // count_ is above zero here, which keeps the upper bound of the clamp from falling below the
    // lower one.
    const int first = std::clamp(seen.left() / kTabPitch, 0, count_ - 1);
    const int last = std::clamp(seen.right() / kTabPitch, 0, count_ - 1);
    // With x from 1520 to 2279 in view, first is 10 and last is 14. Five tabs are seen, the margin
    // is 5, and the request is for 5 up to but not including 20.
    const int margin = std::max(kMinTabMargin, last - first + 1);
    wantTabs(std::max(0, first - margin), std::min(count_, last + 1 + margin));
  }

 public:
  static constexpr const char* kTabIndexProperty = "workspaceTabIndex";

 private:
  int count_ = 0;
};

// The lighter luminance is always on top, so the order of the arguments does not matter. Equal
// colours give 1, black and white 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The surface's luminance decides whether the theme counts as dark. The active background is the
// primary colour moved 55% to black on a dark theme or 78% to white on a light one, and its text
// goes 70% the opposite way. Both text colours pass through readableOn, which may replace them
// with black or white.
WorkspaceTabColours workspaceTabColours(const ThemeSetup& theme, bool active) {
  const bool dark = relativeLuminance(theme.surface) < 0.5;
  WorkspaceTabColours c;
  if (active) {
    c.background = mixed(theme.primary, dark ? QColor(Qt::black) : QColor(Qt::white), dark ? 0.55 : 0.78);
    c.text = readableOn(c.background, mixed(theme.primary, dark ? QColor(Qt::white) : QColor(Qt::black), 0.7));
    c.border = theme.primary;
  } else {
    c.background = theme.surface;
    c.text = readableOn(c.background, theme.text);
    c.border = mixed(theme.surface, theme.text, 0.3);
  }
  return c;
}

WorkspaceTabBar::WorkspaceTabBar(WorkspaceStore* store, std::shared_ptr<WorkspacePlugins> plugins,
                                 std::shared_ptr<WorkspaceFileDialogs> dialogs, QWidget* parent)
    : QWidget(parent), store_(store), plugins_(std::move(plugins)), dialogs_(std::move(dialogs)) {
  setObjectName(QStringLiteral("workspaceTabBar"));
  setFixedHeight(kBarHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  QToolButton* add = fixedButton(kNewWorkspaceTarget, kNewWorkspaceTooltip, kIconAddBox);
  connect(add, &QToolButton::clicked, this, [this] {
    startDetached(newWorkspace(store_, plugins_), QStringLiteral("newWorkspace"));
  });
  QToolButton* save = fixedButton(kSaveWorkspaceFileTarget, kSaveWorkspaceTooltip, kIconSave);
  connect(save, &QToolButton::clicked, this, [this] {
    // Checked at the press and not at construction, since setFileDialogs can supply or remove the
    // dialogs later.
    if (!dialogs_) return;
    startDetached(showNoticeOf(this, saveWorkspaceStateFile(store_, dialogs_)), QStringLiteral("saveWorkspaceStateFile"));
  });
  QToolButton* load = fixedButton(kLoadWorkspaceFileTarget, kLoadWorkspaceTooltip, kIconFolder);
  connect(load, &QToolButton::clicked, this, [this] {
    if (!dialogs_) return;
    startDetached(showNoticeOf(this, loadWorkspaceStateFile(store_, dialogs_)), QStringLiteral("loadWorkspaceStateFile"));
  });
  for (QToolButton* button : {add, save, load}) {
    row->addWidget(button);
    // fixedButton stored the target id as the object name, so it can be read back here.
    wrapShellTarget(store_.data(), button->objectName().toStdString(), button);
  }

  strip_ = new WorkspaceTabStrip(this);
  strip_->wantTabs = [this](int first, int last) { buildTabsLater(first, last); };
  row->addSpacing(kTabGap);
  row->addWidget(strip_);

  // The strip must exist before this point, because redrawTabs uses strip_ without a check. The
  // direct call below draws the first tabs without waiting for a revision.
  connect(&WorkspaceRevision::instance(), &WorkspaceRevision::changed, this, &WorkspaceTabBar::rebuildTabs);
  rebuildTabs();
}

void WorkspaceTabBar::switchToTab(const std::string& id) {
  startDetached(switchAppStateTab(store_, plugins_, id), QStringLiteral("switchAppStateTab"));
}

void WorkspaceTabBar::closeTab(const std::string& id) {
  startDetached(closeAppStateTab(store_, plugins_, id), QStringLiteral("closeAppStateTab"));
}

QToolButton* WorkspaceTabBar::fixedButton(const char* targetId, const char* tooltip, const char* icon) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString::fromUtf8(targetId));
  button->setToolTip(QString::fromUtf8(tooltip));
  // setTheme later finds the button by its object name and replaces this icon when the ink
  // changes.
  button->setIcon(setIcon(QString::fromUtf8(icon), ink_));
  button->setAutoRaise(true);
  button->setFixedSize(kFixedButtonSize, kFixedButtonSize);
  return button;
}

// With the store gone, the tabs last drawn stay as they are. Targets are registered from the full
// label list, not from the buttons, so tabs without a button are covered too.
void WorkspaceTabBar::rebuildTabs() {
  if (!store_) return;
  const std::vector<AppStateTabLabel> labels = appStateTabLabels(*store_);
  const std::optional<std::string> activeId = activeAppStateTabId(*store_);
  registerAppStateTargets(*store_, labels);
  // The records are the tab bar's own: they stay live through the builds of the studio views.
  fileStandingTargets(store_.data(), this, isAppStateTargetId);

  // The tabs are kept as data; buttons are made for the tabs near the screen.
  tabs_.clear();
  tabs_.reserve(labels.size());
  for (const AppStateTabLabel& tab : labels) {
    // Both ids must be present: a tab without an id is not marked active merely because there is
    // no active id either. Such a tab goes on under the id "null".
    const bool active = activeId && tab.id && *activeId == *tab.id;
    tabs_.push_back(TabEntry{tab.id.value_or("null"), QString::fromStdString(tab.label), active});
  }
  redrawTabs();
}

void WorkspaceTabBar::redrawTabs() {
  for (QPointer<QPushButton>& button : buttons_)
    if (button) {
      // Hiding takes effect at once, while deletion waits for the event loop, so a button whose
      // own signal is still being handled stays valid.
      button->hide();
      button->deleteLater();
    }
  buttons_.clear();
  // Cleared before building, because makeTabButton sets it again when it makes the active tab.
  activeTab_ = nullptr;
  int activeIndex = -1;
  for (std::size_t i = 0; i < tabs_.size() && activeIndex < 0; ++i)
    if (tabs_[i].active) activeIndex = static_cast<int>(i);
  // buildTabs indexes buttons_ directly, so it needs one empty slot per tab first.
  buttons_.resize(tabs_.size());
  const int count = static_cast<int>(tabs_.size());
  strip_->setCount(count);
  const int across = tabsAcrossScreen();
  buildTabs(0, std::min(count, across));
  // With 100 tabs, 13 across and tab 40 active, this builds 27 to 52 after 0 to 12. The active
  // button therefore exists even when scrolled out of view. Overlapping ranges are harmless, as
  // buildTabs skips slots already filled.
  if (activeIndex >= 0) buildTabs(std::max(0, activeIndex - across), std::min(count, activeIndex + across));
  // The range dates from an earlier paint and may exceed the new count: 5 to 20 with three tabs
  // left becomes 3 to 3, which builds nothing.
  if (wanted_.second > wanted_.first) buildTabs(std::min(wanted_.first, count), std::min(wanted_.second, count));
  emit tabsRebuilt();
}

// Remembers the range even when nothing is missing, so that the next redraw can restore it.
void WorkspaceTabBar::buildTabsLater(int first, int last) {
  wanted_ = {first, last};
  bool missing = false;
  for (int i = first; i < last && !missing; ++i) missing = i < static_cast<int>(buttons_.size()) && !buttons_[i];
  // One timer serves several paints: it reads wanted_ when it fires, so the latest range wins.
  // Once the buttons exist, repaints find nothing missing and start no timer.
  if (!missing || buildPending_) return;
  buildPending_ = true;
  // Not while the strip paints: the buttons are made in the next event-loop turn.
  QTimer::singleShot(0, this, [this] {
    buildPending_ = false;
    // Tabs may have been closed since the timer was set, so the range is cut to the present count.
    buildTabs(std::min(wanted_.first, static_cast<int>(tabs_.size())), std::min(wanted_.second, static_cast<int>(tabs_.size())));
  });
}

// Expects 0 <= first and last <= buttons_.size(); an empty range does nothing.
void WorkspaceTabBar::buildTabs(int first, int last) {
  bool added = false;
  for (int i = first; i < last; ++i) {
    if (buttons_[i]) continue;
    buttons_[i] = makeTabButton(i);
    added = true;
  }
  if (!added) return;
  // Tab moves through the tabs in order, whichever got their buttons first.
  QWidget* previous = nullptr;
  // The whole chain is linked again, since a new button can fall between two existing ones.
  for (const QPointer<QPushButton>& button : buttons_) {
    if (!button) continue;
    if (previous) QWidget::setTabOrder(previous, button);
    previous = button;
  }
}

QPushButton* WorkspaceTabBar::makeTabButton(int index) {
  const TabEntry& tab = tabs_[index];
  // Copied for the handlers below, which outlive the entry when rebuildTabs clears tabs_.
  const std::string id = tab.id;
  const QString& label = tab.label;
  const bool active = tab.active;

  auto* button = new QPushButton(strip_);
  button->setObjectName(QString::fromStdString(kTabTargetPrefix + id));
  button->setProperty(WorkspaceTabStrip::kTabIndexProperty, index);
  button->setFixedSize(kTabWidth, kTabHeight);
  button->setGeometry(strip_->tabRect(index));
  button->setCheckable(true);
  button->setChecked(active);
  button->setProperty("activeTab", active);
  const WorkspaceTabColours colours = workspaceTabColours(theme_, active);
  button->setStyleSheet(tabStyleSheet(colours));
  if (active) activeTab_ = button;
  auto* inner = new QHBoxLayout(button);
  inner->setContentsMargins(10, 0, 4, 0);
  inner->setSpacing(4);
  auto* text = new QLabel(button);
  QFont font = text->font();
  font.setPointSize(13);
  font.setWeight(active ? QFont::DemiBold : QFont::Normal);
  text->setFont(font);
  // The label gets what the margins, spacing and close button leave: 148 - 10 - 4 - 4 - 22 = 108
  // pixels. It is measured after setFont because the weight changes the text's width.
  text->setText(text->fontMetrics().elidedText(label, Qt::ElideRight, kTabWidth - 10 - 4 - 4 - kCloseSize));
  // Lets presses on the text reach the tab button underneath.
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  inner->addWidget(text, 1);
  auto* close = new QToolButton(button);
  close->setObjectName(QString::fromStdString(kTabCloseTargetPrefix + id));
  close->setToolTip(QString::fromUtf8(kCloseTabTooltip) + label);
  close->setIcon(setIcon(kIconClose, colours.text));
  close->setAutoRaise(true);
  close->setFixedSize(kCloseSize, kCloseSize);
  inner->addWidget(close);

  connect(button, &QPushButton::clicked, this, [this, id, button, active] {
    // A click has already toggled the checkable button; this puts the state back, so the look
    // changes only with a redraw.
    button->setChecked(active);
    switchToTab(id);
  });
  connect(close, &QToolButton::clicked, this, [this, id] { closeTab(id); });
  // A child added to a parent that is already visible stays hidden until it is shown.
  button->show();
  wrapShellTarget(store_.data(), kTabTargetPrefix + id, button);
  wrapShellTarget(store_.data(), kTabCloseTargetPrefix + id, close);
  return button;
}

// theme_ has to be stored before redrawTabs, where makeTabButton reads it. A change of ink alone
// replaces the three fixed icons and keeps the tab buttons.
void WorkspaceTabBar::setTheme(const ThemeSetup& theme, const QColor& ink) {
  const bool recolour = theme != theme_;
  theme_ = theme;
  ink_ = ink;
  for (auto [name, icon] : {std::pair{kNewWorkspaceTarget, kIconAddBox}, {kSaveWorkspaceFileTarget, kIconSave},
                            {kLoadWorkspaceFileTarget, kIconFolder}})
    if (auto* button = findChild<QToolButton*>(QString::fromUtf8(name)))
      button->setIcon(setIcon(QString::fromUtf8(icon), ink_));
  // The tabs and their targets are as the last revision left them: only the buttons change colour.
  if (recolour) redrawTabs();
}

}  // namespace korvane
