#pragma once
// How commands send requests: the active request, scheduled or awaited, and a stored request of the
// collection tree by its id. The send pipeline serves it.

#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace korvane {

class RequestSender {
 public:
  virtual ~RequestSender() = default;

  // Asks for one send of the active request.
  virtual void scheduleSend() = 0;
  // Sends the active request now, or joins the send in flight.
  virtual QCoro::Task<> sendActiveRequest() = 0;
  // None when no stored request has the id.
  virtual QCoro::Task<std::optional<ResponseRecord>> sendRequestById(std::string requestId) = 0;
};

}  // namespace korvane
