#include "ai/intent_contract.h"

namespace korvane {

Json readUiInventory(const AiUiSources& sources) {
  if (!sources.uiInventory) return Json::object();
  Json inventory = sources.uiInventory();
  return inventory.is_object() ? inventory : Json::object();
}

Json firstTargetHits(const AiUiSources& sources, const std::string& query, std::size_t limit) {
  Json hits = Json::array();
  if (!sources.searchTargets) return hits;
  const Json all = sources.searchTargets(query);
  if (!all.is_array()) return hits;
  for (const Json& hit : all) {
    if (hits.size() >= limit) break;
    hits.push_back(hit);
  }
  return hits;
}

Json inferIntentContract(const std::string& description, const AiUiSources& sources) {
  return buildIntentContract(description, mapOf(readUiInventory(sources), "targetRegistry"));
}

Json buildIntentContract(const std::string& description, const Json& targetRegistry) {
  return Json{{"version", 1}, {"prompt", description}, {"intents", Json::array()},
              {"explicitSelectors", Json::array()}, {"currentTargets", Json::object()}};
}

std::optional<std::string> findTargetByWords(const std::vector<std::string>& words, const Json& targetRegistry) {
  return std::nullopt;
}

std::string normalizePlacementId(const std::string& placement) { return placement; }

}  // namespace korvane
