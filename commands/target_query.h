#pragma once
// The answer of "ui.triggerTarget:<query>": the command of the best-matching actionable node of the
// app definition, run.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <string>

namespace korvane {

class TargetQuery {
 public:
  virtual ~TargetQuery() = default;

  // The query is taken as it is, untrimmed.
  virtual QCoro::Task<Json> queryUiTarget(std::string query) = 0;
};

}  // namespace korvane
