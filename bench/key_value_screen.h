#pragma once
// The key-value editor screens of the benchmarks: header entries under `pluginData.bench.headers`
// (every third value a number) and a column holding one editor bound to them.

#include "core/json.h"

#include <string>

namespace korvane::bench {

inline Json headerEntries(int rows) {
  Json object = Json::object();
  for (int i = 0; i < rows; ++i)
    object["X-Header-" + std::to_string(i)] = i % 3 == 0 ? Json(i) : Json("value " + std::to_string(i));
  return object;
}

inline Json headerEditorRoot() {
  return {{"type", "column"},
          {"id", "root"},
          {"children", Json::array({{{"type", "keyValueEditor"},
                                     {"id", "headers"},
                                     {"label", "Headers"},
                                     {"keyLabel", "Header"},
                                     {"bind", "pluginData.bench.headers"}}})}};
}

}  // namespace korvane::bench
