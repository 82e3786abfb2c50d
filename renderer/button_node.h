#pragma once
// The `button` node: a push button with the node's label, sizes and colours. A press is reported to
// the view's node events; the button is disabled when the node says so and while the store is sending.

namespace korvane {

class StudioViewState;

// Whether the view's store is sending a request; buttons and icon buttons are disabled meanwhile.
bool storeSending(const StudioViewState& view);

void registerButtonNodeBuilder();

}  // namespace korvane
