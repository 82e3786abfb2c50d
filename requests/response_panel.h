#pragma once
// The response panel: arranges the controls of the response viewer's pieces (each drawn by the
// renderer as its own UI target) inside a box 260 high: the thin progress bar while sending, a row
// of title, status and JSON button, and the tabs "Body" and "Headers (<N>)" over the body and header
// views. It also opens the "Response JSON" dialog for the response it was last given.

#include "workspace/records.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QStackedWidget;
class QTabBar;

namespace korvane {

struct ResponsePanelPieces {
  QWidget* title = nullptr;
  QWidget* status = nullptr;
  QWidget* jsonButton = nullptr;
  QWidget* loading = nullptr;  // only while a request is being sent
  QWidget* body = nullptr;
  QWidget* headers = nullptr;
};

class ResponsePanel : public QWidget {
  Q_OBJECT
 public:
  explicit ResponsePanel(QWidget* parent = nullptr);

  // Puts the piece controls in their places (the panel does not own them: a control taken out is
  // left to whoever made it), sets the headers tab label and keeps the shown response for the dialog.
  void setPieces(const ResponsePanelPieces& pieces, int headerCount,
                 std::shared_ptr<const ResponseRecord> shown);

  QTabBar* tabBar() const { return tabBar_; }
  QStackedWidget* tabViews() const { return views_; }
  const ResponsePanelPieces& pieces() const { return pieces_; }
  QDialog* jsonDialog() const { return dialog_; }

  // Opens the "Response JSON" dialog for the response shown at the last setPieces (not modal in the
  // nested-loop sense: it is opened and the call returns).
  QDialog* showResponseJsonDialog();

 private:
  static void place(QBoxLayout* slot, QWidget*& current, QWidget* control, int stretch = 0);

  QBoxLayout* loadingSlot_;
  QBoxLayout* titleSlot_;
  QBoxLayout* statusSlot_;
  QBoxLayout* buttonSlot_;
  QBoxLayout* bodySlot_;
  QBoxLayout* headersSlot_;
  QTabBar* tabBar_;
  QStackedWidget* views_;
  ResponsePanelPieces pieces_;
  std::shared_ptr<const ResponseRecord> shown_;
  QPointer<QDialog> dialog_;
};

// The dialog titled "Response JSON": a read-only, selectable field 640 x 460 holding the text, and
// one "Close" action. Opened with open(); deleted when closed.
QDialog* openResponseJsonDialog(QWidget* parent, const QString& text);

}  // namespace korvane
