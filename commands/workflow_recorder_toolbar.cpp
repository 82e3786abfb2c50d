/*
 * Draws the recorder's toolbar: record/stop, play, save and load buttons above a status line. On
 * describe, ToolbarBuilder reads the view's recorder and gives each button a ButtonLook in its
 * description's extra; ButtonBuilder later turns that into a real button, and ToolbarFrame lays
 * the buttons out in as many columns as fit. A press goes back to the recorder through the view.
 * Recorder state is read afresh on each describe, and nothing here caches it beyond the
 * description and the widgets made from it.
 */
#include "commands/workflow_recorder_toolbar.h"

#include "commands/workflow_recorder.h"
#include "core/tasks.h"
#include "renderer/icon_set.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <any>
#include <functional>

namespace korvane {
namespace {

// Ties three places together: the registration, the node wrapping in addButton and the check there
// that the builder is still this one.
constexpr const char* kButtonKind = "workflowRecorder.button";
constexpr int kButtonWidth = 118;
constexpr int kButtonSpacing = 6;

using Press = std::function<void(StudioViewState&)>;

// Carried from addButton to ButtonBuilder::update inside a std::any, so it has to stay copyable.
// Without a colour the icon takes the palette's button text colour.
struct ButtonLook {
  QString icon;
  std::optional<QColor> colour;
  Press press;  // none: disabled
};

class RecorderButton : public QToolButton {
 public:
  RecorderButton() {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFixedWidth(kButtonWidth);
    setIconSize(QSize(14, 14));
    // Connected once and looks up onPress at click time, so an update can swap the action without
    // reconnecting.
    connect(this, &QToolButton::clicked, this, [this] {
      if (onPress) onPress();
    });
  }
  void setCaption(const QString& caption) {
    // The full caption is kept because the visible text may be shortened; eliding again from the
    // shortened text would lose characters for good.
    caption_ = caption;
    setToolTip(caption);
    elide();
  }
  std::function<void()> onPress;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QToolButton::resizeEvent(event);
    elide();
  }

 private:
  // Of the 118 pixels, 14 go to the icon and 18 are kept free, which leaves 86 for the caption.
  void elide() { setText(fontMetrics().elidedText(caption_, Qt::ElideRight, kButtonWidth - iconSize().width() - 18)); }
  QString caption_;
};

class ButtonBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* button = new RecorderButton;
    update(button, d, c);
    return button;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* button = static_cast<RecorderButton*>(control);
    button->setObjectName(QString::fromStdString(textOf(d.node, "id")));
    button->setCaption(QString::fromStdString(textFormOf(d.node, "text")));
    // The pointer form of any_cast yields null instead of throwing when extra holds something
    // else; the button then gets the circle icon and is disabled.
    const auto* look = std::any_cast<ButtonLook>(&d.extra);
    const QColor ink = look && look->colour ? *look->colour : button->palette().color(QPalette::ButtonText);
    button->setIcon(setIcon(look ? look->icon : QString::fromUtf8(kIconCircle), ink));
    button->setEnabled(look && look->press);
    // Guarded because the button keeps this handler between updates; once the view is gone, a
    // press does nothing.
    QPointer<StudioViewState> view(&c.view);
    Press press = look ? look->press : nullptr;
    button->onPress = [view, press] {
      if (press && view) press(*view);
    };
  }
  bool alwaysUpdate() const override { return true; }
};

// The buttons in rows that wrap when the width runs out, with the status line below.
class ToolbarFrame : public QFrame {
 public:
  ToolbarFrame() {
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    buttons_ = new QWidget(this);
    grid_ = new QGridLayout(buttons_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kButtonSpacing);
    grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(buttons_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("workflowRecorderStatus"));
    QFont small = status_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    status_->setFont(small);
    layout->addWidget(status_);
  }
  // Takes the new children in order, leaving out null ones, and hides QWidget::show within this
  // class.
  void show(const std::vector<QWidget*>& children, const QString& status) {
    children_.clear();
    for (QWidget* child : children)
      if (child) children_.push_back(child);
    status_->setText(status);
    reflow();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    reflow();
  }

 private:
  // Subtracts the two 8-pixel margins and adds one spacing, since the last button in a row needs
  // no gap after it. A width of 400 gives (384 + 6) / 124 = 3 columns, so four buttons take two
  // rows; all four fit in one row from 506 on.
  void reflow() {
    const int available = std::max(kButtonWidth, width() - 16);
    const int columns = std::max(1, (available + kButtonSpacing) / (kButtonWidth + kButtonSpacing));
    // Skips the work on resizes that change neither the column count nor the buttons. columns_
    // starts at 0 and columns is at least 1, so the first call gets past this.
    if (columns == columns_ && placed_ == children_) return;
    while (grid_->count() > 0) grid_->takeAt(0);  // the widgets stay; only their places change
    for (size_t i = 0; i < children_.size(); ++i) {
      if (children_[i]->parentWidget() != buttons_) children_[i]->setParent(buttons_);
      grid_->addWidget(children_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
      // setParent hides a widget, so a button just moved into the frame would stay invisible
      // without this.
      children_[i]->show();
    }
    columns_ = columns;
    placed_ = children_;
  }

  QWidget* buttons_;
  QGridLayout* grid_;
  QLabel* status_;
  std::vector<QWidget*> children_;
  // The children as last laid out, compared with children_ to notice a changed set or order.
  std::vector<QWidget*> placed_;
  int columns_ = 0;
};

class ToolbarBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    StudioViewState& view = pass.view();
    std::shared_ptr<WorkflowRecorder> recorder = workflowRecorderOf(view);
    const bool recording = recorder->isRecording();
    const size_t steps = recorder->recordedSteps().size();
    const bool replaying = recorder->replayRunning();
    const bool ready = steps > 0;

    // Captures the state the caption was chosen from, so a press does what the button said when it
    // was described. The rebuild then brings caption, icon and status up to date.
    Press record = [recording](StudioViewState& v) {
      if (recording)
        workflowRecorderOf(v)->stopRecording();
      else
        workflowRecorderOf(v)->startRecording();
      v.scheduleRebuild();
    };
    // Replay, save and load are coroutines, so they are started detached and the click handler
    // returns without waiting for them.
    Press play = [](StudioViewState& v) {
      startDetached(workflowRecorderOf(v)->replayRecording(), QStringLiteral("replay recording"));
    };
    Press save = [](StudioViewState& v) {
      startDetached(workflowRecorderOf(v)->saveRecordingToDirectory(), QStringLiteral("save recording"));
    };
    Press load = [](StudioViewState& v) {
      startDetached(workflowRecorderOf(v)->loadRecordingFromDirectory(), QStringLiteral("load recording"));
    };
    const QColor red(0xd3, 0x2f, 0x2f);
    addButton(
        pass, d, kRecordButtonId, recording ? kStopRecordingCaption : kRecordCaption,
        ButtonLook{QString::fromUtf8(recording ? kIconStopCircle : kIconCircle),
                   recording ? std::optional<QColor>(red) : std::nullopt, record});
    // A null press is what disables a button: Play needs steps and no running replay, Save needs
    // steps, and Load is available in every state.
    addButton(pass, d, kReplayButtonId, kPlayCaption,
              ButtonLook{QString::fromUtf8(kIconPlay), std::nullopt, ready && !replaying ? play : nullptr});
    addButton(pass, d, kSaveRecordingButtonId, kSaveCaption,
              ButtonLook{QStringLiteral("save"), std::nullopt, ready ? save : nullptr});
    addButton(pass, d, kLoadRecordingButtonId, kLoadCaption, ButtonLook{QStringLiteral("folder"), std::nullopt, load});
    const QString status = QString::fromStdString(recorderStatusText(recording, steps));
    d.extra = status;
    d.stamp = status.toStdString();
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* frame = new ToolbarFrame;
    update(frame, d, c);
    return frame;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    const auto* status = std::any_cast<QString>(&d.extra);
    static_cast<ToolbarFrame*>(control)->show(c.children, status ? *status : QString());
  }
  bool alwaysUpdate() const override { return true; }

 private:
  static void addButton(RenderPass& pass, NodeDescription& d, const char* id, const char* caption, ButtonLook look) {
    const Json node{{"type", "button"}, {"id", id},         {"targetId", id},
                    {"text", caption},  {"label", caption}, {"value", caption}};
    NodeDescriptionPtr button = pass.wrapCoreNode(node, kButtonKind);
    // Only ButtonBuilder understands a ButtonLook, so a node that wrapCoreNode gave to another
    // builder keeps its own extra and stamp.
    if (button->builder == kButtonKind) {
      // Has to come before the move below, which empties look. Record and Stop both give
      // "enabled"; what differs between them is the caption in the node and the look.
      button->stamp = look.press ? "enabled" : "disabled";
      button->extra = std::move(look);
    }
    d.children.push_back(std::move(button));
  }
};

}  // namespace

// Recording is tested first, so a recording just begun reads "Recording... 0 step(s)" and not the
// text for no recording. Three steps after stopping read "3 step(s) ready".
std::string recorderStatusText(bool recording, std::size_t steps) {
  if (recording) return "Recording... " + std::to_string(steps) + " step(s)";
  if (steps == 0) return kNoRecordingLoaded;
  return std::to_string(steps) + " step(s) ready";
}

// Both are needed: the toolbar describes its children under kButtonKind, which only the first line
// makes known.
void registerWorkflowRecorderBuilders() {
  registerNodeBuilder(kButtonKind, std::make_shared<ButtonBuilder>());
  registerNodeBuilder(kRecorderToolbarType, std::make_shared<ToolbarBuilder>());
}

}  // namespace korvane
