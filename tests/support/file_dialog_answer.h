#pragma once
// Answers the real file dialogs the program opens, as a user would: the widget-based QFileDialog
// (never the platform's native one) is found on screen and accepted with a path or cancelled.

#include <QFileDialog>
#include <QString>

#include <optional>

namespace korvane::test {

// Makes every QFileDialog of the process the widget-based one, which a test can answer.
void useWidgetFileDialogs();

// The file dialog on screen, waiting up to deadlineMs for one to show; nullptr when none showed.
QFileDialog* shownFileDialog(int deadlineMs = 10000);

// Waits for the file dialog and answers it: `path` chosen and accepted, or cancelled when there is
// no path. False when no dialog showed before the deadline.
bool answerFileDialog(std::optional<QString> path, int deadlineMs = 10000);

}  // namespace korvane::test
