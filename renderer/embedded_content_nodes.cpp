/*
 * Gathers the registration of the tabs, web view and camera preview builders into one call.
 */
#include "renderer/embedded_content_nodes.h"

#include "renderer/camera_preview_node.h"
#include "renderer/tabs_node.h"
#include "renderer/web_view_node.h"

namespace korvane {

void registerEmbeddedContentBuilders() {
  registerTabsNodeBuilder();
  registerWebViewNodeBuilder();
  registerCameraPreviewNodeBuilder();
}

}  // namespace korvane
