#pragma once
// The `textarea` node: a read-only, monospaced preview of the node's text, cut to a number of
// characters and lines; an editable textarea is built as a multi-line input instead.

#include "core/json.h"

#include <string>

namespace korvane {

// The text a `textarea` preview shows: at most `limit` UTF-16 units, then the truncation line.
std::string textareaPreviewText(const std::string& content, const Json& node);
// The preview's limits after clamping: characters (240..6000, default 1600), lines (4..80, default 18).
int textareaPreviewLimit(const Json& node);
int textareaPreviewLines(const Json& node);
// Whether a `textarea` node is built as an editable input.
bool isEditableTextarea(const Json& node);

void registerTextareaNodeBuilder();

}  // namespace korvane
