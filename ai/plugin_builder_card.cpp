/*
 * Shows the builder section as a view over state kept in StudioViewState and its store: a click
 * asks for a change there, and refresh() reads the outcome back into the widgets. The panel is
 * made on the first opening and then hidden and shown, so it survives closing. The summary frame
 * works the other way: it is thrown away and rebuilt when the record's text form changes. Its
 * lines come from generatedPluginSummaryLines(), whose order showSummary() depends on. Repairs and
 * history clearing run as detached tasks that are handed the guarded view pointer instead of the
 * card.
 */
#include "ai/plugin_builder_card.h"

#include "ai/plugin_build_flow.h"
#include "ai/plugin_build_services.h"
#include "ai/plugin_builder_panel.h"
#include "ai/plugin_builder_text.h"
#include "ai/plugin_repair.h"
#include "core/tasks.h"
#include "renderer/icon_set.h"
#include "renderer/plugin_list_node.h"
#include "renderer/studio_view_state.h"
#include "workspace/workspace_store.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Absent, null and empty values all give the fallback, so a summary line never ends in a bare
// label such as "Placement: ".
std::string recordText(const Json& record, std::string_view key, const std::string& fallback) {
  const Json* value = find(record, key);
  if (!value || value->is_null()) return fallback;
  const std::string text = textForm(*value);
  return text.empty() ? fallback : text;
}

QLabel* summaryLine(const QString& text, QWidget* parent, int maxLines = 0) {
  QLabel* label = maxLines > 0 ? new LineLimitedLabel(text, maxLines, parent) : new QLabel(text, parent);
  label->setObjectName(QStringLiteral("generatedPluginLine"));
  // A QLabel guesses the format by default and would render markup found in a plugin name or
  // prompt; plain text shows it literally.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Names no field ids, so pluginBuilderSetup() keeps its defaults for them and this panel shares
// its text with other panels using the default ids. The placement "pluginList" replaces the
// default "rightPanel".
Json coreAiPluginBuilderNode() {
  return Json{{"type", "pluginBuilder"}, {"id", "coreAiPluginBuilder"}, {"title", "Plugin Builder"},
              {"defaultPlacement", "pluginList"}, {"padding", 12}};
}

// The first five lines are present for any map, even an empty one; showSummary() counts on that to
// tell them from the path and prompt.
QStringList generatedPluginSummaryLines(const Json& record) {
  if (!record.is_object()) return {};
  QStringList lines;
  lines << QString::fromUtf8(kGeneratedLoadedText);
  lines << QString::fromStdString(recordText(record, "name", kDefaultGeneratedPluginName));
  lines << QString::fromUtf8(kPlacementLead) + QString::fromStdString(recordText(record, "placement", kUnknownPlacement));
  const Json* byScan = find(record, "installedByScan");
  // The type is checked before the value is taken, so a missing flag or one of another type reads
  // as "no".
  const bool scanned = byScan && byScan->is_boolean() && byScan->get<bool>();
  lines << QString::fromUtf8(kInstalledByScanLead) + (scanned ? QStringLiteral("yes") : QStringLiteral("no"));
  // With neither count recorded the line reads "Plugin count: ? → ?".
  lines << QString::fromUtf8(kPluginCountLead) + QString::fromStdString(recordText(record, "pluginCountBefore", "?")) +
               QStringLiteral(" \u2192 ") + QString::fromStdString(recordText(record, "pluginCountAfter", "?"));
  for (const char* key : {"path", "prompt"}) {
    const std::string text = recordText(record, key, "");
    if (!text.empty()) lines << QString::fromStdString(text);
  }
  return lines;
}

PluginBuilderCard::PluginBuilderCard(StudioViewState& view, std::shared_ptr<PluginAuthoring> authoring, QWidget* parent)
    : QWidget(parent), view_(&view), authoring_(std::move(authoring)) {
  setObjectName(QStringLiteral("pluginBuilderCard"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  toggle_ = new QPushButton(QString::fromUtf8(kBuildWithAiText), this);
  toggle_->setObjectName(QStringLiteral("buildPluginWithAi"));
  toggle_->setFlat(true);
  toggle_->setStyleSheet(QStringLiteral("text-align: left;"));
  QFont bold = toggle_->font();
  bold.setBold(true);
  toggle_->setFont(bold);
  column_->addWidget(toggle_);
  clearGenerated_ = new QPushButton(QString::fromUtf8(kClearGeneratedText), this);
  clearGenerated_->setObjectName(QStringLiteral("clearGeneratedAiCards"));
  column_->addWidget(clearGenerated_);
  connect(toggle_, &QPushButton::clicked, this, [this] {
    if (view_) toggleAiBuilder(*view_);
  });
  connect(clearGenerated_, &QPushButton::clicked, this, [this] {
    startDetached(clearGeneratedPluginHistory(view_), QStringLiteral("clear generated AI cards"));
  });
  // Brings the new card in line with the view at once, so a card made while the builder is open
  // starts with its panel.
  refresh();
}

void PluginBuilderCard::refresh() {
  if (!view_) return;
  WorkspaceStore* store = view_->store();
  toggle_->setEnabled(store && !store->loading);
  const bool open = view_->aiBuilderOpen;
  // Made on the first opening, so the panel's key and instruction loaders do not start for a
  // section nobody opened.
  if (open && !panel_) {
    panel_ = new PluginBuilderPanel(*view_, authoring_, this);
    // Index 1 puts the panel between the toggle at 0 and the clear button, which moves to 2; the
    // summary is appended after them.
    column_->insertWidget(1, panel_);
  }
  if (panel_) {
    panel_->setVisible(open);
    if (open) panel_->refresh(coreAiPluginBuilderNode());
  }
  const Json data = store ? store->pluginData : Json::object();
  // Qualified because QWidget has a static find() that would hide the free function here. The
  // pointer refers into the local copy `data`, which must outlive its use.
  const Json* history = korvane::find(data, kGeneratedPluginsEntry);
  clearGenerated_->setVisible(open && history && history->is_array() && !history->empty());
  const Json* record = korvane::find(data, kLastGeneratedPluginEntry);
  // A closed section passes a null record, which removes the summary; reopening builds it again.
  showSummary(open && record && record->is_object() ? *record : Json());
}

void PluginBuilderCard::showSummary(const Json& record) {
  const std::string signature = dumpCompact(record);
  // refresh() runs on each build of the view, so an unchanged record must stop here or the frame
  // and its buttons would be replaced every time.
  if (signature == summaryShown_ && (summary_ != nullptr) == record.is_object()) return;
  summaryShown_ = signature;
  if (summary_) {
    summary_->hide();
    // Deletion waits for the event loop, in case this runs inside a click of one of the frame's
    // own buttons. The frame is hidden meanwhile, and the button pointers are cleared because the
    // buttons die with it.
    summary_->deleteLater();
    summary_ = nullptr;
    repair_ = fixIssue_ = nullptr;
  }
  const QStringList lines = generatedPluginSummaryLines(record);
  if (lines.isEmpty()) return;
  summary_ = new QFrame(this);
  summary_->setObjectName(QStringLiteral("lastGeneratedPlugin"));
  summary_->setFrameShape(QFrame::StyledPanel);
  summary_->setFrameShadow(QFrame::Raised);
  auto* column = new QVBoxLayout(summary_);
  // Index 5 is the path, or the prompt when no path was recorded, so the line limit is chosen by
  // comparing text and not by index alone.
  for (int i = 0; i < lines.size(); ++i) {
    // The path shows at most two lines, the prompt three.
    const int maxLines = i < 5 ? 0 : (lines[i].toStdString() == recordText(record, "path", "") ? 2 : 3);
    QLabel* line = summaryLine(lines[i], summary_, maxLines);
    if (i == 0) {
      QFont bold = line->font();
      bold.setBold(true);
      line->setFont(bold);
      // The heading row: a check mark before "Generated plugin loaded".
      auto* heading = new QHBoxLayout;
      auto* mark = new QLabel(summary_);
      // Measured after the bold font is set, so the check mark matches the heading's real height.
      const int size = line->fontMetrics().height();
      mark->setPixmap(setIconPixmap(QStringLiteral("check"), palette().color(QPalette::WindowText), QSize(size, size)));
      heading->addWidget(mark);
      heading->addWidget(line, 1);
      column->addLayout(heading);
      continue;
    }
    column->addWidget(line);
  }
  repair_ = new QPushButton(QString::fromUtf8(kRepairRuntimeErrorText), summary_);
  repair_->setObjectName(QStringLiteral("repairGeneratedPlugin"));
  fixIssue_ = new QPushButton(QString::fromUtf8(kFixIssueText), summary_);
  fixIssue_->setObjectName(QStringLiteral("fixGeneratedPluginIssue"));
  column->addWidget(repair_);
  column->addWidget(fixIssue_);
  connect(repair_, &QPushButton::clicked, this, [this] {
    // No issue text is passed here; the other button goes through askIssueAndRepair().
    startDetached(repairLastGeneratedPlugin(view_, authoring_, std::nullopt), QStringLiteral("AI plugin repair"));
  });
  connect(fixIssue_, &QPushButton::clicked, this, [this] {
    startDetached(askIssueAndRepair(view_, authoring_), QStringLiteral("AI plugin repair"));
  });
  column_->addWidget(summary_);
}

// The card keeps the authoring installed at this moment; a later setPluginAuthoring() does not
// reach it. It is returned without a parent.
PluginBuilderCard* buildPluginBuilderCard(StudioViewState& view) { return new PluginBuilderCard(view, pluginAuthoring()); }

}  // namespace korvane
