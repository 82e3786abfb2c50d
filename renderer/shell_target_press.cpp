/*
 * Keeps one list of owners and their press lookups for the whole process. Offering and looking up
 * both begin by removing entries whose owner has been destroyed, so a dead owner's lookup is not
 * called.
 */
#include "renderer/shell_target_press.h"

#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace korvane {
namespace {

struct Offer {
  QPointer<QObject> owner;
  ShellTargetPresses presses;
};

std::vector<Offer>& offers() {
  static std::vector<Offer> list;
  return list;
}

void dropGoneOwners() {
  auto& list = offers();
  list.erase(std::remove_if(list.begin(), list.end(), [](const Offer& offer) { return !offer.owner; }), list.end());
}

}  // namespace

void offerShellTargetPresses(QObject* owner, ShellTargetPresses presses) {
  dropGoneOwners();
  auto& list = offers();
  auto same = std::find_if(list.begin(), list.end(), [owner](const Offer& offer) { return offer.owner == owner; });
  // Replacing in place keeps the owner's position in the list, so offering again does not move it
  // ahead of owners that came later.
  if (same != list.end()) same->presses = std::move(presses);
  else list.push_back(Offer{owner, std::move(presses)});
}

std::function<void()> shellTargetPress(const std::string& targetId) {
  dropGoneOwners();
  // The latest owner first: a shell made later stands in front of an older one.
  const auto& list = offers();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (std::function<void()> press = it->presses(targetId)) return press;
  return {};
}

}  // namespace korvane
