/*
 * Paints a background and then a border from the stored decoration; setDecoration asks for a
 * repaint only when the new value differs.
 */
#include "renderer/node_box.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {

NodeBox::NodeBox(QWidget* parent) : QWidget(parent) {}

void NodeBox::setDecoration(const BoxDecoration& decoration) {
  if (decoration == decoration_) return;
  decoration_ = decoration;
  update();
}

void NodeBox::paintEvent(QPaintEvent*) {
  const auto& d = decoration_;
  if (!d.background && !d.border) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, d.radius > 0);
  const QRectF shape = QRectF(rect()).adjusted(d.margin, d.margin, -d.margin, -d.margin);
  if (d.background) {
    QPainterPath path;
    path.addRoundedRect(shape, d.radius, d.radius);
    painter.fillPath(path, *d.background);
  }
  if (!d.border) return;
  if (d.borderAllSides && d.borderWidth > 0) {
    QPen pen(*d.border, d.borderWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the outline moves in by half its width to stay inside the
    // shape: a width of 3 gives 1.5.
    const double inset = d.borderWidth / 2;
    painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), d.radius, d.radius);
    return;
  }
  // Both lines are 1 thick whatever borderWidth says, and they ignore the radius.
  if (d.borderTop) painter.fillRect(QRectF(shape.left(), shape.top(), shape.width(), 1), *d.border);
  if (d.borderBottom) painter.fillRect(QRectF(shape.left(), shape.bottom() - 1, shape.width(), 1), *d.border);
}

}  // namespace korvane
