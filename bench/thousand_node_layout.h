#pragma once
// The 1,000-node screen the renderer benchmarks draw: 10 panels x 11 rows x (1 row + 8 texts) and the
// root row. With a tick, one more text shows it, so every tick gives a new definition.

#include "core/json.h"

#include <optional>
#include <string>

namespace korvane::bench {

inline Json thousandNodeLayout(int panelWidth, std::optional<int> tick = std::nullopt) {
  Json panels = Json::array();
  int nodes = 1;
  for (int p = 0; p < 10 && nodes < 1000; ++p) {
    Json rows = Json::array();
    ++nodes;
    for (int r = 0; r < 11 && nodes < 1000; ++r) {
      Json texts = Json::array();
      ++nodes;
      for (int t = 0; t < 8 && nodes < 1000; ++t, ++nodes)
        texts.push_back({{"type", "text"}, {"value", "Cell " + std::to_string(p) + "." + std::to_string(r) + "." +
                                                         std::to_string(t)}});
      rows.push_back({{"type", "row"}, {"wrap", false}, {"gap", 4}, {"children", texts}});
    }
    panels.push_back({{"type", "panel"}, {"id", "panel" + std::to_string(p)}, {"width", panelWidth}, {"children", rows}});
  }
  if (tick) panels.push_back({{"type", "text"}, {"id", "tick"}, {"value", "Tick " + std::to_string(*tick)}});
  return {{"type", "row"}, {"id", "root"}, {"children", panels}};
}

}  // namespace korvane::bench
