/*
 * Paints the shell's line icons in code, in the colour the caller gives. shellIcon prepares a
 * clear pixmap and an outline-only pen, and draw strokes the chosen shape in raw pixmap pixels, 0
 * to 32 on both axes. Nothing is cached, so each call paints again.
 */
#include "shell/shell_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvane {
namespace {

constexpr int kIconSize = 32;  // drawn at twice the 16-pixel size the buttons show

void drawGrid(QPainter& p) {
  p.drawRoundedRect(QRectF(5, 5, 22, 22), 3, 3);
  // The lines cut the 22-pixel square in thirds: 5 + 22/3 is about 12.33 and 5 + 44/3 about 19.66.
  for (double at : {12.33, 19.66}) {
    p.drawLine(QPointF(at, 5), QPointF(at, 27));
    p.drawLine(QPointF(5, at), QPointF(27, at));
  }
}

void draw(QPainter& p, ShellIcon kind) {
  switch (kind) {
    case ShellIcon::menu:
      for (double y : {9.0, 16.0, 23.0}) p.drawLine(QPointF(6, y), QPointF(26, y));
      break;
    case ShellIcon::code:
      p.drawPolyline(QPolygonF({QPointF(11, 9), QPointF(4, 16), QPointF(11, 23)}));
      p.drawPolyline(QPolygonF({QPointF(21, 9), QPointF(28, 16), QPointF(21, 23)}));
      p.drawLine(QPointF(18, 7), QPointF(14, 25));
      break;
    case ShellIcon::columns:
      p.drawRoundedRect(QRectF(4, 7, 24, 18), 2, 2);
      p.drawLine(QPointF(12, 7), QPointF(12, 25));
      p.drawLine(QPointF(20, 7), QPointF(20, 25));
      break;
    case ShellIcon::sliders:
      // Each pair is a track's height and its knob's x position.
      for (auto [y, knob] : {std::pair{9.0, 20.0}, {16.0, 11.0}, {23.0, 17.0}}) {
        p.drawLine(QPointF(5, y), QPointF(27, y));
        p.drawEllipse(QPointF(knob, y), 2.5, 2.5);
      }
      break;
    case ShellIcon::palette: {
      QPainterPath path;
      path.addEllipse(QPointF(16, 16), 11, 11);
      p.drawPath(path);
      for (QPointF dot : {QPointF(11, 12), QPointF(16, 9.5), QPointF(21, 12), QPointF(11.5, 19)})
        p.drawEllipse(dot, 1.3, 1.3);
      break;
    }
    case ShellIcon::grid:
      drawGrid(p);
      break;
    case ShellIcon::gridOff:
      drawGrid(p);
      p.drawLine(QPointF(4, 4), QPointF(28, 28));
      break;
    case ShellIcon::eye: {
      QPainterPath path;
      path.moveTo(4, 16);
      // A quadratic curve goes only halfway to its control point: from 16 towards 4 the upper lid
      // peaks at y = 10, and the lower one reaches 22.
      path.quadTo(16, 4, 28, 16);
      path.quadTo(16, 28, 4, 16);
      p.drawPath(path);
      p.drawEllipse(QPointF(16, 16), 4, 4);
      break;
    }
    case ShellIcon::puzzle: {
      QPainterPath path;
      path.moveTo(6, 10);
      path.lineTo(13, 10);
      // Angles run counter-clockwise from three o'clock, so 180 with a sweep of -180 goes over the
      // top and makes an outward knob; the arc below bulges to the right the same way.
      path.arcTo(QRectF(13, 5, 6, 6), 180, -180);
      path.lineTo(19, 10);
      path.lineTo(26, 10);
      path.lineTo(26, 17);
      path.arcTo(QRectF(23, 17, 6, 6), 90, -180);
      path.lineTo(26, 27);
      path.lineTo(6, 27);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case ShellIcon::save:
      p.drawPolygon(QPolygonF({QPointF(5, 5), QPointF(23, 5), QPointF(27, 9), QPointF(27, 27), QPointF(5, 27)}));
      p.drawRect(QRectF(10, 5, 11, 7));
      p.drawRect(QRectF(9, 17, 14, 10));
      break;
  }
}

}  // namespace

QIcon shellIcon(ShellIcon kind, const QColor& colour) {
  QPixmap pixmap(kIconSize, kIconSize);
  // A new pixmap's pixels are uninitialised, so it is cleared before drawing.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  draw(p, kind);
  p.end();
  // Set only after painting: a painter opened on a pixmap with ratio 2 would double every
  // coordinate and push the shapes past the edge. 32 pixels now show as 16.
  pixmap.setDevicePixelRatio(2.0);
  return QIcon(pixmap);
}

}  // namespace korvane
