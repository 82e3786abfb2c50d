#pragma once
// The user's OpenAI API key: kept in the secure credential store under kOpenAiKeyName, with a copy in
// the plugin data map (`openAiApiKey`) that lives for this run only (the store never saves it and
// plugins never see it). Store failures never throw: they give null or false and leave their text in
// lastSecureStorageError().

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

namespace korvane {

class SecureStore;
class WorkspaceStore;

inline constexpr const char* kOpenAiKeyName = "korvane.openai.apiKey";

// The text of the last failed key operation, or nothing; each operation clears it when it starts.
std::optional<std::string> lastSecureStorageError();

// The store the key operations use: the Secret Service through QtKeychain unless replaced (tests
// give a failing or in-memory one; null restores the default).
std::shared_ptr<SecureStore> openAiKeyStore();
void setOpenAiKeyStore(std::shared_ptr<SecureStore> store);

// The stored key, trimmed; nothing when there is none, it is blank, or the store failed.
QCoro::Task<std::optional<std::string>> readStoredOpenAiKey();
// Writes the trimmed key. False, without touching lastSecureStorageError, for a blank key; false
// when the store failed.
QCoro::Task<bool> storeOpenAiKey(std::string key);
// Deletes the stored key; false when the store failed.
QCoro::Task<bool> deleteStoredOpenAiKey();

// The key for a request: the stored key, else the store's plugin data copy trimmed, else "".
QCoro::Task<std::string> resolveOpenAiKey(QPointer<WorkspaceStore> store);

}  // namespace korvane
