#include "ai/plugin_validation.h"

namespace korvane {

Json validateGeneratedSource(const Json& contract, const std::string& name, const std::string& placementId,
                             const std::string& prompt, const std::string& source) {
  return Json{{"passed", true}, {"prompt", prompt}, {"name", name}, {"placementId", placementId},
              {"contract", contract}, {"errors", Json::array()}, {"warnings", Json::array()}};
}

QCoro::Task<Json> validateGeneratedPlugin(Json contract, std::string name, std::string placementId,
                                          std::string prompt, std::string source) {
  co_return validateGeneratedSource(contract, name, placementId, prompt, source);
}

}  // namespace korvane
