/*
 * Checks a one-time result that several coroutines wait for. The two helper coroutines start at
 * once, suspend inside wait, and write one line to a shared log when they resume, so the order of
 * log lines is the order of events. Completing or failing the result resumes the waiters inside
 * that very call, and a wait that begins afterwards gets the stored outcome straight away.
 */
#include "core/error.h"
#include "core/shared_result.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

using Log = std::shared_ptr<QStringList>;

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle once it is suspended.
QCoro::Task<> takeValue(std::shared_ptr<SharedResult<QString>> result, QString name, Log log) {
  const QString value = co_await SharedResult<QString>::wait(result);
  log->append(name + QLatin1Char('=') + value);
}

QCoro::Task<> takeEnd(std::shared_ptr<SharedResult<>> result, QString name, Log log) {
  try {
    co_await SharedResult<>::wait(result);
    log->append(name + QStringLiteral(" ok"));
  } catch (const AppException& error) {
    log->append(name + QStringLiteral(" failed: ") + QString::fromStdString(error.sentence()));
  }
}

TEST(SharedResult, WaitersResumeInArrivalOrderBeforeTheCompleterGoesOn) {
  auto result = std::make_shared<SharedResult<QString>>();
  auto log = std::make_shared<QStringList>();
  QCoro::Task<> first = takeValue(result, QStringLiteral("first"), log);
  QCoro::Task<> second = takeValue(result, QStringLiteral("second"), log);
  QCoro::Task<> third = takeValue(result, QStringLiteral("third"), log);
  EXPECT_TRUE(log->isEmpty());

  result->complete(QStringLiteral("v"));
  log->append(QStringLiteral("completer"));
  result->complete(QStringLiteral("later"));  // only the first completion counts
  QCoro::Task<> late = takeValue(result, QStringLiteral("late"), log);

  EXPECT_EQ(*log, (QStringList{"first=v", "second=v", "third=v", "completer", "late=v"}));
  // The tasks have already finished here; waiting on them would bring out an exception that
  // escaped a helper.
  for (auto* task : {&first, &second, &third, &late}) EXPECT_NO_THROW(test::waitForTask(std::move(*task)));
}

TEST(SharedResult, AFailureReachesEveryWaiterAndLaterOnes) {
  auto run = std::make_shared<SharedResult<>>();
  auto log = std::make_shared<QStringList>();
  QCoro::Task<> a = takeEnd(run, QStringLiteral("a"), log);
  QCoro::Task<> b = takeEnd(run, QStringLiteral("b"), log);

  // finish takes an exception pointer for failure and null for success; each waiter rethrows the
  // same stored error.
  run->finish(std::make_exception_ptr(AppException("Disk full.")));
  run->finish(nullptr);  // too late to turn it into a success
  QCoro::Task<> c = takeEnd(run, QStringLiteral("c"), log);

  EXPECT_EQ(*log, (QStringList{"a failed: Disk full.", "b failed: Disk full.", "c failed: Disk full."}));
  for (auto* task : {&a, &b, &c}) EXPECT_NO_THROW(test::waitForTask(std::move(*task)));
}

}  // namespace
}  // namespace korvane
