#pragma once
// Named method channels between the host and the application code, in one process: a handler per
// channel answers calls by method name with a value, an error {code, message, details} or the
// channel's "not implemented" answer.

#include "core/json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

namespace korvane {

struct MethodCall {
  QString method;
  Json arguments;
};

struct MethodResult {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  Json value;         // Success
  QString code;       // Error
  QString message;    // Error
  Json details;       // Error

  static MethodResult success(Json value) { return {Kind::Success, std::move(value), {}, {}, nullptr}; }
  static MethodResult error(QString code, QString message, Json details = nullptr) {
    return {Kind::Error, nullptr, std::move(code), std::move(message), std::move(details)};
  }
  static MethodResult notImplemented() { return {}; }
};

using MethodReply = std::function<void(const MethodResult&)>;
using MethodHandler = std::function<void(const MethodCall&, MethodReply)>;

class MethodChannelRegistry {
 public:
  static MethodChannelRegistry& instance();

  // Installs the channel's handler. It is held for as long as `owner` lives; after that, calls on
  // the channel get no answer, as with a host whose window is gone.
  void setHandler(const QString& channel, MethodHandler handler, QObject* owner);

  // Calls a method; a channel nobody serves answers "not implemented".
  void invoke(const QString& channel, const MethodCall& call, MethodReply reply) const;

 private:
  struct Entry {
    MethodHandler handler;
    QPointer<QObject> owner;
  };
  std::map<QString, Entry> channels_;
};

}  // namespace korvane
