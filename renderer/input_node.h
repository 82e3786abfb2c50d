#pragma once
// The text entry controls: `input` (also the editable form of `textarea`), one line or several. An
// input shows the value at its bind path and hands what the user types to its InputBinding. Its text,
// caret and selection live in the view's text controller, so rebuilds never disturb typing; a press
// outside a focused input releases its focus.

namespace korvane {

struct NodeDescription;
class RenderPass;

// Describes `node` as an input inside a render pass: used by the input builder and by editable textareas.
void describeInput(RenderPass& pass, NodeDescription& d);

void registerInputNodeBuilders();

}  // namespace korvane
