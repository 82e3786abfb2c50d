#pragma once
// The node types that host other content: `tabs`, `webview` and `cameraPreview`.

namespace korvane {

void registerEmbeddedContentBuilders();

}  // namespace korvane
