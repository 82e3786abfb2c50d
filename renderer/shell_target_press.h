#pragma once
// Trigger by id reaches the shell's own controls (the workspace tab bar's), which no studio view
// draws, through the presses their owner offers: for a target id of one of its controls, the owner
// gives what a press of that control does, even while the control itself is not made yet.

#include <QObject>

#include <functional>
#include <string>

namespace korvane {

// For a target id, what pressing it does; an empty function when the id is not one of the owner's.
using ShellTargetPresses = std::function<std::function<void()>(const std::string& targetId)>;

// Offers the owner's presses for as long as the owner lives (replacing what it offered before).
void offerShellTargetPresses(QObject* owner, ShellTargetPresses presses);

// The press of a shell control's target id, or an empty function when no owner knows the id.
std::function<void()> shellTargetPress(const std::string& targetId);

}  // namespace korvane
