#pragma once
// The reader of a server-sent event stream as the MCP client uses it: decoded text goes in as it
// arrives, split into lines at LF, CR or CRLF (also across chunks); the data lines of an event are
// joined with line feeds and handed out when the blank line that ends the event comes. Event names,
// ids, retry hints and comments are ignored, and so are events whose data is blank.

#include <QString>
#include <QStringList>

namespace korvane {

class McpEventStream {
 public:
  // Feeds decoded text; returns the data of every event it completed, in order.
  QStringList feed(const QString& text);

 private:
  void takeLine(const QString& line, QStringList& events);

  QString partial_;          // the start of a line whose end has not arrived
  bool skipLineFeed_ = false;  // the last chunk ended in CR: a LF opening the next one belongs to it
  QStringList data_;
};

}  // namespace korvane
