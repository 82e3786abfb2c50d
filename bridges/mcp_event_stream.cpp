/*
 * Cuts text into lines and collects data lines until a blank one closes the event; the unfinished
 * line, the collected data and a pending CR live on between calls.
 */
#include "bridges/mcp_event_stream.h"

namespace korvane {

QStringList McpEventStream::feed(const QString& text) {
  QStringList events;
  qsizetype start = 0;
  if (skipLineFeed_ && text.startsWith(QChar('\n'))) start = 1;
  skipLineFeed_ = false;
  for (qsizetype i = start; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QChar('\n') && c != QChar('\r')) continue;
    partial_ += QStringView(text).mid(start, i - start);
    takeLine(std::exchange(partial_, QString()), events);
    if (c == QChar('\r')) {
      if (i + 1 < text.size()) {
        if (text[i + 1] == QChar('\n')) ++i;
      } else {
        // Whether a LF follows is not known yet; taken as a line end of its own, it would add a
        // blank line and end the event too early.
        skipLineFeed_ = true;
      }
    }
    start = i + 1;
  }
  partial_ += QStringView(text).mid(start);
  return events;
}

void McpEventStream::takeLine(const QString& line, QStringList& events) {
  if (line.isEmpty()) {
    if (data_.isEmpty()) return;
    QString data = data_.join(QChar('\n'));
    data_.clear();
    if (!data.trimmed().isEmpty()) events.push_back(std::move(data));
    return;
  }
  if (!line.startsWith(QStringLiteral("data:"))) return;
  QString rest = line.mid(5);
  // Only one space goes, so "data:  x" keeps " x".
  if (rest.startsWith(QChar(' '))) rest.remove(0, 1);
  data_.push_back(std::move(rest));
}

}  // namespace korvane
