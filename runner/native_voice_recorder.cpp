#include "runner/native_voice_recorder.h"

namespace korvane {

void NativeVoiceRecorder::handle(const MethodCall&, MethodReply reply) { reply(MethodResult::notImplemented()); }

}  // namespace korvane
