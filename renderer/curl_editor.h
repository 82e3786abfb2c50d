#pragma once
// The cURL editor: one multi-line field that shows the active request as a cURL command line and,
// when the user edits it, hands the text that stood still for 450 ms to a parser and applies what
// comes back. A generation counter drops every answer that a later edit, a replacement of the text
// or the editor's end made stale; the expected text keeps the editor's own apply from overwriting
// what the user typed.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace korvane {

class StudioViewState;

inline constexpr char kCurlNoRequest[] = "Create a request to edit cURL.";
inline constexpr char kCurlParseFailed[] = "Enter a valid cURL command.";
inline constexpr char kCurlUpdateFailed[] = "Could not update the request. Check that Import cURL is enabled.";
inline constexpr char kCurlHint[] = "Paste or edit cURL";
inline constexpr char kCurlSupportingText[] = "Stays in sync with the method, URL, headers and body.";
inline constexpr int kCurlDebounceMs = 450;

struct CurlEditorCallbacks {
  std::function<QCoro::Task<Json>(std::string)> parse;  // text -> result map of "curlImport.parse"
  std::function<QCoro::Task<>(Json)> apply;             // result map -> applied
};

class RequestCurlEditor : public QWidget {
  Q_OBJECT
 public:
  explicit RequestCurlEditor(CurlEditorCallbacks callbacks, QWidget* parent = nullptr);
  ~RequestCurlEditor() override;

  // The control was rebuilt with this request's id and generated text (`curlEditorDidUpdate`).
  void showRequest(const std::string& requestId, const QString& curl);

  QString text() const;
  QString errorText() const { return error_; }
  QPlainTextEdit* field() const { return field_; }
  int generation() const { return generation_; }
  void setDebounceMs(int ms);

 private:
  void onCurlTextChanged();
  static QCoro::Task<> applyComposerResult(QPointer<RequestCurlEditor> self, std::string text, int generation);
  void setError(const QString& error);

  CurlEditorCallbacks callbacks_;
  QPlainTextEdit* field_;
  QLabel* below_;
  QTimer* debounce_;
  std::string requestId_;
  QString curl_;
  QString error_;
  std::optional<QString> expected_;
  int generation_ = 0;
  std::string pendingText_;
  int pendingGeneration_ = 0;
  bool settingText_ = false;
};

// The parse and apply callbacks of an editor built for one request of a view (the command layer's).
using CurlEditorCallbackMaker = std::function<CurlEditorCallbacks(StudioViewState& view, std::string requestId)>;

// Registers the builder of "requestCurlEditor" nodes: the editor of the store's active request, keyed by
// its id so another request gets a fresh editor; the node's own keys are not read.
void registerRequestCurlEditorBuilder(CurlEditorCallbackMaker makeCallbacks);

}  // namespace korvane
