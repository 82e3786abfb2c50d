#include "plugins/js_engine.h"

#include "core/error.h"

#include <JavaScriptCore/JavaScript.h>

// Exported by the library but not declared in its public headers.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}

namespace korvane {

namespace {

// Strings cross into and out of the engine as UTF-16, without re-encoding.
JSStringRef toJsString(const QString& text) {
  return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.utf16()),
                                      static_cast<size_t>(text.size()));
}

QString fromJsString(JSStringRef text) {
  return QString(reinterpret_cast<const QChar*>(JSStringGetCharactersPtr(text)),
                 static_cast<qsizetype>(JSStringGetLength(text)));
}

// The text of a value, or nothing when its conversion throws (a Symbol, a throwing toString).
bool valueText(JSContextRef ctx, JSValueRef value, QString* out) {
  JSValueRef exception = nullptr;
  JSStringRef text = JSValueToStringCopy(ctx, value, &exception);
  if (!text || exception) {
    if (text) JSStringRelease(text);
    return false;
  }
  *out = fromJsString(text);
  JSStringRelease(text);
  return true;
}

QString propertyText(JSContextRef ctx, JSValueRef value, const char* name) {
  if (!JSValueIsObject(ctx, value)) return {};
  JSObjectRef object = JSValueToObject(ctx, value, nullptr);
  if (!object) return {};
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef exception = nullptr;
  JSValueRef member = JSObjectGetProperty(ctx, object, key, &exception);
  JSStringRelease(key);
  if (exception || !member || JSValueIsUndefined(ctx, member) || JSValueIsNull(ctx, member)) return {};
  QString text;
  return valueText(ctx, member, &text) ? text : QString();
}

QString errorResult(JSContextRef ctx, JSValueRef exception) {
  if (!exception) return QStringLiteral("ERROR: Unknown JavaScript exception \n  at ");
  QString message;
  if (!valueText(ctx, exception, &message)) message = QStringLiteral("Unknown JavaScript exception");
  QString stack = propertyText(ctx, exception, "stack");
  if (stack.isEmpty()) {
    const QString url = propertyText(ctx, exception, "sourceURL");
    const QString line = propertyText(ctx, exception, "line");
    if (!line.isEmpty()) stack = (url.isEmpty() ? QStringLiteral("<script>") : url) + u':' + line;
  }
  return QStringLiteral("ERROR: ") + message + QStringLiteral(" \n  at ") + stack;
}

bool alwaysTerminate(JSContextRef, void*) { return true; }

}  // namespace

struct JsContext::Impl {
  JSContextGroupRef group = nullptr;
  JSGlobalContextRef context = nullptr;
};

JsContext::JsContext() : d_(std::make_unique<Impl>()) {
  d_->group = JSContextGroupCreate();
  d_->context = JSGlobalContextCreateInGroup(d_->group, nullptr);
}

JsContext::~JsContext() {
  JSGlobalContextRelease(d_->context);
  JSContextGroupRelease(d_->group);
}

QString JsContext::evaluate(const QString& code, const QString& sourceUrl) {
  JSStringRef script = toJsString(code);
  JSStringRef url = sourceUrl.isEmpty() ? nullptr : toJsString(sourceUrl);
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(d_->context, script, nullptr, url, 1, &exception);
  JSStringRelease(script);
  if (url) JSStringRelease(url);
  if (exception || !value) {
    if (!exception) return QStringLiteral("ERROR: ") + QLatin1String(kJsExecutionTerminated) + QStringLiteral(" \n  at ");
    return errorResult(d_->context, exception);
  }
  QString text;
  JSValueRef conversionError = nullptr;
  JSStringRef converted = JSValueToStringCopy(d_->context, value, &conversionError);
  if (conversionError || !converted) {
    if (converted) JSStringRelease(converted);
    return errorResult(d_->context, conversionError);
  }
  text = fromJsString(converted);
  JSStringRelease(converted);
  return text;
}

void JsContext::setTimeLimit(double seconds) {
  JSContextGroupSetExecutionTimeLimit(d_->group, seconds, &alwaysTerminate, nullptr);
}

void JsContext::clearTimeLimit() { JSContextGroupClearExecutionTimeLimit(d_->group); }

bool isEngineErrorText(const QString& result) { return result.startsWith(QLatin1String("ERROR:")); }

QString evaluateOrThrow(JsContext& context, const QString& code, const QString& sourceUrl) {
  QString result = context.evaluate(code, sourceUrl);
  if (isEngineErrorText(result)) throw AppException(result);
  return result;
}

QString evaluateInFreshRuntime(const QString& code, const QString& sourceUrl) {
  JsContext context;
  return evaluateOrThrow(context, code, sourceUrl);
}

}  // namespace korvane
