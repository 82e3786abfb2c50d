// The preference store, the clipboard and the secure credential store as plugins reach them.
#include "bridges/platform_fields.h"
#include "bridges/platform_operations.h"
#include "bridges/platform_run_action.h"

#include "commands/action_caller.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"

#include <QUrl>

#include <algorithm>

namespace korvane {

namespace {

// Trims before testing, so " theme " and "theme" name one entry, and a key of blanks alone throws
// before any store is touched.
QString requiredKey(const Json& action) {
  const QString key = trimmedField(action, "key");
  if (key.isEmpty()) throw AppException(kKeyRequired);
  return key;
}

// Picks the JSON type from the variant's own type. A type outside the listed cases falls through
// to its text form.
Json variantJson(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QStringList: {
      Json list = Json::array();
      for (const QString& item : value.toStringList()) list.push_back(item.toStdString());
      return list;
    }
    default:
      // Null has to be caught before the text fallback below, which would turn it into an empty
      // string.
      if (!value.isValid() || value.isNull()) return Json();
      if (value.canConvert<QVariantList>() && value.typeId() == QMetaType::QVariantList) {
        Json list = Json::array();
        for (const QVariant& item : value.toList()) list.push_back(item.toString().toStdString());
        return list;
      }
      return value.toString().toStdString();
  }
}

// The integer test must come before is_number(), which is also true for integers: 3 gives "int"
// and 3.0 gives "double". The name describes the JSON the caller sent and not the stored form, so
// an object reports "Map" although storedVariant keeps it as text.
std::string valueTypeOf(const Json& value) {
  if (value.is_boolean()) return "bool";
  if (value.is_number_integer()) return "int";
  if (value.is_number()) return "double";
  if (value.is_string()) return "String";
  if (value.is_array()) return "List";
  if (value.is_object()) return "Map";
  return "Null";
}

// Counterpart of variantJson, but not a lossless one. Array items that are not strings are turned
// into text, so a list of numbers is stored as a list of strings; objects and null reach the last
// line and are stored as text too.
QVariant storedVariant(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return QVariant::fromValue(value.get<long long>());
  if (value.is_number()) return value.get<double>();
  if (value.is_array()) {
    QStringList list;
    for (const Json& item : value) list << QString::fromStdString(item.is_string() ? item.get<std::string>() : textForm(item));
    return list;
  }
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(textForm(value));
}

// The application's own secure-storage entries are out of the plugins' reach.
bool isReservedSecureKey(const QString& key) { return key == kOpenAiSecureKey || key == kSecureKeyIndex; }

// The reserved names are compared with the trimmed key, so blanks around one do not get it past
// the check. The secure read, write and delete operations call this before their first store
// access.
QString requiredSecureKey(const Json& action) {
  const QString key = requiredKey(action);
  if (isReservedSecureKey(key)) throw AppException(kReservedSecureKey);
  return key;
}

// The plugin that asks, or the default slot owner for an action no plugin is marked with.
std::string askingPlugin(const Json& action) { return callerPluginOf(action).value_or(kDefaultPlatformPluginId); }

// The plugin id percent-encoded with its dots, so no id followed by a dot starts another's.
QString encodedPluginId(const std::string& pluginId) {
  // A dot is normally left as it is by percent-encoding, so it is listed as a character to encode.
  // Otherwise plugin "a" with key "b.x" and plugin "a.b" with key "x" would both end in "a.b.x";
  // encoded, the second becomes "a%2Eb.x".
  return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(pluginId), QByteArray(), "."));
}

// Where the asking plugin's secure entries and the list of their keys are stored.
struct PluginSecrets {
  explicit PluginSecrets(const Json& action)
      : prefix(pluginSecretPrefix(askingPlugin(action))),
        index(QString::fromLatin1(kPluginSecretIndexPrefix) + encodedPluginId(askingPlugin(action))) {}
  QString entry(const QString& key) const { return prefix + key; }

  QString prefix;
  QString index;
};

// The keys a plugin wrote, kept in the store itself because the credential store cannot list them.
QCoro::Task<QStringList> indexedKeys(std::shared_ptr<SecureStore> secrets, QString index) {
  const std::optional<QString> stored = co_await secrets->read(index);
  QStringList keys;
  if (!stored) co_return keys;
  // An index that does not parse, or is not an array, counts as empty and does not fail the
  // operation. The next secureWriteFields then stores a new list that starts with its own key.
  const std::optional<Json> list = parseJson(stored->toStdString());
  if (!list || !list->is_array()) co_return keys;
  for (const Json& item : *list)
    if (item.is_string() && !isReservedSecureKey(QString::fromStdString(item.get<std::string>())))
      keys << QString::fromStdString(item.get<std::string>());
  // Duplicates go and the rest is sorted, so callers get the same order however the index was
  // written.
  keys.removeDuplicates();
  std::sort(keys.begin(), keys.end());
  co_return keys;
}

// Replaces the whole index, so the caller must pass the complete list, as read by indexedKeys and
// then changed.
QCoro::Task<> writeIndex(std::shared_ptr<SecureStore> secrets, QString index, QStringList keys) {
  Json list = Json::array();
  for (const QString& key : keys) list.push_back(key.toStdString());
  co_await secrets->write(index, QString::fromStdString(dumpCompact(list)));
}

// The prefix of the preferences of the plugin that asks.
QString ownPrefix(const Json& action) { return pluginPreferencePrefix(askingPlugin(action)); }

}  // namespace

// The closing dot belongs to the prefix: it ends the encoded id, so what follows it is the
// plugin's own key. Reading, writing, deleting and listing must all use this one prefix to see the
// same entries.
QString pluginPreferencePrefix(const std::string& pluginId) {
  return profilePreferenceKey(QStringLiteral("pluginPreferences.") + encodedPluginId(pluginId) + u'.');
}

QString pluginSecretPrefix(const std::string& pluginId) {
  return QString::fromLatin1(kPluginSecretsPrefix) + encodedPluginId(pluginId) + u'.';
}

Json preferencesKeysFields(const Json& action) {
  const QString prefix = ownPrefix(action);
  Preferences preferences;
  QStringList keys;
  // The size test drops an entry named exactly like the prefix, which would be listed as an empty
  // key that requiredKey refuses.
  for (const QString& key : preferences.keys())
    if (key.startsWith(prefix) && key.size() > prefix.size()) keys << key.mid(prefix.size());
  std::sort(keys.begin(), keys.end());
  Json list = Json::array();
  for (const QString& key : keys) list.push_back(key.toStdString());
  return Json{{"count", keys.size()}, {"keys", std::move(list)}};
}

Json preferencesReadFields(const Json& action) {
  const QString key = requiredKey(action);
  const QString stored = ownPrefix(action) + key;
  Preferences preferences;
  // Asked separately so that the answer can tell a missing key from a stored value that reads as
  // null.
  const bool exists = preferences.contains(stored);
  return Json{{"key", key.toStdString()}, {"value", exists ? variantJson(preferences.value(stored)) : Json()}, {"exists", exists}};
}

Json preferencesWriteFields(const Json& action) {
  const QString key = requiredKey(action);
  // A missing value is handled as null and still written; it does not delete the key.
  const Json value = has(action, "value") ? action["value"] : Json();
  Preferences preferences;
  preferences.setValue(ownPrefix(action) + key, storedVariant(value));
  preferences.sync();
  return Json{{"key", key.toStdString()}, {"written", true}, {"valueType", valueTypeOf(value)}};
}

// Answers deleted whether or not the key was there, so repeating the call is harmless to the
// caller.
Json preferencesDeleteFields(const Json& action) {
  const QString key = requiredKey(action);
  Preferences preferences;
  preferences.remove(ownPrefix(action) + key);
  preferences.sync();
  return Json{{"key", key.toStdString()}, {"deleted", true}};
}

Json clipboardReadFields(const PlatformFacilities& facilities) {
  const QString text = facilities.clipboard->text();
  return Json{{"text", text.toStdString()}, {"hasText", !text.isEmpty()}};
}

Json clipboardWriteFields(const PlatformFacilities& facilities, const Json& action) {
  const QString text = QString::fromStdString(fieldText(action, "text"));
  facilities.clipboard->setText(text);
  // The length counts UTF-16 units, as QString does: one emoji outside the basic plane counts as
  // 2.
  return Json{{"textLength", text.size()}, {"written", true}};
}

// The parameters are taken by value because the coroutine frame must own them while it is
// suspended; a reference could outlive its object.
QCoro::Task<Json> secureReadFields(PlatformFacilities facilities, Json action) {
  const QString key = requiredSecureKey(action);
  const PluginSecrets own(action);
  const std::optional<QString> value = co_await facilities.secrets->read(own.entry(key));
  // A missing entry gives null with exists false, while a stored empty text gives "" with exists
  // true.
  co_return Json{{"key", key.toStdString()}, {"value", value ? Json(value->toStdString()) : Json()}, {"exists", value.has_value()}};
}

QCoro::Task<Json> secureWriteFields(PlatformFacilities facilities, Json action) {
  const QString key = requiredSecureKey(action);
  const PluginSecrets own(action);
  const QString value = QString::fromStdString(fieldText(action, "value"));
  // The entry is written before the index, so a write that throws leaves the index as it was.
  co_await facilities.secrets->write(own.entry(key), value);
  QStringList keys = co_await indexedKeys(facilities.secrets, own.index);
  // Overwriting a known key leaves the index alone; only a new key costs a second write.
  if (!keys.contains(key)) {
    keys << key;
    co_await writeIndex(facilities.secrets, own.index, keys);
  }
  co_return Json{{"key", key.toStdString()}, {"written", true}, {"valueLength", value.size()}};
}

QCoro::Task<Json> secureDeleteFields(PlatformFacilities facilities, Json action) {
  const QString key = requiredSecureKey(action);
  const PluginSecrets own(action);
  co_await facilities.secrets->remove(own.entry(key));
  QStringList keys = co_await indexedKeys(facilities.secrets, own.index);
  // The index is rewritten only if it named the key, so deleting an unknown key does not create
  // one.
  if (keys.removeAll(key) > 0) co_await writeIndex(facilities.secrets, own.index, keys);
  co_return Json{{"key", key.toStdString()}, {"deleted", true}};
}

QCoro::Task<Json> secureReadAllFields(PlatformFacilities facilities, Json action) {
  const bool includeValues = fieldFlag(action, "includeValues");
  const PluginSecrets own(action);
  const QStringList indexed = co_await indexedKeys(facilities.secrets, own.index);
  QStringList keys;
  Json values = Json::object();
  for (const QString& key : indexed) {
    // Each value is read even when the caller wants only the keys, because reading is how a
    // vanished entry is found. With three indexed keys and one entry gone, count is 2.
    const std::optional<QString> value = co_await facilities.secrets->read(own.entry(key));
    if (!value) continue;  // removed behind the bridge's back
    keys << key;
    values[key.toStdString()] = value->toStdString();
  }
  Json list = Json::array();
  for (const QString& key : keys) list.push_back(key.toStdString());
  Json fields{{"count", keys.size()}, {"keys", std::move(list)}};
  if (includeValues) fields["values"] = std::move(values);
  co_return fields;
}

QCoro::Task<Json> secureDeleteAllFields(PlatformFacilities facilities, Json action) {
  const PluginSecrets own(action);
  const QStringList keys = co_await indexedKeys(facilities.secrets, own.index);
  for (const QString& key : keys) co_await facilities.secrets->remove(own.entry(key));
  // The index goes last because it is the only list of the plugin's keys: if a removal above
  // throws, it still names the entries and the operation can be run again.
  co_await facilities.secrets->remove(own.index);
  co_return Json{{"deletedAll", true}};
}

}  // namespace korvane
