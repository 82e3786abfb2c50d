#include "plugins/node_owners.h"

#include "core/debug_log.h"

#include <string>
#include <vector>

namespace korvane {

namespace {

constexpr const char* kOwnersMismatch = "App definition node owners do not fit its nodes; no node has an owner.";

// The owner of each node in preorder, from the member the pass reported; empty when there is none or
// it is malformed.
std::vector<std::string> reportedOwners(const Json& member) {
  std::vector<std::string> owners;
  const Json* names = find(member, "names");
  const Json* units = find(member, "units");
  if (!names || !names->is_array() || !units || !units->is_array()) return owners;
  owners.reserve(units->size());
  for (const Json& unit : *units) {
    if (!unit.is_number_unsigned() && !unit.is_number_integer()) return {};
    const auto index = unit.get<long long>();
    if (index < 0 || static_cast<std::size_t>(index) >= names->size()) return {};
    const Json& name = (*names)[static_cast<std::size_t>(index)];
    if (!name.is_string()) return {};
    owners.push_back(name.get<std::string>());
  }
  return owners;
}

// A node under `layout` and the place of its parent among them (npos for `layout` itself).
struct PlacedNode {
  Json* node;
  std::size_t parent;
};

// The nodes under `layout` in preorder, as the host realm counts them.
std::vector<PlacedNode> collectNodes(Json& layout) {
  std::vector<PlacedNode> nodes;
  std::vector<PlacedNode> pending{{&layout, std::string::npos}};
  while (!pending.empty()) {
    const PlacedNode placed = pending.back();
    pending.pop_back();
    const std::size_t index = nodes.size();
    nodes.push_back(placed);
    auto children = placed.node->find("children");
    if (children == placed.node->end() || !children->is_array()) continue;
    for (auto it = children->rbegin(); it != children->rend(); ++it)
      if (it->is_object()) pending.push_back({&*it, index});
  }
  return nodes;
}

}  // namespace

void dropNodeOwners(Json& value) {
  std::vector<Json*> pending{&value};
  while (!pending.empty()) {
    Json* place = pending.back();
    pending.pop_back();
    if (place->is_array()) {
      for (Json& item : *place)
        if (item.is_structured()) pending.push_back(&item);
      continue;
    }
    if (!place->is_object()) continue;
    place->erase(kNodeOwnerKey);
    place->erase(kRuntimeInsertedKey);
    for (auto it = place->begin(); it != place->end(); ++it)
      if (it.value().is_structured()) pending.push_back(&it.value());
  }
}

void applyNodeOwners(Json& definition) {
  if (!definition.is_object()) return;
  std::vector<std::string> owners;
  if (auto member = definition.find(kNodeOwnersMember); member != definition.end()) {
    owners = reportedOwners(*member);
    definition.erase(member);
  }
  auto layout = definition.find("layout");
  if (layout == definition.end() || !layout->is_object()) return;
  dropNodeOwners(*layout);
  const std::vector<PlacedNode> nodes = collectNodes(*layout);
  if (!owners.empty() && owners.size() != nodes.size()) {
    logLine(QString::fromLatin1(kOwnersMismatch));
    owners.clear();
  }
  if (owners.empty()) return;
  // A node's owner is written where it differs from its parent's, which the render pass hands down.
  // Last node first: a member added to a map may move its values, and with them the nodes below it.
  for (std::size_t i = nodes.size(); i-- > 0;) {
    static const std::string none;
    const std::string& inherited = nodes[i].parent == std::string::npos ? none : owners[nodes[i].parent];
    if (owners[i] != inherited) (*nodes[i].node)[kNodeOwnerKey] = owners[i];
  }
}

}  // namespace korvane
