#pragma once
// The `accordion` node and the control it shares with collapsible sections: a tappable header (title,
// optional help button, chevron) over a body that is built only while the accordion is open. The plain
// style opens its body 260 ms after the chevron turns; the plugin style of the right panel (an outlined
// box with a bold title) opens and closes at once.

#include "core/json.h"
#include "renderer/node_box.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class NodeLayout;
class StudioViewState;

// The title of an accordion or collapsible section that names none.
constexpr char kDefaultAccordionTitle[] = "Section";
constexpr char kHelpTooltipSuffix[] = " help";
constexpr char kHelpKeySuffix[] = ".help";

// How one accordion looks; made by the accordion and section builders at each build.
struct AccordionLook {
  std::string id;       // the accordion id
  std::string stateId;   // the id under which the view keeps the user's choice (accordionStateId)
  std::string stateKey;  // the key of this accordion's own state (accordionOccurrenceKey)
  bool pluginStyle = false;
  QString title;
  bool boldTitle = true;
  std::optional<double> fontSize;
  double iconSize = 20;
  double headerPaddingY = 8;
  std::string helpCommand;  // "" for none
  QString helpTooltip;
  bool gridBody = false;
  double bodyTop = 0;     // space above the body
  double bodyBottom = 0;  // space below the body
  // The rounded card around a section's accordion (none for accordions and flat sections).
  std::optional<QColor> cardBackground;
  double cardRadius = 0;
  double cardInset = 0;  // horizontal inset of the accordion inside the card
  QColor primary;
  QColor divider;
  bool operator==(const AccordionLook&) const = default;
};

// A chevron pointing right when closed and down when open.
class AccordionChevron : public QWidget {
  Q_OBJECT
 public:
  explicit AccordionChevron(QWidget* parent = nullptr);
  void setOpen(bool open);
  bool isOpen() const { return open_; }
  void setColour(const QColor& colour);
  void setExtent(int size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool open_ = false;
  QColor colour_;
};

// One line of text cut with an ellipsis where it does not fit.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

class AccordionControl : public NodeBox {
  Q_OBJECT
 public:
  AccordionControl(StudioViewState& view, bool grid);
  void apply(const AccordionLook& look, const Json& bodyNode, const std::vector<QWidget*>& bodyControls);
  // Shows what the accordion's state holds now (after a toggle that did not rebuild the view).
  void refreshState();
  void toggle();

  bool headerOpen() const;
  bool bodyVisible() const;
  QWidget* header() const { return header_; }
  QToolButton* helpButton() const { return help_; }
  QString titleText() const;
  std::vector<QWidget*> bodyControls() const;

 private:
  QPointer<StudioViewState> view_;
  AccordionLook look_;
  QVBoxLayout* outer_;
  NodeBox* frame_;
  QWidget* header_;
  ElidedLabel* title_;
  QToolButton* help_;
  AccordionChevron* chevron_;
  QWidget* rule_;
  QWidget* body_;
  NodeLayout* bodyLayout_;
};

// Registers the `accordion` and `section` builders and the right panel's search field and no-match line.
void registerAccordionNodeBuilders();

}  // namespace korvane
