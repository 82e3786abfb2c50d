#pragma once
// The process-wide time of the last user interaction, read by the rebuild schedulers and the command
// queue to hold work back while the user is busy. Pointer events and interactions stamp it.

#include <cstdint>

namespace korvane {

std::int64_t lastInteractionAtMicros();  // 0 before the first interaction
void stampLastInteraction();             // the clock's current time

}  // namespace korvane
