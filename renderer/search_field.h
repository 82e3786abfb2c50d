#pragma once
// A search field of a studio view: the line edit whose text is one of the view's search texts, kept
// in one of its text controllers so that it outlives the field.

#include <QString>

class QAction;
class QLineEdit;

namespace korvane {

class StudioViewState;
class TextController;

// The view's search controller held in `controller`, made at first use.
TextController* searchControllerOf(StudioViewState& view, TextController* StudioViewState::*controller);

// Ties `edit` and its `clear` action to the search held in `controller` and `text`: the field starts
// with the controller's text, typing and clearing update the controller and the text and rebuild the
// view, and a text set on the controller shows in the field.
void bindSearchField(QLineEdit* edit, QAction* clear, StudioViewState& view,
                     TextController* StudioViewState::*controller, QString StudioViewState::*text);

}  // namespace korvane
