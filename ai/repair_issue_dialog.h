#pragma once
// "Describe the plugin issue": asks the user what went wrong with the last generated plugin.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace korvane {

class StudioViewState;

inline constexpr const char* kRepairIssueDialogName = "repairIssueDialog";
inline constexpr const char* kRepairIssueTitle = "Describe the plugin issue";
inline constexpr const char* kRepairIssueLabel = "What went wrong?";
inline constexpr const char* kRepairIssueHint =
    "Example: The plugin clicks Send but clears the request URL first, so the request fails.";
inline constexpr const char* kRepairIssueCancel = "Cancel";
inline constexpr const char* kRepairIssueFix = "Fix with AI";

class RepairIssueDialog : public QDialog {
  Q_OBJECT
 public:
  explicit RepairIssueDialog(QWidget* parent = nullptr);

  QPlainTextEdit* issueField() const { return field_; }
  QPushButton* fixButton() const { return fix_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The field's text trimmed.
  QString issue() const;

 private:
  QPlainTextEdit* field_;
  QPushButton* fix_;
  QPushButton* cancel_;
};

// Opens the dialog over the view with an empty field; the trimmed text when "Fix with AI" closed it,
// nothing when it was cancelled or the view is gone.
QCoro::Task<std::optional<QString>> buildRepairIssueDialog(QPointer<StudioViewState> view);

}  // namespace korvane
