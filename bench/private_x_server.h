#pragma once
// An X server of the benchmark's own (Xvfb on the first free display), for programs it starts as
// separate processes: no other window on the display, and no display needed to run the benchmark.
// Make one in main, while the application exists; xServer() is that one.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

namespace korvane::bench {

class XServer;
inline XServer*& currentXServer() {
  static XServer* server = nullptr;
  return server;
}

class XServer {
 public:
  XServer() {
    currentXServer() = this;
    // With -displayfd the server picks a free display and writes its number to that descriptor.
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    server_.start();
    QElapsedTimer waited;
    waited.start();
    while (display_.isEmpty() && waited.elapsed() < 10000 && server_.state() != QProcess::NotRunning) {
      server_.waitForReadyRead(100);
      const QByteArray out = server_.readAllStandardOutput().trimmed();
      if (!out.isEmpty()) display_ = QStringLiteral(":") + QString::fromLatin1(out);
    }
  }
  ~XServer() {
    currentXServer() = nullptr;
    server_.terminate();
    if (!server_.waitForFinished(3000)) server_.kill();
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":<n>", or empty when the server did not start (Xvfb missing).
  QString display() const { return display_; }

 private:
  QProcess server_;
  QString display_;
};

inline XServer& xServer() { return *currentXServer(); }

}  // namespace korvane::bench
