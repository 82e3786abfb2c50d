#pragma once
// The request side of the studio's actions: request tabs, collections and sending.

#include <QCoro/QCoroTask>

namespace korvane {

class StudioRequests {
 public:
  virtual ~StudioRequests() = default;

  // Copies the active request into its open tab after a field write.
  virtual void syncActiveRequestIntoTabs() = 0;
  virtual QCoro::Task<> saveActiveRequestToFirstCollection() = 0;
  // Asks the plugin host for a send of the active request (5 ms coalescing); returns at once.
  virtual void scheduleSend() = 0;
};

}  // namespace korvane
