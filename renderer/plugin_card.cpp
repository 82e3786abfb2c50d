/*
 * Draws a plugin's icon and texts directly and positions its child controls by hand, without a Qt
 * layout. The bottom row holds the status text, then the switch or the progress bar, with the
 * buttons at the right edge. place computes that row and runs after a resize and whenever a switch
 * or button is added. Painting and placement share statusRect, so the controls start just after
 * the painted status.
 */
#include "renderer/plugin_card.h"

#include "renderer/icon_set.h"

#include <QPainter>
#include <QProgressBar>
#include <QToolButton>

namespace korvane {

PluginCard::PluginCard() {
  setFrameShape(QFrame::StyledPanel);
  setMinimumHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("pluginToggling"));
  // An empty range makes QProgressBar show a busy indicator instead of a percentage.
  progress_->setRange(0, 0);
  progress_->setFixedSize(30, 8);
}

void PluginCard::setTexts(const QString& name, const QString& idLine, const QString& priority, const QString& status,
                          bool enabled) {
  // Unchanged texts return early, which avoids a needless repaint.
  if (name == name_ && idLine == idLine_ && priority == priority_ && status == status_ && enabled == enabled_) return;
  name_ = name;
  idLine_ = idLine;
  priority_ = priority;
  status_ = status;
  enabled_ = enabled;
  setProperty("pluginName", name);
  setProperty("pluginStatus", status);
  setProperty("pluginIdVersion", idLine);
  update();
}

void PluginCard::setSwitch(QWidget* control) {
  if (switch_ == control) return;
  switch_ = control;
  control->setParent(this);
  // setParent hides a widget, so it has to be shown again.
  control->show();
  place();
}

void PluginCard::setToggling(bool toggling) {
  // The progress bar and the switch share one spot in the row, so one is hidden while the other
  // shows.
  progress_->setVisible(toggling);
  if (switch_) switch_->setVisible(!toggling);
}

void PluginCard::addButton(QToolButton* button) {
  button->setParent(this);
  buttons_.push_back(button);
  place();
}

void PluginCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  place();
}

void PluginCard::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QPalette& pal = palette();
  const QColor iconColour = enabled_ ? pal.color(QPalette::Highlight) : pal.color(QPalette::PlaceholderText);
  painter.drawPixmap(QRect(kPad, kPad, 20, 20), setIconPixmap(QLatin1String(kIconExtension), iconColour, QSize(20, 20)));
  // Leaves room for the 20 pixel icon and a gap of 6.
  const int textLeft = kPad + 26;
  const int width = this->width() - textLeft - kPad;
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  painter.setPen(pal.color(QPalette::WindowText));
  painter.setFont(bold);
  const QFontMetrics boldMetrics(bold);
  painter.drawText(QRect(textLeft, kPad, width, boldMetrics.height()), Qt::AlignLeft,
                   boldMetrics.elidedText(name_, Qt::ElideRight, width));
  painter.setFont(font());
  const QFontMetrics metrics(font());
  int y = kPad + boldMetrics.height();
  for (const QString& line : {idLine_, priority_}) {
    painter.drawText(QRect(textLeft, y, width, metrics.height()), Qt::AlignLeft,
                     metrics.elidedText(line, Qt::ElideRight, width));
    y += metrics.height();
  }
  painter.drawText(statusRect(), Qt::AlignVCenter | Qt::AlignLeft, status_);
}

QRect PluginCard::statusRect() const {
  const QFontMetrics metrics(font());
  return QRect(kPad, height() - kPad - kButton, metrics.horizontalAdvance(status_) + 8, kButton);
}

void PluginCard::place() {
  // QRect::right() is left + width - 1. A status 50 pixels wide gives a rectangle of 58, so x
  // becomes kPad + 57 + 6 = kPad + 63.
  int x = statusRect().right() + 6;
  const int y = height() - kPad - kButton;
  if (switch_) {
    const QSize size = switch_->sizeHint();
    switch_->setGeometry(x, y + (kButton - size.height()) / 2, size.width(), size.height());
  }
  progress_->move(x, y + (kButton - progress_->height()) / 2);
  // Starts far enough left for the last button to end kPad from the edge; buttons keep the order
  // in which they were added.
  x = width() - kPad - kButton * static_cast<int>(buttons_.size());
  for (QToolButton* button : buttons_) {
    button->setGeometry(x, y, kButton, kButton);
    x += kButton;
  }
}

}  // namespace korvane
