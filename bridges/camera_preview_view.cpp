/*
 * Shows a live camera picture and drives it from three buttons. Construction builds the widgets
 * and begins initialising the renderer; a start then releases the old stream, opens a new one and
 * attaches it, and painting fetches the current frame whenever the renderer's listener has asked
 * for an update. The slow steps are detached coroutines holding a guarded pointer to the view,
 * which they must test again after a wait because the widget may be destroyed meanwhile.
 */
#include "bridges/camera_preview_view.h"

#include "core/error.h"
#include "core/tasks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

constexpr int kCardRadius = 14;
constexpr int kInset = 12;
constexpr int kStatusLines = 4;

// Stops the stream's tracks, audio first, one after another, then disposes it.
QCoro::Task<> releaseStream(std::shared_ptr<CaptureStream> stream) {
  // The pointer is held by value, so the stream lives on in the coroutine frame after the view has
  // let go of it. Null is accepted because a first start has no previous stream.
  if (!stream) co_return;
  std::vector<CaptureTrack> tracks = stream->audioTracks();
  for (const CaptureTrack& track : stream->videoTracks()) tracks.push_back(track);
  // The list is a copy, so stopping a track cannot disturb the loop.
  for (const CaptureTrack& track : tracks) co_await stream->stopTrack(track.id);
  co_await stream->dispose();
}

// A stream without video, or a label of blanks, gives an empty text, for which runStart shows the
// plain running status.
QString trimmedLabel(const std::shared_ptr<CaptureStream>& stream) {
  const std::vector<CaptureTrack> video = stream->videoTracks();
  return video.empty() ? QString() : QString::fromStdString(video.front().label).trimmed();
}

void paintCameraIcon(QPainter& painter, const QRect& area) {
  // All parts scale from a fifth of the shorter side: an area of 400 by 260 gives 52, hence a body
  // 78 wide and a lens of 31. Sides under 5 pixels give 0 and draw nothing.
  const int size = std::min(area.width(), area.height()) / 5;
  if (size <= 0) return;
  QRect body(0, 0, size * 3 / 2, size);
  body.moveCenter(area.center());
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 90));
  painter.drawRoundedRect(body, size / 6.0, size / 6.0);
  painter.drawRect(QRect(body.left() + size / 4, body.top() - size / 6, size / 2, size / 6));
  painter.setBrush(Qt::black);
  const int lens = size * 3 / 5;
  painter.drawEllipse(QRect(body.center().x() - lens / 2, body.center().y() - lens / 2, lens, lens));
}

}  // namespace

// The declaration order in the class matters: renderer_ is made from capture_, and facingMode_ is
// read from config_ because the parameter has been moved from by then.
CameraPreviewView::CameraPreviewView(std::shared_ptr<CameraCapture> capture, CameraPreviewConfig config,
                                     QWidget* parent)
    : QWidget(parent),
      capture_(std::move(capture)),
      config_(std::move(config)),
      renderer_(capture_->createRenderer()),
      status_(QString::fromLatin1(kCameraIdle)),
      facingMode_(config_.facingMode) {
  setFixedHeight(std::clamp(config_.height, kCameraPreviewMinHeight, kCameraPreviewMaxHeight));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kInset, kInset, kInset, kInset);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout();
  start_ = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), QString::fromLatin1(kStartLabel), this);
  stop_ = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop), QString::fromLatin1(kStopLabel), this);
  flip_ = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString::fromLatin1(kFlipLabel), this);
  for (QPushButton* button : {start_, stop_, flip_}) buttons->addWidget(button);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(start_, &QPushButton::clicked, this, [this] { startCameraPreview(); });
  connect(stop_, &QPushButton::clicked, this, [this] { stopCameraPreview(true); });
  connect(flip_, &QPushButton::clicked, this, [this] { flipCameraFacing(); });

  statusLine_ = new QLabel(this);
  statusLine_->setWordWrap(true);
  statusLine_->setStyleSheet(QStringLiteral(
      "QLabel { color: white; font-weight: bold; background: rgba(0, 0, 0, 150); border-radius: 8px; padding: 6px; }"));
  if (renderer_)
    renderer_->setFrameListener([guard = QPointer<CameraPreviewView>(this)] {
      // A pending initialisation also holds the renderer and can keep it alive longer than the
      // view.
      if (guard) guard->update();
    });
  setStatus(status_);
  // Comes last because the coroutine runs at once up to its first suspension and may already use
  // the buttons and the status line.
  startDetached(initCameraRenderer(this, renderer_), QStringLiteral("camera renderer"));
}

CameraPreviewView::~CameraPreviewView() {
  std::shared_ptr<CaptureStream> stream = std::exchange(stream_, nullptr);
  if (renderer_ && rendererReady_) {
    try {
      renderer_->detach();
    } catch (...) {
    }
  }
  // A destructor cannot wait, so a detached task takes over the stream and stops its tracks.
  if (stream) startDetached(releaseStream(std::move(stream)), QStringLiteral("camera stream release"));
  if (renderer_ && rendererReady_) renderer_->dispose();
}

QCoro::Task<> CameraPreviewView::initCameraRenderer(QPointer<CameraPreviewView> view,
                                                    std::shared_ptr<VideoRenderer> renderer) {
  std::string failure;
  try {
    co_await renderer->initialize();
  } catch (...) {
    failure = currentErrorText();
  }
  // The destructor left the renderer alone because rendererReady_ was still false, so one that did
  // initialise is disposed here.
  if (!view) {
    if (failure.empty()) renderer->dispose();
    co_return;
  }
  if (!failure.empty()) {
    view->initializing_ = false;
    view->setStatus(QString::fromLatin1(kCameraUnavailable) + QString::fromStdString(failure));
    co_return;
  }
  // Both flags must change before the autoplay start, which returns early while initializing_ is
  // set and opens nothing until rendererReady_ is.
  view->rendererReady_ = true;
  view->initializing_ = false;
  view->refreshControls();
  if (view->config_.autoplay) view->startCameraPreview();
}

void CameraPreviewView::startCameraPreview() {
  if (starting_ || initializing_) return;
  // Set before the status, so that the refreshControls call inside setStatus already shows the
  // starting label and disables Start and Flip. It also turns away a second start until runStart
  // clears it.
  starting_ = true;
  setStatus(QString::fromLatin1(kRequestingCamera));
  if (!rendererReady_) {
    starting_ = false;
    refreshControls();
    return;
  }
  CaptureConstraints constraints;
  constraints.audio = config_.audio;
  constraints.facingMode = facingMode_;
  startDetached(runStart(this, capture_, constraints), QStringLiteral("camera start"));
}

QCoro::Task<> CameraPreviewView::runStart(QPointer<CameraPreviewView> view, std::shared_ptr<CameraCapture> capture,
                                          CaptureConstraints constraints) {
  std::string failure;
  std::shared_ptr<CaptureStream> stream;
  try {
    // The stream shown so far goes first, without a status of its own.
    std::shared_ptr<CaptureStream> previous = std::exchange(view->stream_, nullptr);
    // The view needs no test yet, as nothing has been awaited. An error from detach is dropped so
    // that it cannot block the new start.
    try {
      view->renderer_->detach();
    } catch (...) {
    }
    view->refreshControls();
    // Waiting here keeps the view's old and new streams from being open together. An error while
    // releasing counts as a failed start.
    co_await releaseStream(std::move(previous));
    if (!view) co_return;
    stream = co_await capture->openStream(constraints);
    if (!view) {
      co_await releaseStream(std::move(stream));  // granted after the view went: nobody shows it
      co_return;
    }
    // Stored before attaching: if attach throws, the view still owns the stream, and Stop or the
    // destructor can release it.
    view->stream_ = stream;
    view->renderer_->attach(stream);
    const QString label = trimmedLabel(stream);
    view->setStatus(label.isEmpty() ? QString::fromLatin1(kCameraRunning) : QString::fromLatin1(kCameraRunningWith) + label);
  } catch (...) {
    failure = currentErrorText();
  }
  if (!view) co_return;
  if (!failure.empty()) view->setStatus(QString::fromLatin1(kCameraUnavailable) + QString::fromStdString(failure));
  view->starting_ = false;
  view->refreshControls();
  view->update();
}

void CameraPreviewView::stopCameraPreview(bool updateStatus) {
  // Emptying stream_ first lets refreshControls disable Stop at once, while the tracks are still
  // being stopped in the background.
  std::shared_ptr<CaptureStream> stream = std::exchange(stream_, nullptr);
  if (rendererReady_) {
    try {
      renderer_->detach();
    } catch (...) {
    }
  }
  if (stream) startDetached(releaseStream(std::move(stream)), QStringLiteral("camera stream release"));
  if (updateStatus) setStatus(QString::fromLatin1(kCameraStopped));
  refreshControls();
  update();
}

void CameraPreviewView::flipCameraFacing() {
  // Any mode other than "user", custom text included, flips to "user".
  facingMode_ = facingMode_ == "user" ? "environment" : "user";
  update();
  startCameraPreview();
}

void CameraPreviewView::updateConfig(CameraPreviewConfig config) {
  // Only a changed node value overrides the current camera. After a flip from "user" to
  // "environment", another config that still says "user" leaves "environment" in place.
  if (config.facingMode != config_.facingMode) facingMode_ = config.facingMode;
  config_ = std::move(config);
  setFixedHeight(std::clamp(config_.height, kCameraPreviewMinHeight, kCameraPreviewMaxHeight));
  update();
}

void CameraPreviewView::setStatus(const QString& status) {
  // The full text is kept so that a resize can shorten it afresh. The 12 covers the style sheet's
  // 6 pixels of padding on both sides: a label 212 wide allows 200 * 4 = 800 pixels of text.
  status_ = status;
  const QFontMetrics metrics(statusLine_->font());
  const int width = std::max(1, statusLine_->width() - 12);
  statusLine_->setText(metrics.elidedText(status, Qt::ElideRight, width * kStatusLines));
  statusLine_->setMaximumHeight(metrics.lineSpacing() * kStatusLines + 12);
  refreshControls();
}

// Works from the flags and stream_ alone, so it has to be called after a change to any of them.
void CameraPreviewView::refreshControls() {
  start_->setText(QString::fromLatin1(starting_ ? kStartingLabel : kStartLabel));
  start_->setEnabled(!initializing_ && !starting_);
  flip_->setEnabled(!initializing_ && !starting_);
  stop_->setEnabled(stream_ != nullptr);
}

QRect CameraPreviewView::pictureArea() const {
  // With a button hint of 30 the bar takes 30 + 24 = 54, which leaves 266 of a height of 320 for
  // the picture.
  const int buttonBar = start_->sizeHint().height() + 2 * kInset;
  return QRect(0, 0, width(), std::max(0, height() - buttonBar));
}

void CameraPreviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  statusLine_->setGeometry(kInset, kInset, std::max(0, width() - 2 * kInset), statusLine_->maximumHeight());
  statusLine_->adjustSize();
  // The width has to be settled before setStatus, which measures the label to shorten the text.
  statusLine_->setFixedWidth(std::max(0, width() - 2 * kInset));
  setStatus(status_);
}

void CameraPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(rect(), kCardRadius, kCardRadius);
  painter.fillPath(card, Qt::black);
  painter.setClipPath(card);
  const QRect area = pictureArea();
  const QImage frame = stream_ && renderer_ ? renderer_->currentFrame() : QImage();
  if (frame.isNull()) {
    paintCameraIcon(painter, area);
    return;
  }
  // Scaled to cover the area and cropped; the front camera's picture reads like a mirror.
  const QImage shown = mirrored() ? frame.mirrored(true, false) : frame;
  // A 640 by 480 frame in an area of 400 by 260 becomes 400 by 300; centred, it loses 20 pixels at
  // the top and at the bottom.
  const QSize covered = shown.size().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
  QRect target(QPoint(0, 0), covered);
  target.moveCenter(area.center());
  // Intersecting keeps the card's clip; replacing it would let the picture cover the rounded
  // corners.
  painter.setClipRect(area, Qt::IntersectClip);
  painter.drawImage(target, shown);
}

}  // namespace korvane
