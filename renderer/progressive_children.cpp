/*
 * Decides how many leading children of a body each build describes, and raises that number by
 * timer. A build calls describeProgressiveChildren, which renders the shown part and arms a
 * delayed step for a new or changed body; the step raises the count, asks for a rebuild and arms
 * the next one. The progress of each body lives in the view's accordion state under its key, so it
 * outlasts the RenderPass.
 */
#include "renderer/progressive_children.h"

#include "renderer/accordion_state.h"
#include "renderer/studio_view_state.h"

#include <QPointer>

#include <algorithm>

namespace korvane {
namespace {

// A missing or null field still keeps its place between the bars, so a child with nothing but the
// type "text" gives "||text" and cannot be confused with one whose id is "text".
std::string lineOf(const Json& child) {
  if (!child.is_object()) return "?";
  std::string line;
  bool first = true;
  for (const char* key : {"id", "targetId", "type"}) {
    if (!first) line += '|';
    first = false;
    const Json* v = find(child, key);
    if (v && !v->is_null()) line += textForm(*v);
  }
  return line;
}

void scheduleReveal(StudioViewState& view, const std::string& key, int total);

void revealStep(QPointer<StudioViewState> view, std::string key, int token, int total) {
  if (!view || !view->mounted()) return;
  auto& reveals = accordionStatesOf(*view).reveals;
  auto it = reveals.find(key);
  // Each arming and each restart raises the token, so a step armed earlier ends here and its
  // captured total, which may be out of date, is not used.
  if (it == reveals.end() || it->second.timerToken != token) return;
  RevealState& s = it->second;
  s.timerPending = false;
  // A body that the latest build did not describe is gone: its reveal stops.
  if (s.describedInBuild != currentBuildOf(*view)) return;
  // With five children the count goes 2, 4, 5; at 5 the next scheduleReveal returns without arming
  // a timer.
  s.shownCount = std::min(s.shownCount + kRevealStep, total);
  view->scheduleRebuild();
  scheduleReveal(*view, key, total);
}

void scheduleReveal(StudioViewState& view, const std::string& key, int total) {
  RevealState& s = accordionStatesOf(view).reveals[key];
  if (s.shownCount >= total) return;
  const int token = ++s.timerToken;
  s.timerPending = true;
  QPointer<StudioViewState> guard(&view);
  accordionStatesOf(view).delay(kRevealStepMs, &view, [guard, key, token, total] { revealStep(guard, key, token, total); });
}

}  // namespace

std::string childrenSignature(const Json& children) {
  std::string out;
  if (!children.is_array()) return out;
  bool first = true;
  for (const auto& child : children) {
    if (!first) out += '\n';
    first = false;
    out += lineOf(child);
  }
  return out;
}

std::vector<NodeDescriptionPtr> describeProgressiveChildren(RenderPass& pass, const std::string& key,
                                                            const Json& children, bool fromRoot,
                                                            const std::string& kind) {
  StudioViewState& view = pass.view();
  const int total = children.is_array() ? static_cast<int>(children.size()) : 0;
  const std::string signature = childrenSignature(children);
  const int build = currentBuildOf(view);
  auto& reveals = accordionStatesOf(view).reveals;
  auto it = reveals.find(key);
  // A body counts as still there if this build or the one before described it. Last described in
  // build 7 and skipped in build 8, it fails 7 >= 8 in build 9 and starts again.
  const bool mounted = it != reveals.end() && it->second.describedInBuild >= build - 1;
  if (!mounted || it->second.signature != signature || it->second.kind != kind) {
    // A new body, or other children: the reveal starts again (a pending step is voided).
    RevealState& s = reveals[key];
    ++s.timerToken;
    s.timerPending = false;
    s.signature = signature;
    s.kind = kind;
    s.shownCount = std::min(total, kRevealInitialCount);
    s.describedInBuild = build;
    scheduleReveal(view, key, total);
  }
  RevealState& s = reveals[key];
  s.describedInBuild = build;
  std::vector<NodeDescriptionPtr> out;
  const LayoutKind layout = kind == "column" ? LayoutKind::column : LayoutKind::none;
  const int shown = std::min(s.shownCount, total);
  for (int i = 0; i < shown; ++i) {
    const Json& child = children[static_cast<size_t>(i)];
    if (child.is_object()) out.push_back(pass.renderChild(child, layout, fromRoot));
  }
  return out;
}

int revealedCount(StudioViewState& view, const std::string& key) {
  auto& reveals = accordionStatesOf(view).reveals;
  auto it = reveals.find(key);
  return it == reveals.end() ? 0 : it->second.shownCount;
}

}  // namespace korvane
