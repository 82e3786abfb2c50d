#pragma once
// Plugins whose code keeps running out of time. Every time-out resets the worker and fails every
// other plugin's open request, so a plugin whose evaluations time out three times in a row is set
// aside for the rest of the session: its transform, its timers, its request hooks and its module
// evaluation no longer run. Only the plugin whose code ran out of time counts the time-out.

#include "core/error.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace korvane {

// Consecutive time-outs after which a plugin is set aside.
inline constexpr int kQuarantineTimeouts = 3;

// The sentence of the notice and the debug line; %1 is the plugin's name.
inline constexpr const char* kPluginQuarantinedNotice =
    "Plugin %1 ran out of time three times in a row and is stopped for this session.";

// The notice for one plugin.
QString pluginQuarantinedNotice(const std::string& pluginName);

// True when a failure's text is a time-out of the worker's time limit.
bool isTimeLimitFailure(const std::string& failureText);

// A time-out of a plugin command's code, with the same sentence, naming the plugin whose code ran:
// work that reaches another plugin's command (a timer's command that chains to it) counts the
// time-out against that plugin, not against itself.
class PluginCodeTimedOut : public AppException {
 public:
  PluginCodeTimedOut(const std::string& sentence, std::string pluginId, std::string pluginName)
      : AppException(sentence), pluginId_(std::move(pluginId)), pluginName_(std::move(pluginName)) {}
  const std::string& pluginId() const { return pluginId_; }
  const std::string& pluginName() const { return pluginName_; }

 private:
  std::string pluginId_;
  std::string pluginName_;
};

// Inside a catch block: the plugin a PluginCodeTimedOut being handled names, if it is one.
std::optional<std::string> timedOutPluginOfCurrent();

class PluginQuarantine : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The outcome of one evaluation of the plugin's code: an empty failure for success. A time-out
  // counts; any other outcome, except a restart caused by another plugin, clears the count.
  void noteOutcome(const std::string& pluginId, const std::string& pluginName, const std::string& failureText);
  bool isQuarantined(const std::string& pluginId) const { return quarantined_.count(pluginId) > 0; }

 signals:
  // Once per plugin and session, with the notice's text.
  void pluginQuarantined(const QString& pluginId, const QString& notice);

 private:
  std::map<std::string, int> timeoutsInARow_;
  std::set<std::string> quarantined_;
};

}  // namespace korvane
