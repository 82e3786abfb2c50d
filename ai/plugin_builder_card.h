#pragma once
// The "Plugin Builder" section of the installed-plugins panel: a button that opens and closes the
// builder panel, and, while it is open, the panel itself, "Clear generated AI cards" and a summary of
// the last generated plugin with its two repair buttons.

#include "core/json.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvane {

class PluginAuthoring;
class PluginBuilderPanel;
class StudioViewState;

inline constexpr const char* kBuildWithAiText = "Build Plugin with AI";
inline constexpr const char* kClearGeneratedText = "Clear generated AI cards";
inline constexpr const char* kGeneratedLoadedText = "Generated plugin loaded";
inline constexpr const char* kPlacementLead = "Placement: ";
inline constexpr const char* kUnknownPlacement = "unknown";
inline constexpr const char* kInstalledByScanLead = "Installed by scan: ";
inline constexpr const char* kPluginCountLead = "Plugin count: ";
inline constexpr const char* kRepairRuntimeErrorText = "Repair runtime error with AI";
inline constexpr const char* kFixIssueText = "Fix issue with AI";

// The built-in builder node the section opens.
Json coreAiPluginBuilderNode();

// The lines of the last generated plugin summary, top to bottom (the path and prompt only when not
// empty); empty when the record is not a map.
QStringList generatedPluginSummaryLines(const Json& record);

class PluginBuilderCard : public QWidget {
  Q_OBJECT
 public:
  PluginBuilderCard(StudioViewState& view, std::shared_ptr<PluginAuthoring> authoring, QWidget* parent = nullptr);

  // Shows the view's state: open or closed, the sending flag, the history and the last record.
  void refresh();

  QPushButton* toggleButton() const { return toggle_; }
  PluginBuilderPanel* panel() const { return panel_; }
  QPushButton* clearGeneratedButton() const { return clearGenerated_; }
  // The summary card, null while there is no last generated plugin.
  QFrame* summary() const { return summary_; }
  QPushButton* repairButton() const { return repair_; }
  QPushButton* fixIssueButton() const { return fixIssue_; }

 private:
  void showSummary(const Json& record);

  QPointer<StudioViewState> view_;
  std::shared_ptr<PluginAuthoring> authoring_;
  QVBoxLayout* column_;
  QPushButton* toggle_;
  PluginBuilderPanel* panel_ = nullptr;
  QPushButton* clearGenerated_;
  QFrame* summary_ = nullptr;
  QPushButton* repair_ = nullptr;
  QPushButton* fixIssue_ = nullptr;
  std::string summaryShown_;
};

PluginBuilderCard* buildPluginBuilderCard(StudioViewState& view);

}  // namespace korvane
