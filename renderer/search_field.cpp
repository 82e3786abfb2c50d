/*
 * Connects a line edit to a controller and a string that belong to the view. A user's edit goes to
 * the controller, then to the string, and then a rebuild is scheduled; the controller's own
 * changes come back through its signal.
 */
#include "renderer/search_field.h"

#include "renderer/studio_view_state.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>

namespace korvane {

TextController* searchControllerOf(StudioViewState& view, TextController* StudioViewState::*controller) {
  if (!(view.*controller)) view.*controller = new TextController(&view);
  return view.*controller;
}

void bindSearchField(QLineEdit* edit, QAction* clear, StudioViewState& view,
                     TextController* StudioViewState::*controller, QString StudioViewState::*text) {
  QPointer<StudioViewState> viewRef(&view);
  TextController* shown = searchControllerOf(view, controller);
  edit->setText(shown->text());
  QObject::connect(edit, &QLineEdit::textEdited, edit, [viewRef, edit, controller, text](const QString& typed) {
    if (!viewRef) return;
    searchControllerOf(*viewRef, controller)->syncFromControl(typed, edit->cursorPosition());
    (*viewRef).*text = typed;
    viewRef->scheduleRebuild();
  });
  QObject::connect(clear, &QAction::triggered, edit, [viewRef, controller, text] {
    if (!viewRef) return;
    searchControllerOf(*viewRef, controller)->clear();
    ((*viewRef).*text).clear();
    viewRef->scheduleRebuild();
  });
  QObject::connect(shown, &TextController::textSet, edit, [edit](const QString& value) {
    // setText does not emit textEdited, so this cannot loop back into the typing handler. Skipping
    // equal text keeps the cursor in place, since setText moves it to the end.
    if (edit->text() != value) edit->setText(value);
  });
}

}  // namespace korvane
