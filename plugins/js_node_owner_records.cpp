/*
 * Gives host scripts a global object whose functions create, advance and report native
 * NodeOwnerRecord values. A script holds a record as an opaque object whose private data is a
 * heap-allocated shared_ptr, freed when the engine finalizes that object. Control runs from start,
 * through note calls that each take a record and answer another wrapper, to report. Arguments are
 * checked first, and a refused one raises a JavaScript Error.
 */
#include "plugins/js_node_owner_records.h"

#include "plugins/node_owner_record.h"

#include <JavaScriptCore/JavaScript.h>

#include <QString>

#include <memory>
#include <string_view>

namespace korvane {

namespace {

using HeldRecord = std::shared_ptr<NodeOwnerRecord>;

constexpr const char* kNotARecord = "Not a node owner record.";

// Made on the first call and kept for the process: wrapping and checking must use the same class,
// or recordOf would refuse genuine records. The finalizer drops one shared_ptr, so the record
// itself lives on while another holder remains.
JSClassRef recordClass() {
  static const JSClassRef type = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "NodeOwnerRecord";
    definition.finalize = [](JSObjectRef object) { delete static_cast<HeldRecord*>(JSObjectGetPrivate(object)); };
    return JSClassCreate(&definition);
  }();
  return type;
}

// Callers must return right after this: the engine throws the stored Error once the callback
// returns, and the undefined is only a placeholder.
JSValueRef fail(JSContextRef ctx, JSValueRef* exception, const char* message) {
  JSStringRef text = JSStringCreateWithUTF8CString(message);
  JSValueRef argument = JSValueMakeString(ctx, text);
  JSStringRelease(text);
  if (exception) *exception = JSObjectMakeError(ctx, 1, &argument, nullptr);
  return JSValueMakeUndefined(ctx);
}

// A string argument's characters, valid while this lives.
class TextArgument {
 public:
  // Nothing is converted: a missing or non-string argument leaves text_ null, so no script-defined
  // toString can run here.
  TextArgument(JSContextRef ctx, std::size_t count, const JSValueRef arguments[], std::size_t index) {
    if (index < count && JSValueIsString(ctx, arguments[index]))
      text_ = JSValueToStringCopy(ctx, arguments[index], nullptr);
  }
  ~TextArgument() {
    if (text_) JSStringRelease(text_);
  }
  TextArgument(const TextArgument&) = delete;
  TextArgument& operator=(const TextArgument&) = delete;

  explicit operator bool() const { return text_ != nullptr; }
  // Test the object with operator bool first, since text_ may be null. An empty string passes that
  // test and gives a view of length 0.
  std::u16string_view view() const {
    return {reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(text_)), JSStringGetLength(text_)};
  }

 private:
  JSStringRef text_ = nullptr;
};

// The class check must precede the cast, because only objects of this class carry a HeldRecord as
// private data. Answering a copy of the shared_ptr keeps the record alive for the whole call.
HeldRecord recordOf(JSContextRef ctx, std::size_t count, const JSValueRef arguments[], std::size_t index) {
  if (index >= count || !JSValueIsObjectOfClass(ctx, arguments[index], recordClass())) return nullptr;
  const auto* held = static_cast<HeldRecord*>(JSObjectGetPrivate(JSValueToObject(ctx, arguments[index], nullptr)));
  return held ? *held : nullptr;
}

JSValueRef wrap(JSContextRef ctx, HeldRecord record) {
  return JSObjectMake(ctx, recordClass(), new HeldRecord(std::move(record)));
}

// The length is passed explicitly, so a NUL character inside the text does not cut it short.
JSValueRef makeString(JSContextRef ctx, std::u16string_view text) {
  JSStringRef string = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.data()), text.size());
  JSValueRef value = JSValueMakeString(ctx, string);
  JSStringRelease(string);
  return value;
}

JSValueRef start(JSContextRef ctx, JSObjectRef, JSObjectRef, std::size_t count, const JSValueRef arguments[],
                 JSValueRef* exception) {
  const TextArgument text(ctx, count, arguments, 0);
  // A missing argument and a text that starting refuses both end as null, and so fail with the
  // same sentence.
  HeldRecord record = text ? NodeOwnerRecord::starting(text.view()) : nullptr;
  if (!record) return fail(ctx, exception, kOwnerRecordNotJson);
  return wrap(ctx, std::move(record));
}

JSValueRef note(JSContextRef ctx, JSObjectRef, JSObjectRef, std::size_t count, const JSValueRef arguments[],
                JSValueRef* exception) {
  const HeldRecord prior = recordOf(ctx, count, arguments, 0);
  if (!prior) return fail(ctx, exception, kNotARecord);
  const TextArgument answer(ctx, count, arguments, 1);
  const TextArgument plugin(ctx, count, arguments, 2);
  if (!answer || !plugin) return fail(ctx, exception, kOwnerRecordNotJson);
  const std::u16string_view id = plugin.view();
  HeldRecord record = prior->noted(answer.view(), QString::fromUtf16(id.data(), static_cast<qsizetype>(id.size())).toStdString());
  if (!record) return fail(ctx, exception, kOwnerRecordNotJson);
  // A null second item spares building a string when no host member was dropped.
  JSValueRef items[2] = {wrap(ctx, record), record->droppedHostMember() ? makeString(ctx, record->text()) : JSValueMakeNull(ctx)};
  return JSObjectMakeArray(ctx, 2, items, exception);
}

JSValueRef report(JSContextRef ctx, JSObjectRef, JSObjectRef, std::size_t count, const JSValueRef arguments[],
                  JSValueRef* exception) {
  const HeldRecord record = recordOf(ctx, count, arguments, 0);
  if (!record) return fail(ctx, exception, kNotARecord);
  JSStringRef text = JSStringCreateWithUTF8CString(record->reportJson().c_str());
  JSValueRef value = JSValueMakeString(ctx, text);
  JSStringRelease(text);
  return value;
}

// Scripts can neither reassign nor delete a member set this way, though it still shows up in
// enumeration.
void setMember(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, object, key, value, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete, nullptr);
  JSStringRelease(key);
}

void setFunction(JSContextRef ctx, JSObjectRef object, const char* name, JSObjectCallAsFunctionCallback call) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, key, call);
  JSStringRelease(key);
  setMember(ctx, object, name, function);
}

}  // namespace

void installNodeOwnerRecords(JSGlobalContextRef host) {
  JSObjectRef records = JSObjectMake(host, nullptr, nullptr);
  setFunction(host, records, "start", start);
  setFunction(host, records, "note", note);
  setFunction(host, records, "report", report);
  setMember(host, JSContextGetGlobalObject(host), "__kvOwnerRecords", records);
}

}  // namespace korvane
