#pragma once
// "AI pre-request text": the dialog that edits the build instructions sent to the model ahead of every
// build request. Its editor is bound to the builder panel's instructions field itself; Save keeps the
// text as the app's override (and in the user instructions file), Reset goes back to the default.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace korvane {

class PluginAuthoring;
class StudioViewState;
class TextController;

inline constexpr const char* kPreRequestDialogName = "preRequestTextDialog";
inline constexpr const char* kPreRequestTitle = "AI pre-request text";
inline constexpr const char* kPreRequestFieldLabel = "Instructions sent to AI before your plugin request";
inline constexpr const char* kPreRequestSourceNote =
    "Default source: ai_plugin_build_instructions.md. Saving here stores an app override.";
inline constexpr const char* kPreRequestResetText = "Reset";
inline constexpr const char* kPreRequestSaveText = "Save";
inline constexpr const char* kPreRequestCloseText = "Close";
inline constexpr const char* kPreRequestResetNotice = "AI pre-request text reset to ai_plugin_build_instructions.md.";
inline constexpr const char* kPreRequestSavedNotice = "AI pre-request text saved.";
inline constexpr const char* kBuildInstructionsOverrideEntry = "aiPluginBuildInstructions";

class PreRequestTextDialog : public QDialog {
  Q_OBJECT
 public:
  // `field` is the panel's instructions field; edits here go to it at once.
  PreRequestTextDialog(TextController* field, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* resetButton() const { return reset_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* closeButton() const { return close_; }
  // Puts a text into the editor and the field.
  void showText(const QString& text);

 private:
  QPointer<TextController> field_;
  QPlainTextEdit* editor_;
  QPushButton* reset_;
  QPushButton* save_;
  QPushButton* close_;
  bool applying_ = false;
};

// The dialog's two handlers. A failure of the user file ends them before the plugin data changes.
QCoro::Task<> saveBuildInstructions(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                    std::string fieldId);
QCoro::Task<> resetBuildInstructions(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                     std::string fieldId, QString defaultInstructions);

// Opens the dialog over the view for the instructions field; when it has closed, rebuilds the view.
QCoro::Task<> showBuildInstructionsDialog(QPointer<StudioViewState> view, std::shared_ptr<PluginAuthoring> authoring,
                                          std::string fieldId, QString defaultInstructions);

}  // namespace korvane
