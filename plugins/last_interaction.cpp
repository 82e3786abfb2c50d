/*
 * Keeps a single timestamp in a file-local variable: stamping overwrites it, reading copies it.
 */
#include "plugins/last_interaction.h"

#include "core/clock.h"

namespace korvane {

namespace {
std::int64_t lastInteraction = 0;
}

std::int64_t lastInteractionAtMicros() { return lastInteraction; }
void stampLastInteraction() { lastInteraction = nowMicros(); }

}  // namespace korvane
