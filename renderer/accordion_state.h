#pragma once
// The open and closed state of the studio's accordions and the gradual reveal of their bodies. What a
// view must remember between two builds lives in one per-view object (AccordionViewStates): for each
// accordion its shown state, whether its body is built and a toggle generation that voids delayed body
// changes of older toggles; for each revealing body how many children it shows. A state counts as
// mounted while the latest build of its view described it; one that missed a build starts afresh.

#include "core/json.h"

#include <QObject>

#include <functional>
#include <map>
#include <string>

namespace korvane {

class StudioViewState;

// Runs `fn` after `ms` milliseconds on the UI thread, unless `context` is gone by then. Tests install
// their own to move time by hand.
using AccordionDelay = std::function<void(int ms, QObject* context, std::function<void()> fn)>;

constexpr int kAccordionOpenDelayMs = 260;
constexpr int kAccordionCloseDelayMs = 120;
constexpr int kRevealStepMs = 16;
constexpr int kRevealInitialCount = 2;
constexpr int kRevealStep = 2;

struct AccordionState {
  bool expanded = false;
  bool bodyShown = false;
  int toggleGeneration = 0;
  // What the last build gave the accordion (compared with the next build's values).
  bool viewExpanded = false;
  int viewRevision = 0;
  int describedInBuild = -1;
};

struct RevealState {
  int shownCount = 0;
  std::string signature;
  std::string kind;
  int timerToken = 0;  // raised to cancel the pending step
  bool timerPending = false;
  int describedInBuild = -1;
};

class AccordionViewStates {
 public:
  AccordionViewStates();
  AccordionDelay delay;
  std::map<std::string, AccordionState> accordions;  // by occurrence key
  std::map<std::string, RevealState> reveals;        // by the key of the body's owner
  // How often each accordion id was met in the build `occurrencesBuild`.
  std::map<std::string, int> occurrences;
  int occurrencesBuild = -1;
};

AccordionViewStates& accordionStatesOf(StudioViewState& view);

// The number of the view's current (or latest) build.
int currentBuildOf(const StudioViewState& view);

// What an accordion shows at this build: the user's last choice, unless the node's `expanded` or the
// revision of a runtime override of `expanded` changed since the last build.
struct EffectiveAccordion {
  bool expanded = false;
  int revision = 0;
};
// `revisionTarget` is the target whose runtime overrides raise the revision ("" for `id` itself).
EffectiveAccordion effectiveAccordionExpanded(StudioViewState& view, const std::string& id, bool nodeExpanded,
                                              const std::string& revisionTarget = {});

// The id under which a view keeps an accordion's state: the accordion id, or, for a node whose target
// id is generated afresh at each build of a modal or drawer view, the stable key of its place.
std::string accordionStateId(const std::string& accordionId, const std::string& descriptionKey,
                             const std::string& targetId);

// The user's choice for an accordion, kept by its view for every later build.
void setAccordionExpanded(StudioViewState& view, const std::string& id, bool expanded);

// The key of an accordion's own state: its id for the first accordion of that id in this build, the
// id and "#k" for the k-th further one, so that accordions sharing an id (ids are not unique) keep
// their bodies apart, as the reconciler keeps their controls apart.
std::string accordionOccurrenceKey(StudioViewState& view, const std::string& id);

// The accordion's state for this build: made from `effective` when it was not mounted, otherwise reset
// to it when the revision rose or the shown value changed; the user's toggles stand otherwise.
AccordionState& describedAccordionState(StudioViewState& view, const std::string& key, const EffectiveAccordion& effective);

// Whether the state was described by the latest build of its view.
bool accordionStateMounted(StudioViewState& view, const std::string& key);

// A tap on the header of an accordion. A controlled accordion turns its chevron at once and shows or
// drops its body after 260 or 120 ms; a plugin-style one does both at once. `changed` is called when
// the shown state changes without a rebuild (the control repaints itself).
// `key` names the state (accordionOccurrenceKey), `id` the accordion whose choice the view stores.
void toggleControlledAccordion(StudioViewState& view, const std::string& key, const std::string& id,
                               QObject* control, std::function<void()> changed);
void togglePluginAccordion(StudioViewState& view, const std::string& key, const std::string& id);

}  // namespace korvane
