/*
 * Draws one editor in a column on a studio fixture and works it through its live widgets. Building
 * the fixture adds an active request to the store, and render() must run before the lookups, which
 * search the current view anew on every call. Edits go in as keys or dialog clicks; the waiting
 * helpers then let the event loop run until the dialog is gone and no save is in flight, or five
 * seconds pass. After that a test reads the result from the shared `request`.
 */
#pragma once
// What the request editors' tests share: a studio view drawing one editor over an active request, the
// editor's grid and cells, its dialogs and the notices the view shows.

#include "studio_fixture.h"

#include "renderer/key_value_grid.h"
#include "renderer/request_editor_card.h"
#include "support/active_request.h"
#include "support/temp_support_dir.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {

class RequestEditorFixture {
 public:
  explicit RequestEditorFixture(std::string type) : type_(std::move(type)) {
    request = addActiveRequest(f.store);
  }

  void render() {
    f.render(Json{{"type", "column"}, {"id", "root"}, {"children", Json::array({Json{{"type", type_}}})}});
  }

  QWidget* grid() const { return keyValueGridIn(f.control(type_)); }
  int entryRows() const { return keyValueGridRowCount(grid()); }
  QLineEdit* cellAt(int row, int column) const { return qobject_cast<QLineEdit*>(keyValueGridControlAt(grid(), row, column)); }
  QLineEdit* cell(const std::string& id) const { return qobject_cast<QLineEdit*>(f.control(id)); }
  QPushButton* button(const std::string& id) const { return qobject_cast<QPushButton*>(f.control(id)); }

  void typeInto(QLineEdit* edit, const QString& text) {
    // Keyboard focus needs an active window, so it is activated before the edit takes the focus
    // and the keys.
    QApplication::setActiveWindow(f.window.get());
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  void submit(QLineEdit* edit) {
    QApplication::setActiveWindow(f.window.get());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    f.settle();
  }

  // The editor dialog that is open over the view, waited for up to a deadline.
  QDialog* openDialog() const {
    QDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
      // Hidden dialogs are passed over; with several visible, the last one found is kept.
      for (QDialog* d : f.view->findChildren<QDialog*>(QString::fromUtf8(kEditorDialogName)))
        if (d->isVisible()) found = d;
      return found != nullptr;
    }, 5000);
    return found;
  }
  // Answers the open two-field dialog; false when none opened.
  bool answerKeyValue(const QString& key, const QString& value, bool accept = true) {
    QDialog* d = openDialog();
    if (!d) return false;
    d->findChild<QLineEdit*>(QString::fromUtf8(kEditorDialogKeyField))->setText(key);
    d->findChild<QLineEdit*>(QString::fromUtf8(kEditorDialogValueField))->setText(value);
    d->findChild<QPushButton*>(QString::fromUtf8(accept ? kEditorDialogAccept : kEditorDialogCancel))->click();
    settleDialogs();
    return true;
  }
  bool answerJson(const QString& text, bool accept = true) {
    QDialog* d = openDialog();
    if (!d) return false;
    d->findChild<QPlainTextEdit*>(QString::fromUtf8(kEditorDialogJsonField))->setPlainText(text);
    d->findChild<QPushButton*>(QString::fromUtf8(accept ? kEditorDialogAccept : kEditorDialogCancel))->click();
    settleDialogs();
    return true;
  }
  // Lets a closed dialog's flow write, save and notify.
  void settleDialogs() {
    (void)QTest::qWaitFor([&] { return f.view->findChildren<QDialog*>(QString::fromUtf8(kEditorDialogName)).isEmpty(); },
                    5000);
    (void)QTest::qWaitFor([&] { return !f.store.saveState().inFlightSave; }, 5000);
    f.settle();
  }
  // A running count: take it before an edit and compare afterwards to see that a save pass
  // finished.
  int savesSoFar() { return f.store.saveState().completedPasses; }
  void waitForSaves() {
    (void)QTest::qWaitFor([&] { return !f.store.saveState().inFlightSave; }, 5000);
    f.settle();
  }

  // Members are built in this order: the support directory exists before the studio and outlives
  // it, and the notice spy needs the view that `f` makes.
  TempSupportDir support;
  StudioFixture f{QSize(800, 600)};
  std::shared_ptr<RequestRecord> request;
  QSignalSpy notices{&f.view->state(), &StudioViewState::noticeShown};

 private:
  std::string type_;
};

}  // namespace korvane::test
