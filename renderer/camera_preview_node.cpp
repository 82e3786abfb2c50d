#include "renderer/camera_preview_node.h"

#include "renderer/camera_preview.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>

namespace korvane {

CameraPreviewOptions cameraPreviewOptionsOf(const Json& node) {
  CameraPreviewOptions options;
  options.height = std::clamp(numberOf(node, "height").value_or(kDefaultCameraPreviewHeight), kMinCameraPreviewHeight,
                              kMaxCameraPreviewHeight);
  options.audio = isTrue(find(node, "audio")) || isTrue(find(node, "allowMicrophone"));
  if (const Json* facing = find(node, "facingMode"); facing && !facing->is_null()) options.facingMode = textForm(*facing);
  options.autoplay = isTrue(find(node, "autoplay"));
  return options;
}

CameraPreviewView::CameraPreviewView(const CameraPreviewOptions& options, QWidget* parent)
    : QWidget(parent), options_(options), source_(makeCameraPreviewSource()), facingMode_(options.facingMode) {
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  setPalette(black);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  picture_ = new QStackedWidget;
  auto* placeholder = new QLabel;
  placeholder->setAlignment(Qt::AlignCenter);
  const QIcon camera = QIcon::fromTheme(QStringLiteral("camera-photo"));
  if (camera.isNull()) placeholder->setText(QStringLiteral("\U0001F4F7"));
  else placeholder->setPixmap(camera.pixmap(48, 48));
  video_ = new QVideoWidget;
  video_->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
  picture_->addWidget(placeholder);
  picture_->addWidget(video_);
  status_ = new QLabel(QString::fromLatin1(kCameraIdle));
  status_->setWordWrap(true);
  status_->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; background: rgba(0, 0, 0, 140);"
                                        " border-radius: 6px; padding: 4px 8px; }"));
  auto* buttons = new QHBoxLayout;
  start_ = new QPushButton(QString::fromLatin1(kCameraStart));
  stop_ = new QPushButton(QString::fromLatin1(kCameraStop));
  flip_ = new QPushButton(QString::fromLatin1(kCameraFlip));
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(flip_);
  layout->addWidget(status_);
  layout->addWidget(picture_, 1);
  layout->addLayout(buttons);
  connect(start_, &QPushButton::clicked, this, [this] { startCameraPreview(); });
  connect(stop_, &QPushButton::clicked, this, [this] { stopCameraPreview(); });
  connect(flip_, &QPushButton::clicked, this, [this] { flipCameraFacing(); });
  setFixedHeight(static_cast<int>(options.height));
  refreshControls();
  // The renderer is ready at once; autoplay starts on the next turn, outside the build that made the view.
  if (options.autoplay) {
    QPointer<CameraPreviewView> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->startCameraPreview();
    });
  }
}

CameraPreviewView::~CameraPreviewView() { stopCameraPreview(false); }

void CameraPreviewView::setOptions(const CameraPreviewOptions& options) {
  if (options.facingMode != options_.facingMode) facingMode_ = options.facingMode;
  options_ = options;
  setFixedHeight(static_cast<int>(options.height));
}

void CameraPreviewView::startCameraPreview() {
  if (starting_) return;
  starting_ = true;
  setStatus(QString::fromLatin1(kCameraRequesting));
  refreshControls();
  stopCameraPreview(false);
  try {
    const QString label = source_->start(CameraStreamRequest{options_.audio, facingMode_}, video_->videoSink()).trimmed();
    streaming_ = true;
    setStatus(label.isEmpty() ? QString::fromLatin1(kCameraRunning) : QString::fromLatin1(kCameraRunningWithLabel).arg(label));
  } catch (const std::exception& e) {
    setStatus(QString::fromLatin1(kCameraUnavailable).arg(QString::fromStdString(e.what())));
  }
  starting_ = false;
  refreshControls();
}

void CameraPreviewView::stopCameraPreview(bool updateStatus) {
  const bool had = streaming_;
  streaming_ = false;
  if (had) source_->stop();
  if (updateStatus) setStatus(QString::fromLatin1(kCameraStopped));
  refreshControls();
}

void CameraPreviewView::flipCameraFacing() {
  facingMode_ = facingMode_ == "user" ? "environment" : "user";
  startCameraPreview();
}

QString CameraPreviewView::status() const { return status_->text(); }

void CameraPreviewView::setStatus(const QString& status) { status_->setText(status); }

void CameraPreviewView::refreshControls() {
  start_->setText(QString::fromLatin1(starting_ ? kCameraStarting : kCameraStart));
  start_->setEnabled(!starting_);
  flip_->setEnabled(!starting_);
  stop_->setEnabled(streaming_);
  picture_->setCurrentIndex(streaming_ ? 1 : 0);
}

namespace {

class CameraPreviewBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext&) const override {
    return new CameraPreviewView(cameraPreviewOptionsOf(d.node));
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<CameraPreviewView*>(control)->setOptions(cameraPreviewOptionsOf(d.node));
  }
};

}  // namespace

void registerCameraPreviewNodeBuilder() {
  registerNodeBuilder("cameraPreview", std::make_shared<CameraPreviewBuilder>());
}

}  // namespace korvane
