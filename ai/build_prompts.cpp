#include "ai/build_prompts.h"

#include "core/error.h"

namespace korvane {

QCoro::Task<std::string> requestPluginBuild(std::string apiKey, std::string buildInstructions, std::string name,
                                            std::string placementId, std::string userRequest,
                                            PluginPromptSources sources) {
  throw AppException(std::string(kEmptyPluginSource));
  co_return std::string();
}

QCoro::Task<std::string> requestPluginRepair(std::string apiKey, std::string name, std::string placementId,
                                             std::string originalPrompt, Json runtimeError,
                                             std::string currentSource, std::optional<std::string> userReportedIssue,
                                             PluginPromptSources sources, Json consoleEntries) {
  throw AppException(std::string(kEmptyRepairedSource));
  co_return std::string();
}

}  // namespace korvane
