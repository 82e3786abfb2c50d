/*
 * Fits a URL into a pixel width by dropping characters from its start, and paints it as one line
 * that copies the URL on a left click. Each paint calls shownText, which measures with the
 * widget's font at its current width and leaves the cutting to fitUrlTail, so no shortened text is
 * kept. The stored URL stays whole, and it is what a click puts on the clipboard.
 */
#include "renderer/request_row_url.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>
#include <vector>

namespace korvane {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// Where each grapheme cluster of the text starts, and the text's end.
std::vector<int> graphemeBounds(const QString& text) {
  std::vector<int> bounds;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // The end of the text is pushed after the loop, so n clusters give n + 1 bounds and an empty
  // text gives just {0}.
  for (int at = 0; at >= 0 && at < text.size(); at = static_cast<int>(finder.toNextBoundary()))
    bounds.push_back(at);
  bounds.push_back(static_cast<int>(text.size()));
  return bounds;
}

QFont lineFont(const QFont& base) {
  QFont font = base;
  font.setFamily(QStringLiteral("monospace"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  return font;
}

}  // namespace

QString fitUrlTail(const QString& url, std::optional<double> width, const TextWidth& measure) {
  const QString text = url.isEmpty() ? QString::fromUtf8(kNoUrlText) : url;
  if (!width || std::isinf(*width)) return text;
  const double limit = *width - 2;
  if (measure(text) <= limit) return text;
  const std::vector<int> bounds = graphemeBounds(text);
  const int count = static_cast<int>(bounds.size()) - 1;
  const auto tail = [&](int n) { return kEllipsis + text.mid(bounds[count - n]); };
  // Binary search for the most clusters that fit. The whole text has already failed, so 10
  // clusters start with hi = 9 and mid = 5. Rounding mid up lets lo = mid make progress when hi is
  // lo + 1. If nothing fits, lo stays 0 and the ellipsis alone is returned, even when it is wider
  // than the limit.
  int lo = 0, hi = count - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (measure(tail(mid)) > limit) hi = mid - 1;
    else lo = mid;
  }
  return tail(lo);
}

RequestUrlLine::RequestUrlLine(QWidget* parent) : QWidget(parent) {
  setFont(lineFont(font()));
  // The horizontal hint is ignored, so a long URL cannot push the row wider.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void RequestUrlLine::setUrl(const QString& url) {
  // An empty URL equals the initial url_, so the tooltip test lets the first call through to set
  // the placeholder texts.
  if (url == url_ && !toolTip().isEmpty()) return;
  url_ = url;
  setToolTip(url.isEmpty() ? QString::fromUtf8(kNoUrlText) : url);
  setAccessibleName(url.isEmpty() ? QString::fromUtf8(kNoUrlText) : url);
  setAccessibleDescription(url.isEmpty() ? QString() : QString::fromUtf8(kCopyRequestUrlLabel));
  setCursor(url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

void RequestUrlLine::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

QString RequestUrlLine::shownText() const {
  const QFontMetricsF metrics(font());
  return fitUrlTail(url_, width(), [&](const QString& text) { return metrics.horizontalAdvance(text); });
}

QSize RequestUrlLine::sizeHint() const {
  const QFontMetricsF metrics(font());
  const QString text = url_.isEmpty() ? QString::fromUtf8(kNoUrlText) : url_;
  // The 2 extra pixels match the 2 that fitUrlTail takes off, so a line at its hinted width shows
  // its text whole.
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 2,
               static_cast<int>(std::ceil(metrics.height() * 1.2)));
}

QSize RequestUrlLine::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void RequestUrlLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(colour_.isValid() ? colour_ : palette().color(QPalette::PlaceholderText));
  painter.setClipRect(rect());
  painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
}

void RequestUrlLine::mousePressEvent(QMouseEvent* event) {
  // The press is taken here so that the row under the line does not open the request.
  event->accept();
}

void RequestUrlLine::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || url_.isEmpty() || !rect().contains(event->position().toPoint())) return;
  QGuiApplication::clipboard()->setText(url_);
  if (copied) copied();
}

}  // namespace korvane
