#pragma once
// The `image` node: a picture from the application's resources, scaled into its box by its `fit` and
// clipped to rounded corners; a picture that cannot be read shows a warning sign.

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

void registerImageNodeBuilder();

}  // namespace korvane
