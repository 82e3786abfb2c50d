#pragma once
// The `text` and `selectableText` nodes: plain text from the node's bind or value, in the node's text
// style, with lines spaced by its line height. A selectable text can be selected and copied.

namespace korvane {

void registerTextNodeBuilders();

}  // namespace korvane
