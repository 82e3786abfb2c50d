#pragma once
// Registers the builders of the content and entry nodes (text, images, buttons, inputs, check boxes,
// text areas, dividers, spacers) and connects bound-input flushes to the bound-value writer.

namespace korvane {

void registerBasicContentBuilders();

}  // namespace korvane
