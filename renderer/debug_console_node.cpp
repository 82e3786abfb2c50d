/*
 * Draws the plugin debug log as a card with a heading and a column of labels. describe gathers the
 * title, lines and theme values into a ConsoleContent and a stamp made from them; create builds
 * the card and heading, and update fills in the rest. The layout is the only record of the rows:
 * item 0 is the heading and everything after it is a row, an order that update relies on.
 */
#include "renderer/debug_console_node.h"

#include "workspace/plugin_debug_log.h"
#include "workspace/workspace_store.h"
#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {
namespace {

constexpr int kCardPadding = 12;
constexpr int kLineGap = 4;

struct ConsoleContent {
  QString title;
  QStringList lines;
  QColor surface;
  QColor text;
  double radius = 10;
};

QLabel* consoleLabel(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // Plain text keeps log entries that contain markup from being rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

class DebugConsoleBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    ConsoleContent content;
    const Json* title = find(d.node, "title");
    content.title = title && !title->is_null() ? QString::fromStdString(textForm(*title))
                                               : QString::fromUtf8(kDebugConsoleTitle);
    WorkspaceStore* store = pass.view().store();
    content.lines = store ? debugConsoleLines(pluginDebugLogs(*store)) : QStringList();
    content.surface = pass.theme().surface;
    content.text = pass.theme().text;
    content.radius = radiusValueFor(d.node, pass.viewRoot(), "cardRadius");
    // Control characters separate the parts, so that one entry "a b" and two entries "a" and "b"
    // give different stamps.
    d.stamp = (content.title + QChar(0x1f) + content.lines.join(QChar(0x1e)) + QChar(0x1f) + content.surface.name() +
               content.text.name() + QString::number(content.radius))
                  .toStdString();
    d.extra = std::move(content);
  }

  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* card = new NodeBox;
    card->setObjectName(QStringLiteral("debugConsole"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(kLineGap);
    QLabel* heading = consoleLabel(card, QStringLiteral("debugConsoleTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    // The heading must already be in the column here, because update reads item 0 without a check.
    update(card, d, c);
    return card;
  }

  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* card = static_cast<NodeBox*>(control);
    const auto& content = std::any_cast<const ConsoleContent&>(d.extra);
    BoxDecoration decoration;
    decoration.background = content.surface;
    decoration.radius = content.radius;
    card->setDecoration(decoration);
    // The labels set no colour of their own and take the text colour from the card's palette.
    QPalette palette = card->palette();
    palette.setColor(QPalette::WindowText, content.text);
    card->setPalette(palette);
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    static_cast<QLabel*>(column->itemAt(0)->widget())->setText(content.title);
    // The rows below the heading: the empty-log line, or one selectable label per entry.
    const int wanted = content.lines.isEmpty() ? 1 : static_cast<int>(content.lines.size());
    // Rows are reused and only the difference is added or removed at the bottom: going from 5 rows
    // to 2 lines drops three. takeAt hands over the layout item but not its widget, which still
    // belongs to the card, so both are deleted.
    while (column->count() - 1 > wanted) {
      QLayoutItem* item = column->takeAt(column->count() - 1);
      delete item->widget();
      delete item;
    }
    while (column->count() - 1 < wanted) column->addWidget(consoleLabel(card, QString()));
    for (int i = 0; i < wanted; ++i) {
      auto* row = static_cast<QLabel*>(column->itemAt(i + 1)->widget());
      // Name and interaction flags are set each time, since the same label may have shown the
      // empty-log line before and an entry now.
      if (content.lines.isEmpty()) {
        row->setObjectName(QStringLiteral("debugConsoleEmpty"));
        row->setTextInteractionFlags(Qt::NoTextInteraction);
        row->setText(QString::fromUtf8(kNoDebugLogs));
      } else {
        row->setObjectName(QStringLiteral("debugConsoleLine"));
        row->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        row->setText(content.lines[i]);
      }
    }
  }
};

}  // namespace

QStringList debugConsoleLines(const Json& logs) {
  QStringList lines;
  if (!logs.is_array()) return lines;
  const int size = static_cast<int>(logs.size());
  // The log's newest entry is its last. With 45 entries this runs from index 44 down to 5; with 3
  // entries the lower bound is negative and it stops at 0.
  for (int i = size - 1; i >= 0 && i >= size - kDebugConsoleLines; --i)
    lines.push_back(QString::fromStdString(textForm(logs[static_cast<std::size_t>(i)])));
  return lines;
}

void registerDebugConsoleBuilder() { registerNodeBuilder("debugConsole", std::make_shared<DebugConsoleBuilder>()); }

}  // namespace korvane
