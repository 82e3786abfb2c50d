#pragma once
// The text and yes/no entry controls: `input` (also the editable form of `textarea`) and `checkbox`.
// An input shows the value at its bind path, writes what the user types back while it is typed, and
// commits it (queueing its change command) after a typing pause, or when the action key is pressed.
// Its text, caret and selection live in the view's text controller, so rebuilds never disturb typing.

#include "core/json.h"

#include <chrono>
#include <optional>

namespace korvane {

struct NodeDescription;
class RenderPass;

// Milliseconds of the auto-commit pause when a node gives none.
inline constexpr int kDefaultCommitDelayMs = 450;
// Replaces the default pause (tests); std::nullopt restores kDefaultCommitDelayMs.
void setDefaultCommitDelayForTesting(std::optional<int> milliseconds);

// Describes `node` as an input inside a render pass: used by the input builder and by editable textareas.
void describeInput(RenderPass& pass, NodeDescription& d);

void registerInputNodeBuilders();

}  // namespace korvane
