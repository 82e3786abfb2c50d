#pragma once
// The last look at model-written code before it runs: a dialog that shows a generated (or repaired)
// plugin source read-only and scrollable, and installs nothing unless the user confirms.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

class StudioViewState;

inline constexpr const char* kGeneratedSourceDialogName = "generatedSourceDialog";
inline constexpr const char* kGeneratedSourceTitle = "Review generated plugin";
inline constexpr const char* kGeneratedSourceLead =
    "Read the code the AI wrote for \"%1\". It runs inside Korvane once installed; install it only if you trust it.";
inline constexpr const char* kRepairedSourceLead =
    "Read the repaired code the AI wrote for \"%1\". It replaces the installed plugin; install it only if you trust it.";
inline constexpr const char* kInstallGeneratedText = "Install and Run";
inline constexpr const char* kDoNotInstallText = "Cancel";

class GeneratedSourceDialog : public QDialog {
  Q_OBJECT
 public:
  GeneratedSourceDialog(const QString& lead, const QString& source, QWidget* parent = nullptr);

  QLabel* lead() const { return lead_; }
  QPlainTextEdit* sourceView() const { return source_; }
  QPushButton* installButton() const { return install_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QLabel* lead_;
  QPlainTextEdit* source_;
  QPushButton* install_;
  QPushButton* cancel_;
};

// Opens the dialog over the view and completes when it closes: true only when the user pressed
// "Install and Run". False at once when the view is gone.
QCoro::Task<bool> confirmGeneratedSource(QPointer<StudioViewState> view, QString lead, QString source);

}  // namespace korvane
