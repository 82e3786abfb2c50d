#pragma once
// Starting a coroutine that nobody awaits: whatever escapes it is logged, never lost or rethrown.

#include <QCoro/QCoroTask>

#include <QString>

namespace korvane {

// Runs the task to completion in the background; an escaping exception becomes one log line
// "Uncaught error in <what>: <text>".
void startDetached(QCoro::Task<> task, const QString& what);

}  // namespace korvane
