#pragma once
// The response panel: title, status and JSON button in one row, a thin progress bar while sending,
// and the "Body" / "Headers (<N>)" tabs with selectable monospace text. It draws the node maps of
// responseViewerNodes after the renderer has merged their runtime overrides; a piece missing from
// the maps is hidden.

#include "app/json.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;


namespace korvane {

class ResponsePanel : public QWidget {
  Q_OBJECT
 public:
  explicit ResponsePanel(QWidget* parent = nullptr);

  // nodes: {viewer, title, status, jsonButton, loading?, body, headers}; headerCount sets the tab label.
  void setNodes(const Json& nodes, int headerCount, std::string jsonText);

  QLabel* titleLabel() const { return title_; }
  QLabel* statusLabel() const { return status_; }
  QPushButton* jsonButton() const { return jsonButton_; }
  QProgressBar* loadingBar() const { return loading_; }
  QTabWidget* tabs() const { return tabs_; }
  QPlainTextEdit* bodyView() const { return body_; }
  QPlainTextEdit* headersView() const { return headers_; }
  QDialog* jsonDialog() const { return dialog_; }

  // Opens the "Response JSON" dialog with the text of the response shown at the last setNodes.
  void showResponseJsonDialog();

 private:
  static void setTextIfChanged(QPlainTextEdit* view, const QString& text);

  QLabel* title_;
  QLabel* status_;
  QPushButton* jsonButton_;
  QProgressBar* loading_;
  QTabWidget* tabs_;
  QPlainTextEdit* body_;
  QPlainTextEdit* headers_;
  QPointer<QDialog> dialog_;
  std::string jsonText_;
};

}  // namespace korvane
