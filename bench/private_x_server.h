#pragma once
// An X server of the benchmark's own (Xvfb on the first free display) and a session bus, for
// programs it starts as separate processes: no other window on the display, no display needed to run
// the benchmark, and no wait for a session bus that is not there (Qt's accessibility asks for one as
// the first label is set, and gives up only after a time-out). Make one in main, while the application
// exists; xServer() is that one, and environment() what a program started on it needs.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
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
    bus_.setProgram(QStringLiteral("dbus-daemon"));
    bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    bus_.start();
    waited.restart();
    while (busAddress_.isEmpty() && waited.elapsed() < 10000 && bus_.state() != QProcess::NotRunning) {
      bus_.waitForReadyRead(100);
      busAddress_ = QString::fromLatin1(bus_.readAllStandardOutput().trimmed());
    }
  }
  ~XServer() {
    currentXServer() = nullptr;
    bus_.terminate();
    if (!bus_.waitForFinished(3000)) bus_.kill();
    server_.terminate();
    if (!server_.waitForFinished(3000)) server_.kill();
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":<n>", or empty when the server did not start (Xvfb missing).
  QString display() const { return display_; }

  // The system environment with this display and bus.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!busAddress_.isEmpty()) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    if (!env.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
      env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox"));
    return env;
  }

 private:
  QProcess server_;
  QProcess bus_;
  QString display_;
  QString busAddress_;
};

inline XServer& xServer() { return *currentXServer(); }

}  // namespace korvane::bench
