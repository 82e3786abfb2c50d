/*
 * Keeps one handler per channel name in a process-wide map and runs it on the caller's stack, so a
 * handler has to be set before the calls it is to answer.
 */
#include "core/method_channel.h"

namespace korvane {

MethodChannelRegistry& MethodChannelRegistry::instance() {
  static MethodChannelRegistry registry;
  return registry;
}

void MethodChannelRegistry::setHandler(const QString& channel, MethodHandler handler, QObject* owner) {
  // A second handler for a channel replaces the first, owner included.
  channels_[channel] = Entry{std::move(handler), QPointer<QObject>(owner)};
}

void MethodChannelRegistry::invoke(const QString& channel, const MethodCall& call, MethodReply reply) const {
  auto it = channels_.find(channel);
  if (it == channels_.end()) {
    if (reply) reply(MethodResult::notImplemented());
    return;
  }
  if (!it->second.owner) return;  // the serving object is gone: no answer
  // The handler gets a callable reply even when the caller passed none, since calling an empty
  // std::function throws.
  it->second.handler(call, reply ? std::move(reply) : MethodReply([](const MethodResult&) {}));
}

}  // namespace korvane
