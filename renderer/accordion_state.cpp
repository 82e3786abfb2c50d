/*
 * Decides at each build and each tap whether an accordion is open. The view keeps the user's
 * choice by state id; AccordionViewStates keeps what is shown by occurrence key. A build takes the
 * occurrence key and the effective value and merges them into the shown state, while taps change
 * both records between builds. Build numbers tell a live state from a stale one, and toggle
 * generations tell a current delay from an outdated one.
 */
#include "renderer/accordion_state.h"

#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_ids.h"

#include <QPointer>
#include <QTimer>

namespace korvane {

AccordionViewStates::AccordionViewStates() {
  delay = [](int ms, QObject* context, std::function<void()> fn) {
    QTimer::singleShot(ms, context, std::move(fn));
  };
}

AccordionViewStates& accordionStatesOf(StudioViewState& view) { return view.extension<AccordionViewStates>(); }

int currentBuildOf(const StudioViewState& view) {
  StudioView* widget = view.view();
  return widget ? widget->buildCount() : 0;
}

std::string accordionStateId(const std::string& accordionId, const std::string& descriptionKey,
                             const std::string& targetId) {
  const bool generatedKey = !descriptionKey.empty() && descriptionKey != canonicalTargetId(targetId);
  // With id and target id both "gen12" and the key "drawer/2", the state is kept under "drawer/2";
  // an id that differs from the target id stays as it is.
  return generatedKey && accordionId == targetId ? descriptionKey : accordionId;
}

EffectiveAccordion effectiveAccordionExpanded(StudioViewState& view, const std::string& id, bool nodeExpanded,
                                              const std::string& revisionTarget) {
  EffectiveAccordion out;
  // A runtime override of `expanded` raised the revision: the node's value takes over again.
  auto revision = view.accordionRevisions.find(canonicalTargetId(revisionTarget.empty() ? id : revisionTarget));
  out.revision = revision == view.accordionRevisions.end() ? 0 : revision->second;
  auto seen = view.accordionSeenRevisions.find(id);
  if (seen == view.accordionSeenRevisions.end() || seen->second != out.revision) {
    const bool seenBefore = seen != view.accordionSeenRevisions.end();
    view.accordionSeenRevisions[id] = out.revision;
    // First sight only records the revision, so a stored choice survives. A later rise, say from 1
    // to 2, overwrites it; a return to 0 does not.
    if (seenBefore && out.revision > 0) view.accordionExpanded[id] = nodeExpanded;
  }
  // A new `expanded` in the node takes over as well.
  auto node = view.accordionNodeExpanded.find(id);
  if (node == view.accordionNodeExpanded.end() || node->second != nodeExpanded) {
    const bool seenBefore = node != view.accordionNodeExpanded.end();
    view.accordionNodeExpanded[id] = nodeExpanded;
    // A node that stays true leaves a user's close alone; only a change of its value replaces the
    // choice.
    if (seenBefore) view.accordionExpanded[id] = nodeExpanded;
  }
  auto chosen = view.accordionExpanded.find(id);
  out.expanded = chosen == view.accordionExpanded.end() ? nodeExpanded : chosen->second;
  return out;
}

void setAccordionExpanded(StudioViewState& view, const std::string& id, bool expanded) {
  view.accordionExpanded[id] = expanded;
}

std::string accordionOccurrenceKey(StudioViewState& view, const std::string& id) {
  AccordionViewStates& states = accordionStatesOf(view);
  const int build = currentBuildOf(view);
  if (states.occurrencesBuild != build) {
    states.occurrences.clear();
    states.occurrencesBuild = build;
  }
  // Three accordions with id "auth" get "auth", "auth#1" and "auth#2" in the order they are
  // described, so that order has to hold between builds for each to keep its state.
  const int k = states.occurrences[id]++;
  return k == 0 ? id : id + "#" + std::to_string(k);
}

AccordionState& describedAccordionState(StudioViewState& view, const std::string& key,
                                        const EffectiveAccordion& effective) {
  AccordionViewStates& states = accordionStatesOf(view);
  const int build = currentBuildOf(view);
  auto it = states.accordions.find(key);
  // Described in this build or the one before: in build 7 a state from 6 still counts, one from 5
  // is replaced by a fresh one.
  const bool mounted = it != states.accordions.end() && it->second.describedInBuild >= build - 1;
  if (!mounted) {
    AccordionState fresh;
    fresh.expanded = fresh.bodyShown = effective.expanded;
    it = states.accordions.insert_or_assign(key, fresh).first;
  } else if (it->second.describedInBuild != build) {
    AccordionState& s = it->second;
    const bool revisionRose = effective.revision != s.viewRevision && effective.revision > 0;
    // A tap also stores its choice, so the next build sees a changed value here. If that build
    // comes before the delay has run, the body follows at once and the raised generation voids the
    // delay.
    if (revisionRose || effective.expanded != s.viewExpanded) {
      s.expanded = s.bodyShown = effective.expanded;
      ++s.toggleGeneration;
    }
  }
  AccordionState& s = it->second;
  s.viewExpanded = effective.expanded;
  s.viewRevision = effective.revision;
  s.describedInBuild = build;
  return s;
}

bool accordionStateMounted(StudioViewState& view, const std::string& key) {
  AccordionViewStates& states = accordionStatesOf(view);
  auto it = states.accordions.find(key);
  return view.mounted() && it != states.accordions.end() && it->second.describedInBuild == currentBuildOf(view);
}

void toggleControlledAccordion(StudioViewState& view, const std::string& key, const std::string& id,
                               QObject* control, std::function<void()> changed) {
  AccordionViewStates& states = accordionStatesOf(view);
  auto it = states.accordions.find(key);
  if (it == states.accordions.end()) return;
  AccordionState& s = it->second;
  const bool next = !s.expanded;
  const int generation = ++s.toggleGeneration;
  s.expanded = next;
  // Called before the delay starts, so the chevron turns while bodyShown still has its old value.
  if (changed) changed();
  QPointer<StudioViewState> guard(&view);
  QPointer<QObject> owner(control);
  states.delay(next ? kAccordionOpenDelayMs : kAccordionCloseDelayMs, &view, [guard, owner, key, next, generation] {
    if (!guard || !owner || !accordionStateMounted(*guard, key)) return;
    AccordionState& later = accordionStatesOf(*guard).accordions[key];
    // Open and then close within 260 ms: the first delay holds generation 1, finds 2 and does
    // nothing.
    if (later.toggleGeneration != generation) return;
    later.bodyShown = next;
    guard->scheduleRebuild();
  });
  setAccordionExpanded(view, id, next);
}

void togglePluginAccordion(StudioViewState& view, const std::string& key, const std::string& id) {
  AccordionViewStates& states = accordionStatesOf(view);
  auto it = states.accordions.find(key);
  if (it == states.accordions.end()) return;
  AccordionState& s = it->second;
  s.expanded = s.bodyShown = !s.expanded;
  setAccordionExpanded(view, id, s.expanded);
  // The rebuild is what describes or drops the body's children.
  view.scheduleRebuild();
}

}  // namespace korvane
