#pragma once
// The small line icons of the workspace shell's app bar, drawn in code so they look the same on every
// desktop whatever icon theme it has.

#include <QColor>
#include <QIcon>

namespace korvane {

enum class ShellIcon { menu, code, columns, sliders, palette, grid, gridOff, eye, puzzle, save };

QIcon shellIcon(ShellIcon kind, const QColor& colour);

}  // namespace korvane
