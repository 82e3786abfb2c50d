#pragma once
// Typing into a cell stores each key at once; what follows a change (the store telling its listeners,
// a save) waits until typing pauses, so a keystroke costs what it changes and a burst of keys ends in
// one rebuild. Each editor files its own follow-up under a name; a later key's follow-up replaces the
// earlier one of the same name. A view closed within the pause still has its follow-ups run.

#include <functional>
#include <string>

namespace korvane {

class StudioViewState;

// How long no key has come before the follow-ups run.
constexpr int kTypingPauseMs = 250;

// (Re)starts the view's wait for a pause in typing, after which `followUp` runs (once, with the other
// editors' follow-ups). It must not rely on the view, which may be gone by then.
void whenTypingPauses(StudioViewState& view, const std::string& name, std::function<void()> followUp);

}  // namespace korvane
