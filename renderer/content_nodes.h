#pragma once
// The content nodes the dispatcher builds itself: `text`, `selectableText`, `image`, `button`,
// `iconButton`, `textarea` (a read-only preview, or an input when editable), `divider` and `spacer`.
// Buttons hand their presses to the press handlers and are disabled while the store is sending.

#include "core/json.h"

#include <QRectF>
#include <QSizeF>

#include <string>

namespace korvane {

// How an `image` scales its picture into its box: `fit` compared without regard to case, anything
// unknown keeps the whole picture inside the box.
enum class ImageFit { contain, cover, fill, fitWidth };
ImageFit imageFitOf(const std::string& fit);
// Where the picture is drawn, centred in the box (the box clips what lies outside).
QRectF fittedImageRect(ImageFit fit, const QSizeF& source, const QRectF& box);

// The text a `textarea` preview shows: at most `limit` UTF-16 units, then the truncation line.
std::string textareaPreviewText(const std::string& content, const Json& node);
// The preview's limits after clamping: characters (240..6000, default 1600), lines (4..80, default 18).
int textareaPreviewLimit(const Json& node);
int textareaPreviewLines(const Json& node);
// Whether a `textarea` node is built as an editable input.
bool isEditableTextarea(const Json& node);

void registerContentNodeBuilders();

}  // namespace korvane
