/*
 * Keeps what one view must remember between builds, and passes requests on to that view and its
 * runtime UI registry. The registry's change callback leads back to scheduleRebuild, which does
 * nothing once the view is gone. Input text sits in TextControllers owned by the state object and
 * found by input id, so it does not depend on the control that shows it.
 */
#include "renderer/studio_view_state.h"

#include "renderer/node_events.h"
#include "renderer/studio_view.h"

#include <QLabel>

#include <algorithm>

namespace korvane {

void TextController::setText(const QString& text) {
  // For an equal text this return leaves the caret where syncFromControl last put it. Otherwise
  // text and caret are both updated before the signal, so a slot reads matching values.
  if (text == text_) return;
  text_ = text;
  cursor_ = static_cast<int>(text.size());
  emit textSet(text_);
}

void TextController::clear() {
  const bool changed = !text_.isEmpty();
  text_.clear();
  cursor_ = 0;
  if (changed) emit textSet(text_);
}

std::map<std::string, std::string>& inputBinds() {
  static std::map<std::string, std::string> binds;
  return binds;
}

StudioViewState::StudioViewState(StudioView* view, WorkspaceStore* store, PluginHost* host, StudioViewRole role)
    : QObject(view), view_(view), store_(store), host_(host), role_(role) {
  collectionSearchController = new TextController(this);
}

NodeEvents& StudioViewState::nodeEvents() const { return nodeEvents_ ? *nodeEvents_ : installedNodeEvents(); }

StudioViewState::~StudioViewState() {
  // Disposal: pending commits never run; controllers go with this object.
  if (queueDrainTimer) queueDrainTimer->stop();
  for (auto& [id, timer] : inputCommitTimers)
    if (timer) timer->stop();
}

StudioView* StudioViewState::view() const { return view_.data(); }

bool StudioViewState::mounted() const { return !view_.isNull(); }

void StudioViewState::scheduleRebuild() {
  if (view_) view_->scheduleRebuild();
}

RuntimeUiRegistry& StudioViewState::runtimeUiRegistry() {
  if (!registry_) {
    // The callback holds a QPointer, so a call after this object's destruction does nothing.
    QPointer<StudioViewState> self(this);
    registry_ = std::make_unique<RuntimeUiRegistry>([self] {
      if (self) self->scheduleRebuild();
    });
  }
  return *registry_;
}

void StudioViewState::setRuntimeOverride(std::string_view target, const Json& patch, const std::string& owner) {
  // A patch that names `expanded` raises the revision even when it repeats the current value.
  if (patch.is_object() && patch.contains("expanded")) ++accordionRevisions[canonicalTargetId(target)];
  runtimeUiRegistry().setOverride(target, patch, owner);
}

void StudioViewState::setRuntimeTargetHidden(std::string_view target, bool hidden) {
  runtimeUiRegistry().setHidden(target, hidden);
}

void StudioViewState::showAllRuntimeTargets() { runtimeUiRegistry().clearHidden(); }

// Reading does not create the registry; without one the answer is an empty object.
Json StudioViewState::runtimeOverridesFor(std::string_view target) const {
  return registry_ ? registry_->overridesFor(target) : Json::object();
}

void StudioViewState::clearRuntimeOverrides(std::string_view target) { runtimeUiRegistry().removeOverrides(target); }

void StudioViewState::clearRuntimeReplacements(std::string_view target) {
  runtimeUiRegistry().removeReplacements(target);
}

void StudioViewState::clearRuntimeMutations(std::string_view target) { runtimeUiRegistry().removeMutations(target); }

TextController* StudioViewState::inputController(const std::string& inputId) const {
  for (const auto& [id, controller] : inputControllers)
    if (id == inputId) return controller;
  return nullptr;
}

// An existing controller is returned as it is and initialText is ignored, so asking again cannot
// overwrite what the user typed.
TextController* StudioViewState::ensureInputController(const std::string& inputId, const QString& initialText) {
  if (TextController* existing = inputController(inputId)) return existing;
  auto* controller = new TextController(this);
  controller->setText(initialText);
  inputControllers.emplace_back(inputId, controller);
  return controller;
}

// Renames the entry in place: moving a to b turns the order a, c into b, c. A `to` that already
// has a controller is refused, which keeps two inputs from sharing a key.
bool StudioViewState::moveInputKey(const std::string& from, const std::string& to) {
  if (from == to || inputController(to)) return false;
  auto entry = std::find_if(inputControllers.begin(), inputControllers.end(),
                            [&](const auto& item) { return item.first == from; });
  if (entry == inputControllers.end()) return false;
  entry->first = to;
  if (auto it = inputFocusHandles.find(from); it != inputFocusHandles.end()) {
    // Inserting into a std::map leaves `it` valid, so the old entry can still be read before it is
    // erased.
    inputFocusHandles[to] = it->second;
    inputFocusHandles.erase(from);
  }
  if (auto it = inputCommitTimers.find(from); it != inputCommitTimers.end()) {
    inputCommitTimers[to] = it->second;
    inputCommitTimers.erase(from);
  }
  return true;
}

void StudioViewState::raiseRequestTabRevision() {
  ++requestTabRevision_;
  emit requestTabRevisionChanged(requestTabRevision_);
  scheduleRebuild();
}

void StudioViewState::showNotice(const QString& text, int durationMs) {
  // Listeners are told even when the view is gone; only the drawing needs it.
  emit noticeShown(text);
  if (view_) view_->showNotice(text, durationMs);
}

}  // namespace korvane
