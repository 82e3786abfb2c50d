#pragma once
// Targets and the workflow recorder as the studio's actions reach them: triggering a target by id or
// a built-in one, and recording what a user does.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <string>

namespace korvane {

class StudioTargets {
 public:
  virtual ~StudioTargets() = default;

  virtual QCoro::Task<> triggerTargetById(std::string targetId) = 0;
  // A built-in target such as "requestTabsFixed.newTab"; true when it did something worth a refresh.
  virtual QCoro::Task<bool> triggerBuiltInTarget(std::string targetId) = 0;
  // One step of the recording in progress (ignored when nothing records).
  virtual void recordInteraction(std::string kind, Json values) = 0;
  virtual void startRecording() = 0;
  virtual QCoro::Task<> stopRecordingWithPrompt() = 0;
};

}  // namespace korvane
