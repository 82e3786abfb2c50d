#pragma once
// The "Component Inspect" dialog that a secondary click on any drawn node opens: the node's identity
// rows and fields, ready-made plugin command bodies and an AI builder prompt that name it, each with
// a Copy button, and the property and raw-node edits. Window-modal over the studio view, opened with
// open() and awaited on its close.

#include "commands/component_inspect.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPoint;

namespace korvane {

class StudioViewState;

inline constexpr char kInspectMenuText[] = "Inspect";
inline constexpr char kComponentInspectTitle[] = "Component Inspect";
inline constexpr char kComponentInspectDialogName[] = "componentInspectDialog";
inline constexpr char kCopiedInspectInfo[] = "Copied inspect info";
inline constexpr char kInspectCopyTooltip[] = "Copy";
inline constexpr char kInspectEmptyValue[] = "-";

// Object names tests and tools find the dialog's parts by. A row's value label is kInspectRowPrefix
// + its caption ("inspectRow:Bus var"), a node field's kNodeFieldPrefix + its key, a code block
// kCodeBlockPrefix + its title; inside a block, kCodeBlockTextName and kCodeBlockCopyName.
inline constexpr char kInspectRowPrefix[] = "inspectRow:";
inline constexpr char kNodeFieldPrefix[] = "nodeField:";
inline constexpr char kCodeBlockPrefix[] = "codeBlock:";
inline constexpr char kCodeBlockTextName[] = "codeBlockText";
inline constexpr char kCodeBlockCopyName[] = "codeBlockCopy";

// Puts the text on the clipboard; while the view is mounted, says so in a notice.
void copyInspectText(const QPointer<StudioViewState>& view, const std::string& text);

class ComponentInspectDialog : public QDialog {
  Q_OBJECT
 public:
  ComponentInspectDialog(QPointer<StudioViewState> view, InspectValues values, QWidget* parent = nullptr);

  const InspectValues& values() const { return values_; }
  const InspectSnippets& snippets() const { return snippets_; }
  const std::string& promptText() const { return prompt_; }
  const std::string& copyAllText() const { return copyAll_; }

  QLineEdit* propertyField() const { return property_; }
  QLineEdit* valueField() const { return value_; }
  QPlainTextEdit* rawEditor() const { return raw_; }

  // The property edit with the fields' current texts; afterwards the raw editor shows the node again.
  void runPropertyEdit();
  // Saves the raw editor's text.
  void runRawSave();

 signals:
  // An edit started from the dialog has finished (saved, refreshed and confirmed).
  void editFinished();

 private:
  QWidget* buildContent();
  QWidget* codeBlock(const QString& title, const std::string& text);

  QPointer<StudioViewState> view_;
  InspectValues values_;
  InspectSnippets snippets_;
  std::string prompt_;
  std::string copyAll_;
  QLineEdit* property_ = nullptr;
  QLineEdit* value_ = nullptr;
  QPlainTextEdit* raw_ = nullptr;
};

// Opens the dialog for a node record and completes when it has closed. A `readValue` step is recorded
// first (the recorder keeps it only while it records).
QCoro::Task<> showInspectDialog(QPointer<StudioViewState> view, Json record);

// The secondary-click menu with its one item "Inspect", which opens the dialog. Nothing is shown for a
// view without a widget.
void showInspectMenu(StudioViewState& view, const Json& record, const QPoint& globalPos);

// Makes showInspectMenu the inspect gesture of every studio view.
void installComponentInspect();

}  // namespace korvane
