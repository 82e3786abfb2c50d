#pragma once
// Where a chain of work comes from, when that limits what it may do: a web page's "pluginAction"
// call, or the replay of a recording (origin_gate.h). The chain carries it in its own services
// (servicesWithOrigin) and command router (CommandRouter::withOrigin), into the commands it queues
// and the modals it opens; the user's own presses on the same view run on the view's services and
// are not limited by it.

namespace korvane {

struct ActionOrigin {
  int page = 0;
  int replay = 0;
  bool restricted() const { return page > 0 || replay > 0; }
};

}  // namespace korvane
