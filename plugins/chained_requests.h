#pragma once
// A chained request: asked for by an afterResponse hook, sent through the before-request hooks, and
// its response run through the after-response hooks in turn, which may chain again. Chains are cut at
// a fixed depth, so hooks that keep asking for one another cannot send without end.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace korvane {

struct AfterResponseRun;

inline constexpr const char* kChainedRequestName = "Plugin Chained Request";
// Chained requests that may nest inside one another below the first after-response run.
inline constexpr int kMaxChainedRequestDepth = 8;
inline constexpr const char* kChainedRequestsTooDeep =
    "Chained requests stopped: more than 8 requests were chained one inside another.";

// Sends the action's request (or a copy of the active request) and makes its hooked response the
// run's current response; the result goes under `resultKey` when one is named. Failures are passed on.
QCoro::Task<> runChainedRequest(std::shared_ptr<AfterResponseRun> run, Json action);

}  // namespace korvane
