/*
 * Shows a resource picture in a widget that paints itself. describe reads the node into
 * ImageParams; update loads the pixmap, sets the size limits and leaves on the ImageBox what
 * paintEvent needs; paintEvent then asks fittedImageRect where to draw. An empty asset name
 * collapses the box to 0x0, an unreadable one shows the warning sign, and otherwise the picture is
 * drawn.
 */
#include "renderer/image_node.h"

#include "renderer/node_builder.h"
#include "renderer/node_values.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace korvane {
namespace {


class ImageBox : public QWidget {
 public:
  QPixmap pixmap;
  // Tells a failed load from no picture at all, since the pixmap is null in both cases.
  bool broken = false;
  ImageFit fit = ImageFit::contain;
  double radius = 14;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (broken) {
      const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
      // The sign is at most 24 pixels and shrinks with the box: in a 100x16 box it is 16 pixels
      // wide and starts at x 42, y 0.
      const int side = std::max(1, std::min({24, width(), height()}));
      icon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
      return;
    }
    if (pixmap.isNull() || box.isEmpty()) return;
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    // The clip follows the box, not the drawn picture. It cuts what cover or fitWidth push
    // outside, while a contained picture with free space beside it may keep square corners.
    painter.setClipPath(clip);
    const QSizeF source = pixmap.size();
    const QRectF target = fittedImageRect(fit, source, box);
    painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), source));
  }
};

struct ImageParams {
  QString asset;
  std::optional<double> width, height;
  ImageFit fit = ImageFit::contain;
  double radius = 14;
  QString semanticLabel;
};

// A relative name is taken from the resource root, so "img/a.png" becomes ":/img/a.png"; one that
// starts with a colon is used as it stands.
QString assetPath(const QString& asset) { return asset.startsWith(QLatin1Char(':')) ? asset : QStringLiteral(":/") + asset; }

class ImageBuilder : public NodeBuilder {
 public:
  void describe(RenderPass&, NodeDescription& d) const override {
    ImageParams p;
    p.asset = QString::fromStdString(textOf(d.node, "asset"));
    p.width = numberOf(d.node, "width");
    p.height = numberOf(d.node, "height");
    p.fit = imageFitOf(textOf(d.node, "fit"));
    p.radius = numberOf(d.node, "radius").value_or(14);
    const Json* label = find(d.node, "semanticLabel");
    p.semanticLabel = label && !label->is_null() ? QString::fromStdString(textForm(*label)) : QStringLiteral("Illustration");
    d.extra = p;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new ImageBox;
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* box = static_cast<ImageBox*>(control);
    const auto& p = std::any_cast<const ImageParams&>(d.extra);
    if (p.asset.isEmpty()) {
      box->pixmap = QPixmap();
      box->broken = false;
      // Fixes minimum and maximum at 0; a later build with an asset has to release both, as is
      // done below.
      box->setFixedSize(0, 0);
      return;
    }
    box->pixmap = QPixmap(assetPath(p.asset));
    box->broken = box->pixmap.isNull();
    box->fit = p.fit;
    box->radius = p.radius;
    box->setAccessibleName(p.semanticLabel);
    box->setAccessibleDescription(QStringLiteral("image"));
    const QSize natural = box->broken ? QSize(24, 24) : box->pixmap.size();
    // A fixed size from an earlier build stays in the limits until it is reset, so both are
    // released before the new ones are set. Otherwise a node that lost its width would keep the
    // old one.
    box->setMinimumSize(0, 0);
    box->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (p.width) box->setFixedWidth(std::max(0, roundPx(*p.width)));
    if (p.height) box->setFixedHeight(std::max(0, roundPx(*p.height)));
    if (!p.height) {
      // Without a given height, the height follows the picture's proportions: a 400x200 picture
      // with width 100 gets height 50, and with no width it gets 200. A broken picture counts as
      // 24x24. The test for a zero width guards the division.
      const double w = p.width ? *p.width : natural.width();
      const double h = natural.width() > 0 ? natural.height() * w / natural.width() : natural.height();
      box->setFixedHeight(std::max(0, roundPx(h)));
    }
    if (!p.width && p.height) box->setMinimumWidth(0);
    box->update();
  }
};

}  // namespace

ImageFit imageFitOf(const std::string& fit) {
  const QString lower = QString::fromStdString(fit).toLower();
  if (lower == "cover") return ImageFit::cover;
  if (lower == "fill") return ImageFit::fill;
  if (lower == "fitwidth") return ImageFit::fitWidth;
  return ImageFit::contain;
}

// A 200x100 picture in a 100x100 box is drawn at 100x50 from y 25 by contain and fitWidth, at
// 200x100 from x -50 by cover, and stretched to 100x100 by fill. A 100x200 picture tells the first
// two apart: contain shrinks it to 50x100, fitWidth keeps 100x200 and overflows the box.
QRectF fittedImageRect(ImageFit fit, const QSizeF& source, const QRectF& box) {
  QSizeF drawn = source;
  switch (fit) {
    case ImageFit::fill: drawn = box.size(); break;
    case ImageFit::cover: drawn = source.scaled(box.size(), Qt::KeepAspectRatioByExpanding); break;
    case ImageFit::fitWidth:
      // The lower bound of 1 keeps a source without width from dividing by zero.
      drawn = QSizeF(box.width(), source.height() * box.width() / std::max(1.0, source.width()));
      break;
    case ImageFit::contain: drawn = source.scaled(box.size(), Qt::KeepAspectRatio); break;
  }
  return QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                drawn.height());
}

void registerImageNodeBuilder() { registerNodeBuilder("image", std::make_shared<ImageBuilder>()); }

}  // namespace korvane
