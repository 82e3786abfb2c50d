/*
 * Reads, writes and deletes the OpenAI key through a SecureStore and picks the key a request uses.
 * An operation that reaches the store first clears one process-wide error slot, then awaits the
 * store inside a try block; whatever is thrown there becomes text in the slot and a null or false
 * result. Because the slot is shared, a later operation wipes the text of an earlier one, so read
 * it right after the await.
 */
#include "ai/openai_key.h"

#include "bridges/platform_facilities.h"
#include "bridges/platform_facilities_qt.h"
#include "core/error.h"
#include "workspace/app_state.h"
#include "workspace/workspace_store.h"

#include <QString>

namespace korvane {

namespace {

std::optional<std::string>& lastError() {
  static std::optional<std::string> error;
  return error;
}

std::shared_ptr<SecureStore>& storeOverride() {
  static std::shared_ptr<SecureStore> store;
  return store;
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The store's own text: a failure of the Secret Service is shown as it reports it.
std::string failureText() {
  // Rethrows the exception being handled to sort it by type, so this may be called only from
  // within a catch block; elsewhere the bare throw ends the program.
  try {
    throw;
  } catch (const AppException& error) {
    return error.sentence();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown secure storage failure.";
  }
}

}  // namespace

std::optional<std::string> lastSecureStorageError() { return lastError(); }

std::shared_ptr<SecureStore> openAiKeyStore() {
  if (storeOverride()) return storeOverride();
  static const std::shared_ptr<SecureStore> keychain = std::make_shared<KeychainSecureStore>();
  return keychain;
}

void setOpenAiKeyStore(std::shared_ptr<SecureStore> store) { storeOverride() = std::move(store); }

QCoro::Task<std::optional<std::string>> readStoredOpenAiKey() {
  lastError().reset();
  // The coroutine holds its own reference, so a call to setOpenAiKeyStore during the await cannot
  // destroy the store in use.
  const std::shared_ptr<SecureStore> store = openAiKeyStore();
  try {
    const std::optional<QString> stored = co_await store->read(QString::fromLatin1(kOpenAiKeyName));
    if (!stored) co_return std::nullopt;
    const std::string key = trimmed(stored->toStdString());
    if (key.empty()) co_return std::nullopt;
    co_return key;
  } catch (...) {
    lastError() = failureText();
  }
  co_return std::nullopt;
}

QCoro::Task<bool> storeOpenAiKey(std::string key) {
  const std::string value = trimmed(key);
  if (value.empty()) co_return false;
  lastError().reset();
  const std::shared_ptr<SecureStore> store = openAiKeyStore();
  try {
    co_await store->write(QString::fromLatin1(kOpenAiKeyName), QString::fromStdString(value));
    co_return true;
  } catch (...) {
    lastError() = failureText();
  }
  co_return false;
}

QCoro::Task<bool> deleteStoredOpenAiKey() {
  lastError().reset();
  const std::shared_ptr<SecureStore> store = openAiKeyStore();
  try {
    co_await store->remove(QString::fromLatin1(kOpenAiKeyName));
    co_return true;
  } catch (...) {
    lastError() = failureText();
  }
  co_return false;
}

QCoro::Task<std::string> resolveOpenAiKey(QPointer<WorkspaceStore> store) {
  const std::optional<std::string> stored = co_await readStoredOpenAiKey();
  if (stored && !stored->empty()) co_return *stored;
  // Tested only after the await, since the workspace store may be destroyed while the key is being
  // read.
  if (!store) co_return std::string();
  const Json* copy = find(store->pluginData, kOpenAiApiKeyEntry);
  co_return copy ? trimmed(textForm(*copy)) : std::string();
}

}  // namespace korvane
