#pragma once
// The workspace shell's app bar: the drawer button, a title row (code icon and title) that scrolls
// sideways, and the toolbar of built-in controls, drawn in the theme's primary colour. The bar is
// built and repainted by WorkspaceShell members defined beside this header.

class QToolButton;
class QWidget;

namespace korvane {

constexpr char kColumnsTooltip[] = "Workspace columns";
constexpr char kToolsTooltip[] = "Open plugin tools";
constexpr char kThemeLabel[] = "Theme";
constexpr char kQaGridOnTooltip[] = "Turn QA grid on";
constexpr char kQaGridOffTooltip[] = "Turn QA grid off";
constexpr char kHiddenTargetsTooltip[] = "Show or hide UI by id";
constexpr char kInstallSamplesTooltip[] = "Install sample plugins";
constexpr char kSaveTooltip[] = "Save";
constexpr char kShowHiddenTooltip[] = "Show hidden UI";

// A flat 16-pixel tool button with an optional tooltip, as the shell's bars use.
QToolButton* shellToolButton(QWidget* parent, const char* tooltip);

}  // namespace korvane
