// The secure store on the Secret Service through QtKeychain, against the keyring daemon the test run
// starts on a private D-Bus session (scripts/test.sh); skipped where no session bus exists.
#include "bridge_fakes.h"

#include "bridges/platform_facilities_qt.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

TEST(KeychainSecureStore, WritesReadsAndRemovesAnEntry) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session with a keyring";
  // A service of its own, so no entry of the user's or of another test is touched.
  KeychainSecureStore store("KorvaneTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
  const QString key = QStringLiteral("bridge.test.token");
  EXPECT_EQ(waitForTask(store.read(key)), std::nullopt);
  waitForTask(store.write(key, QStringLiteral("sécret")));
  EXPECT_EQ(waitForTask(store.read(key)), std::optional<QString>(QStringLiteral("sécret")));
  waitForTask(store.write(key, QString()));
  EXPECT_EQ(waitForTask(store.read(key)), std::optional<QString>(QString()));
  waitForTask(store.remove(key));
  waitForTask(store.remove(key));  // removing what is not there is no failure
  EXPECT_EQ(waitForTask(store.read(key)), std::nullopt);
}

}  // namespace
