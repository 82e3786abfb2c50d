#pragma once
// A secure store held in memory, for tests that need one without a keyring.

#include "bridges/platform_facilities.h"

#include <QString>

#include <map>
#include <optional>

namespace korvane::test {

class MemorySecureStore final : public SecureStore {
 public:
  std::map<QString, QString> entries;
  QCoro::Task<std::optional<QString>> read(QString key) override {
    auto it = entries.find(key);
    if (it == entries.end()) co_return std::nullopt;
    // A copy: co_return of an lvalue moves from it.
    co_return QString(it->second);
  }
  QCoro::Task<> write(QString key, QString value) override {
    entries[key] = value;
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    entries.erase(key);
    co_return;
  }
};

}  // namespace korvane::test
