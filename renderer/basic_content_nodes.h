#pragma once
// Plain builders for `text` and `input` nodes: the text with its node text style, and a one-line
// input bound to the store that keeps its text, caret and undo history across rebuilds. They are
// registered only when no complete builder for these types is registered.

namespace korvane {

void registerBasicContentBuilders();

}  // namespace korvane
