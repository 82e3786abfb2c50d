/*
 * Shows a live camera picture with controls and a status line, built from a node's options.
 * Starting a preview stops the old stream, makes the source if there is none yet, and passes it a
 * callback that puts each frame into the picture widget. The streaming and starting flags and the
 * current facing mode are the shared state; refreshControls derives the buttons, the visible page
 * and the mirroring from them, so it has to run after they change. Failures to start end up as
 * status text.
 */
#include "renderer/camera_preview_node.h"

#include "renderer/camera_preview.h"
#include "renderer/icon_set.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

constexpr int kCardRadius = 12;
constexpr int kStatusInset = 8;

// The text as the status line shows it in `width`: wrapped at words, at most `maxLines` lines, the
// last cut with an ellipsis when the text goes on.
QString statusLines(const QString& text, const QFont& font, int width, int maxLines) {
  // Before the label has a usable width the text is returned uncut; the resize event that brings a
  // width cuts it.
  if (width <= 0) return text;
  const QFontMetrics metrics(font);
  QString breaks = text;
  breaks.replace(QLatin1Char('\n'), QChar::LineSeparator);  // the text's own line breaks count too
  QTextLayout layout(breaks, font);
  QTextOption option;
  // A single word longer than the line is broken inside instead of running over the edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The line has no extent until its width is set, so this comes before its start and length are
    // used.
    line.setLineWidth(width);
    // With `maxLines` 4 and three lines collected, the fourth takes all the remaining text, folded
    // to single spaces, and gets an ellipsis only if that does not fit.
    if (lines.size() == maxLines - 1) {
      lines << metrics.elidedText(breaks.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    lines << breaks.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// The attribute tells Qt that paintEvent covers the whole widget, which is why painting begins by
// filling it with black.
CameraPictureView::CameraPictureView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// Only the newest frame is kept. Qt merges pending updates, so frames that arrive faster than the
// widget paints are skipped.
void CameraPictureView::showFrame(const QImage& frame) {
  frame_ = frame;
  update();
}

void CameraPictureView::setMirrored(bool mirrored) {
  if (mirrored == mirrored_) return;
  mirrored_ = mirrored;
  update();
}

void CameraPictureView::clear() {
  frame_ = QImage();
  update();
}

void CameraPictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const QImage& image = frame_;
  if (image.isNull() || width() <= 0 || height() <= 0) return;
  // Cover: the frame's middle part of the area's proportions, scaled to fill it.
  const double scale = std::max(double(width()) / image.width(), double(height()) / image.height());
  // The visible part in frame pixels. For a 640 by 480 frame in a 300 by 300 area the scale is
  // max(0.469, 0.625) = 0.625, so 480 by 480 pixels show, starting at x = 80.
  const QSizeF shown(width() / scale, height() / scale);
  const QRectF source(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
  if (mirrored_) {
    // Together these map x to width - x. The flip alone would draw the picture to the left of the
    // widget.
    painter.translate(width(), 0);
    painter.scale(-1, 1);
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect()), image, source);
}

CameraPreviewOptions cameraPreviewOptionsOf(const Json& node) {
  CameraPreviewOptions options;
  // A height of 100 becomes 280 and one of 1000 becomes 720.
  options.height = std::clamp(numberOf(node, "height").value_or(kDefaultCameraPreviewHeight), kMinCameraPreviewHeight,
                              kMaxCameraPreviewHeight);
  options.audio = isTrue(find(node, "audio")) || isTrue(find(node, "allowMicrophone"));
  if (const Json* facing = find(node, "facingMode"); facing && !facing->is_null()) options.facingMode = textForm(*facing);
  options.autoplay = isTrue(find(node, "autoplay"));
  return options;
}

CameraPreviewView::CameraPreviewView(const CameraPreviewOptions& options, QWidget* parent)
    : QWidget(parent), options_(options), facingMode_(options.facingMode) {
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  setPalette(black);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  picture_ = new QStackedWidget;
  auto* placeholder = new QLabel;
  placeholder->setAlignment(Qt::AlignCenter);
  placeholder->setPixmap(setIconPixmap(kIconCamera, placeholder->palette().color(QPalette::WindowText), QSize(48, 48)));
  video_ = new CameraPictureView;
  // The order matters: refreshControls selects page 0 for the placeholder and page 1 for the
  // video.
  picture_->addWidget(placeholder);
  picture_->addWidget(video_);
  // The status line lies over the top of the picture, inset from its sides.
  pictureArea_ = new QWidget;
  auto* stack = new QGridLayout(pictureArea_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(picture_, 0, 0);
  auto* overlay = new QVBoxLayout;
  overlay->setContentsMargins(kStatusInset, kStatusInset, kStatusInset, kStatusInset);
  status_ = new QLabel(pictureArea_);
  status_->setContentsMargins(8, 4, 8, 4);
  QFont bold = status_->font();
  bold.setBold(true);
  status_->setFont(bold);
  // The text's own width is ignored, so a long status cannot widen the view; the layout sets the
  // width and the text is cut to it.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 140); border-radius: 6px; }"));
  status_->installEventFilter(this);
  overlay->addWidget(status_);
  overlay->addStretch(1);
  // Shares the grid cell of the picture, so the two overlap, and the raise below keeps the status
  // line on top.
  stack->addLayout(overlay, 0, 0);
  status_->raise();
  auto* buttons = new QHBoxLayout;
  start_ = new QPushButton(QString::fromLatin1(kCameraStart));
  stop_ = new QPushButton(QString::fromLatin1(kCameraStop));
  flip_ = new QPushButton(QString::fromLatin1(kCameraFlip));
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(flip_);
  layout->addWidget(pictureArea_, 1);
  layout->addLayout(buttons);
  connect(start_, &QPushButton::clicked, this, [this] { startCameraPreview(); });
  connect(stop_, &QPushButton::clicked, this, [this] { stopCameraPreview(); });
  connect(flip_, &QPushButton::clicked, this, [this] { flipCameraFacing(); });
  setFixedHeight(static_cast<int>(options.height));
  // These two calls use the label, the buttons and the picture pages, so they come after all of
  // them are made.
  setStatus(QString::fromLatin1(kCameraIdle));
  refreshControls();
  // The renderer is ready at once; autoplay starts on the next turn, outside the build that made the view.
  if (options.autoplay) {
    QPointer<CameraPreviewView> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->startCameraPreview();
    });
  }
}

// Runs while the child widgets still exist, since Qt deletes them later in the base destructor;
// stopping touches the picture and the buttons.
CameraPreviewView::~CameraPreviewView() { stopCameraPreview(false); }

void CameraPreviewView::setOptions(const CameraPreviewOptions& options) {
  // Follows the node only when the node's own value changes. If the node says "user" and the user
  // flipped to "environment", an update that still says "user" leaves "environment" in place.
  if (options.facingMode != options_.facingMode) facingMode_ = options.facingMode;
  options_ = options;
  setFixedHeight(static_cast<int>(options.height));
  refreshControls();
}

void CameraPreviewView::startCameraPreview() {
  // Ignores a second start made while the first is still inside the source's start call.
  if (starting_) return;
  starting_ = true;
  setStatus(QString::fromLatin1(kCameraRequesting));
  refreshControls();
  // Releases the running stream before asking for another. Passing false keeps the "Requesting"
  // text set above.
  stopCameraPreview(false);
  try {
    // Made once and kept for later starts. Inside the try block, so a failure to make it is also
    // shown as status.
    if (!source_) source_ = makeCameraPreviewSource();
    // The callback holds the picture weakly, so a frame that comes after the widget is gone is
    // dropped.
    QPointer<CameraPictureView> picture(video_);
    const QString label = source_
                              ->start(CameraStreamRequest{options_.audio, facingMode_},
                                      [picture](const QImage& frame) {
                                        if (picture) picture->showFrame(frame);
                                      })
                              .trimmed();
    // Set only once start has returned. If it throws, the flag stays false from the stop above and
    // the placeholder is shown.
    streaming_ = true;
    setStatus(label.isEmpty() ? QString::fromLatin1(kCameraRunning) : QString::fromLatin1(kCameraRunningWithLabel).arg(label));
  } catch (const std::exception& e) {
    setStatus(QString::fromLatin1(kCameraUnavailable).arg(QString::fromStdString(e.what())));
  }
  // Reached after success and after a caught failure, so the Start button becomes usable again.
  starting_ = false;
  refreshControls();
}

void CameraPreviewView::stopCameraPreview(bool updateStatus) {
  const bool had = streaming_;
  streaming_ = false;
  // `streaming_` is true only after a successful start, so the source exists here. It is stopped
  // before the picture is cleared, so that no late frame fills the picture again.
  if (had) source_->stop();
  video_->clear();
  if (updateStatus) setStatus(QString::fromLatin1(kCameraStopped));
  refreshControls();
}

void CameraPreviewView::flipCameraFacing() {
  // Any mode other than "user" flips to "user", including texts that are not "environment". The
  // start below also runs when no stream was active, so flipping a stopped preview starts it.
  facingMode_ = facingMode_ == "user" ? "environment" : "user";
  startCameraPreview();
}

QString CameraPreviewView::status() const { return statusText_; }

void CameraPreviewView::setStatus(const QString& status) {
  // The whole text is kept, since the label holds only the cut form and a wider line may have room
  // for more. status() returns this one.
  statusText_ = status;
  showStatus();
}

void CameraPreviewView::showStatus() {
  // Uses the width inside the label's margins, which is the room the text really has.
  status_->setText(statusLines(statusText_, status_->font(), status_->contentsRect().width(), kCameraStatusMaxLines));
}

void CameraPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
  painter.fillPath(card, Qt::black);
}

// Cutting the text again may change the label's height but not its width, because its horizontal
// size policy ignores the text, so the resizing settles.
bool CameraPreviewView::eventFilter(QObject* watched, QEvent* event) {
  // The line's width comes from the picture area's layout: its cut follows every change of it.
  if (watched == status_ && event->type() == QEvent::Resize) showStatus();
  return QWidget::eventFilter(watched, event);
}

void CameraPreviewView::refreshControls() {
  start_->setText(QString::fromLatin1(starting_ ? kCameraStarting : kCameraStart));
  // Start stays enabled while a stream runs; pressing it then restarts the stream with the current
  // options.
  start_->setEnabled(!starting_);
  flip_->setEnabled(!starting_);
  stop_->setEnabled(streaming_);
  picture_->setCurrentIndex(streaming_ ? 1 : 0);
  video_->setMirrored(facingMode_ == "user");
}

namespace {

class CameraPreviewBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext&) const override {
    return new CameraPreviewView(cameraPreviewOptionsOf(d.node));
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    // The cast relies on the control being one that create made. The existing view is kept, so its
    // stream and flipped mode survive the update.
    static_cast<CameraPreviewView*>(control)->setOptions(cameraPreviewOptionsOf(d.node));
  }
};

}  // namespace

void registerCameraPreviewNodeBuilder() {
  registerNodeBuilder("cameraPreview", std::make_shared<CameraPreviewBuilder>());
}

}  // namespace korvane
