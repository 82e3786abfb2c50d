#include "plugins/js_engine.h"

#include "core/error.h"
#include "plugins/js_node_owner_records.h"

#include <JavaScriptCore/JavaScript.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>

// Exported by the library but not declared in its public headers.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
}

namespace korvane {

namespace {

// Strings cross into and out of the engine as UTF-16, without re-encoding.
JSStringRef toJsString(const QString& text) {
  return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.utf16()),
                                      static_cast<size_t>(text.size()));
}

// A script in ASCII is handed over as UTF-8, which the engine keeps in one byte per character and
// reads faster; anything else (or a script holding a NUL, which would end a C string) as UTF-16.
JSStringRef toScriptString(const QString& code) {
  const ushort* data = code.utf16();
  const qsizetype size = code.size();
  for (qsizetype i = 0; i < size; ++i)
    if (data[i] >= 0x80 || data[i] == 0) return toJsString(code);
  const QByteArray ascii = code.toLatin1();
  return JSStringCreateWithUTF8CString(ascii.constData());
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

// A UTF-8 text as an engine string; an ASCII one stays at one byte per character.
JSStringRef utf8ToJsString(const char* data, std::size_t size, std::string& scratch) {
  if (std::memchr(data, 0, size)) return toJsString(QString::fromUtf8(data, static_cast<qsizetype>(size)));
  scratch.assign(data, size);
  return JSStringCreateWithUTF8CString(scratch.c_str());
}

// The size of the pieces a long text crosses in. Each piece is widened to UTF-16 and copied twice on
// its way in; pieces of this size reuse the engine's freed buffers, where larger ones leave them
// resident.
constexpr std::size_t kTextPieceBytes = std::size_t{1} << 18;

// Concatenates the pieces of a long text. Concatenation makes a string that refers to its parts,
// where Array.prototype.join would copy them all into a new one at once.
constexpr const char* kConcatPieces =
    "(function (pieces) { var text = ''; for (var i = 0; i < pieces.length; i++) text += pieces[i]; return text; })";

// How often a running script's limits are looked at.
constexpr double kWatchSliceSeconds = 0.02;

}  // namespace

void configureScriptEngine() {
  for (const ScriptEngineOption& option : kScriptEngineOptions)
    if (!qEnvironmentVariableIsSet(option.variable)) qputenv(option.variable, option.value);
}

std::size_t residentMemoryBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(file, "%llu %llu", &size, &resident);
  std::fclose(file);
  if (read != 2) return 0;
  static const long pageSize = sysconf(_SC_PAGESIZE);
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(pageSize > 0 ? pageSize : 4096);
}

struct JsContext::Impl {
  JSContextGroupRef group = nullptr;
  JSGlobalContextRef context = nullptr;
  // The limits of the script being run. The engine calls `watch` at the end of each slice; a slice
  // that finds both limits unharmed arms the next one (the engine's own pattern for extending a
  // limit from its callback), so a callback that declines to terminate is always armed again.
  bool limited = false;
  std::chrono::steady_clock::time_point deadline;
  std::size_t memoryLimit = 0;
  std::size_t memoryAtStart = 0;
  bool memoryExceeded = false;
  // Texts kept between scripts, by key; each value is protected while kept.
  std::map<std::string, JSValueRef> keptTexts;
  // The realms other than the host realm (`context`), by key.
  std::map<QString, JSGlobalContextRef> realms;
  // The texts on read of the script being run (none between scripts), the strings made for them so
  // far (protected until the script is over), and the number of that script.
  const std::vector<TextOnRead>* onRead = nullptr;
  std::vector<JSValueRef> onReadValues;
  std::uint64_t scriptNumber = 0;

  // What a function answering a text on read knows: the context, the script it was made for and
  // which of its texts it answers.
  struct OnReadCall {
    Impl* impl;
    std::uint64_t script;
    std::size_t index;
  };
  static JSClassRef onReadClass();
  static JSValueRef readText(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t, const JSValueRef[],
                             JSValueRef*);
  // Sets the script's texts on read as functions of its realm.
  void offerTexts(JSGlobalContextRef realm, const std::vector<TextOnRead>& texts);
  // Lets go of the strings made for the script's texts on read.
  void endTexts();

  static bool watch(JSContextRef, void* data) {
    auto* self = static_cast<Impl*>(data);
    const double remaining =
        std::chrono::duration<double>(self->deadline - std::chrono::steady_clock::now()).count();
    if (remaining <= 0) return true;
    if (self->memoryLimit > 0) {
      const std::size_t now = residentMemoryBytes();
      if (self->memoryAtStart == 0) self->memoryAtStart = now;
      if (now > self->memoryAtStart && now - self->memoryAtStart > self->memoryLimit) {
        self->memoryExceeded = true;
        return true;
      }
    }
    self->arm(remaining);
    return false;
  }
  void arm(double remaining) {
    JSContextGroupSetExecutionTimeLimit(group, std::clamp(remaining, 0.001, kWatchSliceSeconds), &Impl::watch, this);
  }

  // Before each entry into the engine: the limits of the script being run, from what is left of them.
  void armForEntry() {
    if (limited) arm(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
  }
  // Before a script: its memory baseline is taken at the first slice (most scripts end before it).
  void beginScript() {
    memoryExceeded = false;
    memoryAtStart = 0;
  }

  // Evaluates in one realm: the completion value, or null with the "ERROR: ..." text in `error`.
  JSValueRef run(JSGlobalContextRef ctx, const QString& code, const QString& sourceUrl, QString* error);
  // The text of a completion value, or the "ERROR: ..." text when its conversion throws.
  static QString completionText(JSContextRef ctx, JSValueRef value);
};

JsContext::JsContext() : d_(std::make_unique<Impl>()) {
  d_->group = JSContextGroupCreate();
  d_->context = JSGlobalContextCreateInGroup(d_->group, nullptr);
  installNodeOwnerRecords(d_->context);
}

JsContext::~JsContext() {
  for (const auto& [key, value] : d_->keptTexts) JSValueUnprotect(d_->context, value);
  d_->keptTexts.clear();
  for (const auto& [key, realm] : d_->realms) JSGlobalContextRelease(realm);
  d_->realms.clear();
  JSGlobalContextRelease(d_->context);
  JSContextGroupRelease(d_->group);
}

JSValueRef JsContext::Impl::run(JSGlobalContextRef ctx, const QString& code, const QString& sourceUrl, QString* error) {
  armForEntry();
  JSStringRef script = toScriptString(code);
  JSStringRef url = sourceUrl.isEmpty() ? nullptr : toJsString(sourceUrl);
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(ctx, script, nullptr, url, 1, &exception);
  JSStringRelease(script);
  if (url) JSStringRelease(url);
  if (memoryExceeded) {
    // What the script piled up is let go at once.
    JSSynchronousGarbageCollectForDebugging(ctx);
    *error = QStringLiteral("ERROR: ") + QLatin1String(kJsMemoryLimitExceeded) + QStringLiteral(" \n  at ");
    return nullptr;
  }
  if (exception || !value) {
    *error = exception ? errorResult(ctx, exception)
                       : QStringLiteral("ERROR: ") + QLatin1String(kJsExecutionTerminated) + QStringLiteral(" \n  at ");
    return nullptr;
  }
  return value;
}

QString JsContext::Impl::completionText(JSContextRef ctx, JSValueRef value) {
  JSValueRef conversionError = nullptr;
  JSStringRef converted = JSValueToStringCopy(ctx, value, &conversionError);
  if (conversionError || !converted) {
    if (converted) JSStringRelease(converted);
    return errorResult(ctx, conversionError);
  }
  QString text = fromJsString(converted);
  JSStringRelease(converted);
  return text;
}

QString JsContext::evaluate(const QString& code, const QString& sourceUrl) {
  d_->beginScript();
  QString error;
  JSValueRef value = d_->run(d_->context, code, sourceUrl, &error);
  return value ? Impl::completionText(d_->context, value) : error;
}

namespace {

// One engine string made of UTF-8 pieces added in order: a single piece becomes the string itself,
// more are concatenated by reference (kConcatPieces). Each piece must end on a character boundary.
class PieceString {
 public:
  explicit PieceString(JSContextRef ctx) : ctx_(ctx) {}
  ~PieceString() {
    if (first_) JSValueUnprotect(ctx_, first_);
    if (pieces_) JSValueUnprotect(ctx_, pieces_);
  }
  PieceString(const PieceString&) = delete;
  PieceString& operator=(const PieceString&) = delete;

  void add(const char* data, std::size_t size) {
    JSStringRef text = utf8ToJsString(data, size, scratch_);
    JSValueRef piece = JSValueMakeString(ctx_, text);
    JSStringRelease(text);
    if (count_ == 0) {
      first_ = piece;
      JSValueProtect(ctx_, first_);
    } else {
      if (!pieces_) {
        pieces_ = JSObjectMakeArray(ctx_, 1, &first_, nullptr);
        JSValueProtect(ctx_, pieces_);
      }
      JSObjectSetPropertyAtIndex(ctx_, pieces_, count_, piece, nullptr);
    }
    ++count_;
  }

  // The string, or null when the engine refused to make it.
  JSValueRef finish() {
    scratch_ = std::string();
    if (count_ == 1) return first_;
    if (count_ == 0) {
      JSStringRef empty = JSStringCreateWithUTF8CString("");
      JSValueRef value = JSValueMakeString(ctx_, empty);
      JSStringRelease(empty);
      return value;
    }
    JSStringRef concat = JSStringCreateWithUTF8CString(kConcatPieces);
    JSValueRef function = JSEvaluateScript(ctx_, concat, nullptr, nullptr, 1, nullptr);
    JSStringRelease(concat);
    if (!function || !JSValueIsObject(ctx_, function)) return nullptr;
    JSValueRef argument = pieces_;
    return JSObjectCallAsFunction(ctx_, JSValueToObject(ctx_, function, nullptr), nullptr, 1, &argument, nullptr);
  }

 private:
  JSContextRef ctx_;
  JSValueRef first_ = nullptr;
  JSObjectRef pieces_ = nullptr;
  unsigned count_ = 0;
  std::string scratch_;
};

// Where a buffer of UTF-8 may be cut so that no character is split: its end, unless its last
// character is not complete yet, then before that character.
std::size_t characterBoundaryBefore(const std::string& buffer) {
  std::size_t start = buffer.size();
  for (int back = 0; back < 4 && start > 0; ++back) {
    --start;
    const auto byte = static_cast<unsigned char>(buffer[start]);
    if ((byte & 0xC0) == 0x80) continue;
    if (byte < 0x80) return buffer.size();
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return start + length <= buffer.size() ? buffer.size() : start;
  }
  return buffer.size();  // not UTF-8 there: cut anywhere
}

// The string of a UTF-8 text that `write` writes in parts (null when the engine refused to make it),
// made piece by piece as it is written.
JSValueRef writtenText(JSContextRef ctx, const TextWriter& write, std::size_t* bytes = nullptr) {
  PieceString text(ctx);
  std::string buffer;
  buffer.reserve(kTextPieceBytes);
  std::size_t written = 0;
  write([&](std::string_view part) {
    written += part.size();
    while (!part.empty()) {
      const std::size_t room = kTextPieceBytes - std::min(kTextPieceBytes, buffer.size());
      const std::size_t take = std::max<std::size_t>(1, std::min(room, part.size()));
      buffer.append(part.substr(0, take));
      part.remove_prefix(take);
      if (buffer.size() < kTextPieceBytes) continue;
      const std::size_t cut = characterBoundaryBefore(buffer);
      text.add(buffer.data(), cut);
      buffer.erase(0, cut);
    }
  });
  if (!buffer.empty()) text.add(buffer.data(), buffer.size());
  buffer = std::string();
  if (bytes) *bytes = written;
  return text.finish();
}

void setGlobal(JSContextRef ctx, const QString& name, JSValueRef value) {
  if (!value) value = JSValueMakeUndefined(ctx);
  JSStringRef key = toJsString(name);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), key, value, kJSPropertyAttributeNone, nullptr);
  JSStringRelease(key);
}

}  // namespace

void JsContext::setGlobalText(const QString& name, const std::string& utf8) {
  // The pieces are concatenated into one string that refers to them (the engine flattens it only
  // when a script first reads its characters), not joined into a second copy; a piece never ends
  // inside a UTF-8 sequence.
  PieceString text(d_->context);
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t end = std::min(utf8.size(), at + kTextPieceBytes);
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    text.add(utf8.data() + at, end - at);
    at = end;
  }
  setGlobal(d_->context, name, text.finish());
}

void JsContext::setGlobalText(const QString& name, const std::string& utf8, const std::string& key) {
  if (const auto kept = d_->keptTexts.find(key); kept != d_->keptTexts.end()) {
    setGlobal(d_->context, name, kept->second);
    return;
  }
  setGlobalText(name, utf8);
  JSStringRef jsName = toJsString(name);
  JSValueRef value = JSObjectGetProperty(d_->context, JSContextGetGlobalObject(d_->context), jsName, nullptr);
  JSStringRelease(jsName);
  if (!value || !JSValueIsString(d_->context, value)) return;
  JSValueProtect(d_->context, value);
  d_->keptTexts.emplace(key, value);
}

void JsContext::keepOnlyTexts(const std::vector<std::string>& keys) {
  // A plugin data of many entries hands over hundreds of kept texts at once.
  const std::unordered_set<std::string_view> wanted(keys.begin(), keys.end());
  for (auto it = d_->keptTexts.begin(); it != d_->keptTexts.end();) {
    if (wanted.count(it->first) > 0) {
      ++it;
      continue;
    }
    JSValueUnprotect(d_->context, it->second);
    it = d_->keptTexts.erase(it);
  }
}

bool JsContext::hasKeptText(const std::string& key) const { return d_->keptTexts.count(key) > 0; }

std::size_t JsContext::keptTextCount() const { return d_->keptTexts.size(); }

namespace {

// A value that may cross into another realm: anything but an object (a string cannot be changed, so
// the realm it lands in cannot reach back through it).
bool crossesRealms(JSContextRef ctx, JSValueRef value) { return value && !JSValueIsObject(ctx, value); }

JSValueRef globalOf(JSContextRef ctx, const QString& name) {
  JSStringRef key = toJsString(name);
  JSValueRef value = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), key, nullptr);
  JSStringRelease(key);
  return value;
}

void deleteGlobal(JSContextRef ctx, const QString& name) {
  JSStringRef key = toJsString(name);
  JSObjectDeleteProperty(ctx, JSContextGetGlobalObject(ctx), key, nullptr);
  JSStringRelease(key);
}

JSValueRef memberOf(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef value = JSObjectGetProperty(ctx, object, key, nullptr);
  JSStringRelease(key);
  return value;
}

// Sets the [name, value] pairs of a host step's list as globals of the realm.
void setPairs(JSContextRef host, JSValueRef list, JSContextRef realm) {
  if (!list || !JSValueIsObject(host, list)) return;
  JSObjectRef pairs = JSValueToObject(host, list, nullptr);
  const unsigned count = static_cast<unsigned>(JSValueToNumber(host, memberOf(host, pairs, "length"), nullptr));
  for (unsigned i = 0; i < count; ++i) {
    JSValueRef pair = JSObjectGetPropertyAtIndex(host, pairs, i, nullptr);
    if (!pair || !JSValueIsObject(host, pair)) continue;
    JSObjectRef entry = JSValueToObject(host, pair, nullptr);
    JSValueRef name = JSObjectGetPropertyAtIndex(host, entry, 0, nullptr);
    JSValueRef value = JSObjectGetPropertyAtIndex(host, entry, 1, nullptr);
    if (!name || !JSValueIsString(host, name) || !crossesRealms(host, value)) continue;
    JSStringRef key = JSValueToStringCopy(host, name, nullptr);
    JSObjectSetProperty(realm, JSContextGetGlobalObject(realm), key, value, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(key);
  }
}

}  // namespace

namespace {

std::atomic<std::size_t> onReadBytes{0};

}  // namespace

std::size_t textOnReadBytes() { return onReadBytes.load(); }

JSClassRef JsContext::Impl::onReadClass() {
  static const JSClassRef type = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "TextOnRead";
    definition.callAsFunction = &Impl::readText;
    definition.finalize = [](JSObjectRef object) { delete static_cast<OnReadCall*>(JSObjectGetPrivate(object)); };
    return JSClassCreate(&definition);
  }();
  return type;
}

JSValueRef JsContext::Impl::readText(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t, const JSValueRef[],
                                     JSValueRef*) {
  const auto* call = static_cast<const OnReadCall*>(JSObjectGetPrivate(function));
  // Kept past its script (by a plugin that stored it), the function answers nothing.
  if (!call || call->impl->scriptNumber != call->script || !call->impl->onRead ||
      call->index >= call->impl->onRead->size())
    return JSValueMakeUndefined(ctx);
  Impl& impl = *call->impl;
  JSValueRef& value = impl.onReadValues[call->index];
  if (!value) {
    std::size_t bytes = 0;
    value = writtenText(impl.context, (*impl.onRead)[call->index].write, &bytes);
    onReadBytes += bytes;
    if (!value) return JSValueMakeUndefined(ctx);
    JSValueProtect(impl.context, value);
  }
  return value;
}

void JsContext::Impl::offerTexts(JSGlobalContextRef realm, const std::vector<TextOnRead>& texts) {
  ++scriptNumber;
  if (texts.empty()) return;
  onRead = &texts;
  onReadValues.assign(texts.size(), nullptr);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    JSObjectRef function = JSObjectMake(realm, onReadClass(), new OnReadCall{this, scriptNumber, i});
    setGlobal(realm, texts[i].name, function);
  }
}

void JsContext::Impl::endTexts() {
  ++scriptNumber;
  for (JSValueRef value : onReadValues)
    if (value) JSValueUnprotect(context, value);
  onReadValues.clear();
  onRead = nullptr;
}

std::size_t JsContext::realmCount() const { return d_->realms.size(); }

QString JsContext::evaluate(const RealmScript& script) {
  d_->beginScript();
  // The realm: the one kept under the key, or a fresh one let go after this script.
  JSGlobalContextRef realm = nullptr;
  bool fresh = script.realm.isEmpty();
  if (!fresh) {
    auto& kept = d_->realms[script.realm];
    if (!kept) kept = JSGlobalContextCreateInGroup(d_->group, nullptr);
    realm = kept;
  } else {
    realm = JSGlobalContextCreateInGroup(d_->group, nullptr);
  }
  struct FreshRealm {
    JSGlobalContextRef realm;
    bool fresh;
    ~FreshRealm() {
      if (fresh) JSGlobalContextRelease(realm);
    }
  } release{realm, fresh};

  QString error;
  if (!script.before.isEmpty()) {
    JSValueRef pairs = d_->run(d_->context, script.before, {}, &error);
    if (!pairs) return error;
    setPairs(d_->context, pairs, realm);
  }
  for (const QString& name : script.handOver) {
    JSValueRef value = globalOf(d_->context, name);
    if (crossesRealms(d_->context, value)) setGlobal(realm, name, value);
    deleteGlobal(d_->context, name);
  }
  struct EndTexts {
    Impl* impl;
    ~EndTexts() { impl->endTexts(); }
  } endTexts{d_.get()};
  d_->offerTexts(realm, script.onRead);
  JSValueRef value = d_->run(realm, script.code, script.sourceUrl, &error);
  if (!value) return error;
  if (script.after.isEmpty()) return Impl::completionText(realm, value);

  const QString completion = QStringLiteral("__kvCompletion");
  setGlobal(d_->context, completion, JSValueIsString(realm, value) ? value : nullptr);
  JSValueRef result = d_->run(d_->context, script.after, {}, &error);
  deleteGlobal(d_->context, completion);
  return result ? Impl::completionText(d_->context, result) : error;
}

void JsContext::setGlobalText(const QString& name, const TextWriter& write) {
  setGlobal(d_->context, name, writtenText(d_->context, write));
}

void JsContext::collectGarbage() { JSSynchronousGarbageCollectForDebugging(d_->context); }

void JsContext::setTimeLimit(double seconds, std::size_t memoryBytes) {
  d_->limited = true;
  d_->deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  d_->memoryLimit = memoryBytes;
}

void JsContext::clearTimeLimit() {
  d_->limited = false;
  JSContextGroupClearExecutionTimeLimit(d_->group);
}

bool isEngineErrorText(const QString& result) { return result.startsWith(QLatin1String("ERROR:")); }

QString evaluateOrThrow(JsContext& context, const QString& code, const QString& sourceUrl) {
  QString result = context.evaluate(code, sourceUrl);
  if (isEngineErrorText(result)) throw AppException(result);
  return result;
}

QString evaluateOrThrow(JsContext& context, const RealmScript& script) {
  QString result = context.evaluate(script);
  if (isEngineErrorText(result)) throw AppException(result);
  return result;
}

QString evaluateInFreshRuntime(const QString& code, const QString& sourceUrl) {
  JsContext context;
  return evaluateOrThrow(context, code, sourceUrl);
}

}  // namespace korvane
