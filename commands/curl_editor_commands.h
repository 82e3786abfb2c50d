#pragma once
// What the cURL editor of a studio view parses and applies with: the built-in "curlImport.parse"
// command, run at once through the plugin host's router (not the command queue), and its setFields
// answer carried out by the view's action dispatcher.

#include "renderer/curl_editor.h"

namespace korvane {

inline constexpr char kCurlParseCommand[] = "curlImport.parse";
inline constexpr char kCurlParserUnavailable[] = "cURL parser unavailable";

CurlEditorCallbacks curlEditorCallbacks(StudioViewState& view, std::string requestId);

}  // namespace korvane
