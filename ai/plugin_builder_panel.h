#pragma once
// The plugin builder panel (node type `pluginBuilder`): the fields of a plugin to build (name,
// placement, OpenAI key, description), the key and instructions buttons, the one-line preview of the
// build instructions, "Build and Load Plugin", and the AI console card. Fields are text controllers of
// the studio view keyed by field id, so they keep their text across rebuilds and two panels with the
// same ids share them.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

class AiConsoleCard;
class LineLimitedLabel;
class PluginAuthoring;
class StudioViewState;

inline constexpr const char* kBuilderDefaultTitle = "Korvane";
inline constexpr const char* kNameFieldLabel = "Plugin name";
inline constexpr const char* kPlacementFieldLabel = "Placement id, for example leftPanel, rightPanel, footer, header";
inline constexpr const char* kApiKeyFieldLabel = "OpenAI API key";
// Where the key goes when saved: only the field, the system keychain and this run's copy hold it.
inline constexpr const char* kApiKeyFieldHint = "Saved in the system keychain on this device.";
inline constexpr const char* kSaveKeyText = "Save key on this device";
inline constexpr const char* kClearKeyText = "Clear saved key";
inline constexpr const char* kDescriptionFieldLabel = "Describe the plugin you want";
inline constexpr const char* kDescriptionFieldHint =
    "Example: Add a sidebar card that shows quick auth buttons and a warning before sending POST requests.";
inline constexpr const char* kShowInstructionsText = "Show / edit AI pre-request text";
inline constexpr const char* kInstructionsSummaryLead = "Current AI pre-request text: ";
inline constexpr const char* kBuildAndLoadText = "Build and Load Plugin";
inline constexpr const char* kDefaultInstructionsSummary = "default instructions";
inline constexpr int kInstructionsSummaryLength = 120;

// Notices of the key buttons.
inline constexpr const char* kPasteKeyFirst = "Paste an OpenAI API key first.";
inline constexpr const char* kKeySavedNotice = "OpenAI API key saved securely on this device.";
inline constexpr const char* kKeySessionOnlyNotice = "Secure storage is unavailable; key kept for this session only.";
inline constexpr const char* kKeyClearedNotice = "Saved OpenAI API key cleared.";
inline constexpr const char* kKeyClearFailedNotice = "Could not access secure storage; visible key cleared.";

// The keys of a `pluginBuilder` node, with their defaults.
struct PluginBuilderSetup {
  std::string promptId = "pluginBuilder.prompt";
  std::string nameId = "pluginBuilder.name";
  std::string placementId = "pluginBuilder.placement";
  std::string apiKeyId = "pluginBuilder.openAiApiKey";
  std::string instructionsId = "pluginBuilder.aiBuildInstructions";
  std::string defaultPlacement = "rightPanel";
  int padding = 12;
  std::string title = kBuilderDefaultTitle;
};
PluginBuilderSetup pluginBuilderSetup(const Json& node);

// The one-line preview: white space runs become one blank; empty gives "default instructions", more
// than 120 characters give the first 120 and "...".
QString summarizeBuildInstructions(const QString& text);

class PluginBuilderPanel : public QFrame {
  Q_OBJECT
 public:
  PluginBuilderPanel(StudioViewState& view, std::shared_ptr<PluginAuthoring> authoring, QWidget* parent = nullptr);

  // One build of the panel for the node: makes missing fields, runs the two field loaders, and shows
  // the fields, the instructions preview, the build button's state and the console.
  void refresh(const Json& node);

  const PluginBuilderSetup& setup() const { return setup_; }
  QString defaultInstructions() const { return defaultInstructions_; }

  QLabel* title() const { return title_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* placementField() const { return placement_; }
  QLineEdit* apiKeyField() const { return apiKey_; }
  QLabel* apiKeyHint() const { return apiKeyHint_; }
  QPlainTextEdit* descriptionField() const { return description_; }
  QPushButton* saveKeyButton() const { return saveKey_; }
  QPushButton* clearKeyButton() const { return clearKey_; }
  QPushButton* instructionsButton() const { return instructions_; }
  LineLimitedLabel* instructionsSummary() const { return summary_; }
  QPushButton* buildButton() const { return build_; }
  AiConsoleCard* console() const { return console_; }

 private:
  void ensureFields();
  void loadApiKeyField();
  void loadInstructionsField();
  void showFields();

  QPointer<StudioViewState> view_;
  std::shared_ptr<PluginAuthoring> authoring_;
  PluginBuilderSetup setup_;
  QString defaultInstructions_;
  QLabel* title_;
  QLineEdit* name_;
  QLineEdit* placement_;
  QLineEdit* apiKey_;
  QLabel* apiKeyHint_;
  QPushButton* saveKey_;
  QPushButton* clearKey_;
  QPlainTextEdit* description_;
  QPushButton* instructions_;
  LineLimitedLabel* summary_;
  QPushButton* build_;
  AiConsoleCard* console_;
  bool applying_ = false;
};

// The key buttons.
QCoro::Task<> saveApiKey(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring, std::string fieldId);
QCoro::Task<> clearSavedApiKey(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                               std::string fieldId);

// The builder panel of a view for a `pluginBuilder` node.
PluginBuilderPanel* buildAiPluginBuilderPanel(StudioViewState& view, const Json& node);

// Registers the `pluginBuilder` node type's builder and the Plugin Builder section of the plugin list.
void registerPluginBuilderNodeBuilders();

}  // namespace korvane
