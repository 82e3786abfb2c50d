#pragma once
// The recorder toolbar (node type `workflowRecorderControls`): Record / Stop Recording, Play, Save and
// Load, each a core UI target, and a status line. Presses start the recorder's operations and record
// no step.

#include <string>

namespace korvane {

inline constexpr const char* kRecorderToolbarType = "workflowRecorderControls";
inline constexpr const char* kRecordButtonId = "workflowRecorderButton";
inline constexpr const char* kReplayButtonId = "workflowReplayRecordingButton";
inline constexpr const char* kSaveRecordingButtonId = "workflowSaveRecordingButton";
inline constexpr const char* kLoadRecordingButtonId = "workflowLoadRecordingButton";

inline constexpr const char* kRecordCaption = "Record";
inline constexpr const char* kStopRecordingCaption = "Stop Recording";
inline constexpr const char* kPlayCaption = "Play";
inline constexpr const char* kSaveCaption = "Save";
inline constexpr const char* kLoadCaption = "Load";
inline constexpr const char* kNoRecordingLoaded = "No recording loaded";

// "Recording... <n> step(s)", "No recording loaded" or "<n> step(s) ready".
std::string recorderStatusText(bool recording, std::size_t steps);

// Registers the toolbar's builders; the shell calls it once at start-up.
void registerWorkflowRecorderBuilders();

}  // namespace korvane
