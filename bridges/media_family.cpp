/*
 * Builds one media bridge on first use and wraps each view's existing media family in a runner on
 * it.
 */
#include "bridges/media_family.h"

#include "bridges/device_clients.h"
#include "bridges/media_bridge.h"
#include "bridges/platform_facilities.h"

#include <QCoreApplication>

namespace korvane {

namespace {

std::shared_ptr<MediaBridge> makeMediaBridge() {
  auto bridge = std::make_shared<MediaBridge>(makeSystemAudioRecorder(), makeSystemCameraCapture(), privateTemporaryDirectory);
  // Runs once, so without an application object at first use no quit hook is ever set.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    std::weak_ptr<MediaBridge> weak = bridge;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
      if (auto alive = weak.lock()) alive->discardRecordings();
    });
  }
  return bridge;
}

}  // namespace

std::shared_ptr<MediaBridge> sharedMediaBridge() {
  static const std::shared_ptr<MediaBridge> bridge = makeMediaBridge();
  return bridge;
}

ActionFamilyMaker mediaFamilyMaker() {
  return [](const ActionFamilyContext& context, ActionFamilies& families) {
    // The old `families.media` is read as an argument before the assignment replaces it.
    families.media = std::make_shared<MediaActionRunner>(sharedMediaBridge(), context.view, context.host, families.media);
  };
}

}  // namespace korvane
