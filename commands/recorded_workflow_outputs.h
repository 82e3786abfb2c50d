#pragma once
// What a finished recording turns into: the actions that carry it out again (collected in a
// DriverScenario for replay), one-line descriptions and `ctx.dollar` snippets for people and for the
// plugin builder, and the prompt that asks the builder for a plugin repeating the workflow. All of it
// is a pure function of the steps and the clock.

#include "core/json.h"

#include <optional>
#include <string>

namespace korvane {

// The target every form of the send button is replayed on.
inline constexpr const char* kReplaySendTargetId = "core.request.sendButton";
// What a secret step value becomes in a recording file or a prompt.
inline constexpr const char* kRedactedStepValue = "[REDACTED]";

// The target id an action of the step addresses: the send button for any form of it, else the trimmed
// `targetId` (possibly empty).
std::string canonicalStepTarget(const Json& step);
// The action that repeats the step; an empty map for a readValue step.
Json stepToAction(const Json& step);
// {runId, record, captureEveryStep, steps}: the actions of the steps that address a target or run a
// command. Without a run id, "recorded-workflow-<milliseconds>".
Json buildDriverScenario(const Json& steps, std::optional<std::string> runId = std::nullopt);
std::string describeStep(const Json& step);
std::string stepToSnippet(const Json& step);
// `return { __action: "multi", actions: [...] };` over the actions of the steps.
std::string replayCommandBody(const Json& steps);
std::string recordingToPrompt(const Json& steps);

// The steps as they may leave the application (a file, the clipboard): the value of a step on a
// secret input or a credential header is masked whole, and tokens and keys inside any other value or
// payload text are masked by the log redaction.
Json redactStepsForOutput(const Json& steps);

}  // namespace korvane
