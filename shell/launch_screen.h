#pragma once
// The first view of the application: runs the start-up sequence once and shows its progress, its
// failure, or, when it succeeds, the application root built on the started services.

#include "shell/startup.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace korvane {

constexpr char kLaunchTitle[] = "Korvane";
constexpr char kStartingText[] = "Starting Korvane...";
constexpr char kStartFailedHeading[] = "Korvane could not start.";

// Builds the application root for the started services. The root takes over the host.
using RootBuilder = std::function<QWidget*(const StartupServices& services, QWidget* parent)>;

class LaunchScreen : public QWidget {
  Q_OBJECT
 public:
  enum class State { Waiting, Failed, Done };

  // Without a root builder a plain widget that owns the host stands in for the root.
  LaunchScreen(StartupSteps steps, RootBuilder rootBuilder, QWidget* parent = nullptr);
  // Deletes the root and then the started store: no save of the store runs after its window is gone.
  ~LaunchScreen() override;

  State state() const { return state_; }
  QString errorText() const { return errorText_; }
  QWidget* root() const { return root_; }

 signals:
  void stateChanged(korvane::LaunchScreen::State state);

 private:
  friend struct LaunchScreenAccess;
  void showDone(const StartupServices& services);
  void showFailed(const QString& error);
  void setState(State state);
  // Goes once start-up has ended: its busy indicator and styled widgets are of no further use.
  void releaseWaitingPage();

  RootBuilder rootBuilder_;
  QStackedLayout* pages_ = nullptr;
  QWidget* waiting_ = nullptr;
  QWidget* root_ = nullptr;
  QPointer<WorkspaceStore> store_;
  State state_ = State::Waiting;
  QString errorText_;
};

}  // namespace korvane
