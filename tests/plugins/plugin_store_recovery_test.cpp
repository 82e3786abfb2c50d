// A plugins.json that cannot be used as a whole is copied aside before a save replaces it, and one
// damaged content is copied once, however many starts read it.
#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "support/await_task.h"
#include "support/temp_support_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace korvane {
namespace {

QByteArray fixture(const char* name) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/plugins/") + QString::fromUtf8(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

class PluginStoreRecovery : public ::testing::Test {
 protected:
  void writeStore(const QByteArray& bytes) {
    QFile file(dir.file(QStringLiteral("plugins.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  void start() {
    WorkspaceStore store;
    PluginHost host(store);
    test::awaitTask(host.loadPlugins());
  }
  QStringList copies() const {
    return QDir(dir.path()).entryList({QStringLiteral("plugins.json.corrupt-*")}, QDir::Files);
  }

  test::TempSupportDir dir;
};

TEST_F(PluginStoreRecovery, EachDamagedContentIsCopiedOnce) {
  struct Case {
    const char* name;
    QByteArray bytes;  // what plugins.json holds at four starts
  };
  const Case cases[] = {
      {"a damaged entry", fixture("store_damaged_entry.json")},
      {"not JSON at all", QByteArrayLiteral("[{\"manifest\": ")},
  };
  int expected = 0;
  for (const auto& c : cases) {
    writeStore(c.bytes);
    for (int i = 0; i < 4; ++i) start();
    ++expected;
    ASSERT_EQ(copies().size(), expected) << c.name;
    bool kept = false;
    for (const QString& copy : copies()) {
      QFile file(dir.file(copy));
      kept = kept || (file.open(QIODevice::ReadOnly) && file.readAll() == c.bytes);
    }
    EXPECT_TRUE(kept) << c.name << ": the copy holds the damaged bytes";
  }
}

}  // namespace
}  // namespace korvane
