#pragma once
// A start-up timing aid: with KORVANE_FRAME_LOG set, the program writes "korvane.frame <ms>" to
// standard error (milliseconds since the epoch) after each event-loop turn that painted a sizeable
// part of a window. Blinking carets and small hover updates do not count, so a launcher can take the
// last line before the program falls quiet as the moment its final frame was painted.

class QApplication;

namespace korvane {

inline constexpr char kFrameLogVariable[] = "KORVANE_FRAME_LOG";
inline constexpr char kFrameLogTag[] = "korvane.frame";

// Installs the log on the application when the variable is set; does nothing otherwise.
void installFrameLogWhenAsked(QApplication& app);

}  // namespace korvane
