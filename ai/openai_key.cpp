#include "ai/openai_key.h"

#include "bridges/platform_facilities.h"

namespace korvane {

std::optional<std::string> lastSecureStorageError() { return std::nullopt; }
std::shared_ptr<SecureStore> openAiKeyStore() { return nullptr; }
void setOpenAiKeyStore(std::shared_ptr<SecureStore>) {}
QCoro::Task<std::optional<std::string>> readStoredOpenAiKey() { co_return std::nullopt; }
QCoro::Task<bool> storeOpenAiKey(std::string) { co_return false; }
QCoro::Task<bool> deleteStoredOpenAiKey() { co_return false; }
QCoro::Task<std::string> resolveOpenAiKey(QPointer<WorkspaceStore>) { co_return std::string(); }

}  // namespace korvane
