#pragma once
// One run of work that several callers may await (the save in flight, the send in flight): whoever
// asks while it runs waits for the same end and sees the same failure.

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>

namespace korvane {

class SharedRun : public QObject {
  Q_OBJECT
 public:
  bool isDone() const { return done_; }

  // Marks the run ended (with the failure, if any) and wakes everyone waiting.
  void finish(std::exception_ptr error = nullptr);

  // Waits for the end of the run and rethrows its failure. Callers hold the run (a shared_ptr)
  // while they wait.
  QCoro::Task<> wait();

 signals:
  void finished();

 private:
  bool done_ = false;
  std::exception_ptr error_;
};

}  // namespace korvane
