#pragma once
// Controls that change a value on the mouse wheel (combo boxes, sliders, spin boxes) take the wheel
// only while they have keyboard focus. Without focus the wheel goes on to the page under the pointer,
// which scrolls, so a user scrolling past a control never changes what it holds.

class QWidget;

namespace korvane {

// Gives the control a click-or-tab focus policy (the wheel alone no longer focuses it) and passes its
// wheel events on to its parents while it has no focus.
void takeWheelOnlyWhenFocused(QWidget* control);

}  // namespace korvane
