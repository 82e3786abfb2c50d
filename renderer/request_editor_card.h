#pragma once
// What the request's headers and body editors share: the card (title, JSON button, key/value grid, add
// button, each part a UI target under "<editor>.<part>"), the text shown without an active request,
// and the two small dialogs they open, a key/value form and a JSON text box. The dialogs are
// window-modal over the studio view and are awaited on their close, never run in a nested loop.

#include "core/json.h"
#include "renderer/key_value_grid.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

class QDialog;

namespace korvane {

struct NodeDescription;
class RenderPass;
class StudioViewState;

inline constexpr const char* kNoRequestSelected = "No request selected";

// The object names of the dialogs' controls, by which tests and the recorder find them.
inline constexpr const char* kEditorDialogName = "requestEditorDialog";
inline constexpr const char* kEditorDialogKeyField = "requestEditorDialogKey";
inline constexpr const char* kEditorDialogValueField = "requestEditorDialogValue";
inline constexpr const char* kEditorDialogJsonField = "requestEditorDialogJson";
inline constexpr const char* kEditorDialogCancel = "requestEditorDialogCancel";
inline constexpr const char* kEditorDialogAccept = "requestEditorDialogAccept";

// One editor as the card shows it. `kind` is the editor's node type and target id ("headersEditor").
struct RequestEditorSetup {
  std::string kind;
  Json editorNode;  // the editor's node map
  std::string defaultTitle;
  Json jsonButtonNode;
  Json addButtonNode;
  std::string defaultAddText;
  KeyValueGridSetup grid;
  // What the two buttons start (each gets the view; they run while a request is being sent too).
  std::function<void(QPointer<StudioViewState>)> onJson;
  std::function<void(QPointer<StudioViewState>)> onAdd;
};

// Describes an editor node: "No request selected" without an active request, else the card. The
// editor's `kind` must have been registered with registerRequestEditorBuilder.
void describeRequestEditor(RenderPass& pass, NodeDescription& d, RequestEditorSetup setup);
// What a request editor's own node type draws: the frame around the card or the empty text.
void registerRequestEditorBuilder(const std::string& kind, std::function<void(RenderPass&, NodeDescription&)> describe);

// Decodes a JSON text as it is (not trimmed); a text that is no JSON fails with the reader's message.
Json decodeJsonText(const std::string& text);

// Shows a notice on the view when it is still mounted.
void showEditorNotice(const QPointer<StudioViewState>& view, const QString& text);

// The view widget that dialogs open over, or null when the view is gone.
QWidget* dialogParentOf(const QPointer<StudioViewState>& view);

// Fires `closed` once, when the dialog finishes or is destroyed, whichever comes first.
class EditorDialogWatch : public QObject {
  Q_OBJECT
 public:
  explicit EditorDialogWatch(QDialog* dialog);
  bool fired() const { return fired_; }
  int result() const { return result_; }
 signals:
  void closed();

 private:
  void fire(int result);
  bool fired_ = false;
  int result_ = 0;
};

// A dialog of two one-line fields, "Cancel" (no result) and a primary accept button (the two texts as
// typed). Nothing when the parent is gone or the dialog is dismissed.
QCoro::Task<std::optional<std::pair<QString, QString>>> askKeyValue(QPointer<QWidget> parent, QString title,
                                                                    QString keyLabel, QString valueLabel,
                                                                    QString acceptText);
// A dialog around one 560 x 420 multi-line field starting with `text`: "Cancel" and a primary
// "Apply". The text to apply, or nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askJsonText(QPointer<QWidget> parent, QString title, QString label, QString hint,
                                                QString text);

}  // namespace korvane
