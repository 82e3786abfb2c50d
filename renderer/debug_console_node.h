#pragma once
// The `debugConsole` node: a card showing the newest lines of the plugin debug log (the runtime-only
// plugin data list "pluginDebugLogs"), newest first, as selectable text. It reads the store at every
// build, so a new line shows as soon as the store notifies.

#include "core/json.h"

#include <QString>
#include <QStringList>

namespace korvane {

constexpr int kDebugConsoleLines = 40;
constexpr char kDebugConsoleTitle[] = "Plugin Debug Console";
constexpr char kNoDebugLogs[] = "No debug logs yet";

// The lines the console shows for a log value: at most the newest 40, newest first, each in its text
// form; none for an empty list or a value that is not a list.
QStringList debugConsoleLines(const Json& logs);

void registerDebugConsoleBuilder();

}  // namespace korvane
