#pragma once
// Serves the method channel "korvane/native_voice_recorder". Recording through it is not built yet,
// so every method gets the channel's "not implemented" answer.

#include "core/method_channel.h"

#include <QObject>

namespace korvane {

constexpr char kNativeVoiceRecorderChannel[] = "korvane/native_voice_recorder";

class NativeVoiceRecorder : public QObject {
  Q_OBJECT
 public:
  explicit NativeVoiceRecorder(QObject* parent = nullptr) : QObject(parent) {}
  void handle(const MethodCall& call, MethodReply reply);
};

}  // namespace korvane
