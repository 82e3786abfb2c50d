// One iCalendar 2.0 event or one vCard 3.0 contact, written to the bridge's private temporary
// directory and, for the "open" variants, handed to the system's handler.
#include "bridges/platform_fields.h"
#include "bridges/platform_operations.h"

#include "core/clock.h"
#include "core/support_directory.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <optional>

namespace korvane {

namespace {

// The names are fixed, so every event goes to one path and every contact to another; a path
// returned earlier points at whatever was written there last.
constexpr const char* kEventFile = "korvane_event.ics";
constexpr const char* kContactFile = "korvane_contact.vcf";
constexpr const char* kDefaultTitle = "Korvane event";
constexpr const char* kDefaultContactName = "Korvane Contact";
constexpr const char* kUidDomain = "korvane.local";
constexpr std::chrono::hours kDefaultEventLength{1};

// A parsed instant and whether its text named a zone. The time is absolute either way; utc only
// decides how isoOf prints it.
struct DateValue {
  TimePoint time;
  bool utc = false;
};

// Backslashes go first, otherwise the ones added before ; and , would be doubled. CRLF is replaced
// before single line feeds, so that a pair turns into one escaped break with no carriage return
// left over. For example, a;b becomes a\;b.
QString escapeCardText(QString text) {
  text.replace(u'\\', QStringLiteral("\\\\"));
  text.replace(u';', QStringLiteral("\\;"));
  text.replace(u',', QStringLiteral("\\,"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
  text.replace(u'\n', QStringLiteral("\\n"));
  return text;
}

// A whole run of breaks becomes one space, so a blank line inside a title does not leave a wide
// gap.
QString oneLine(QString text) {
  static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
  return text.replace(breaks, QStringLiteral(" ")).trimmed();
}

// The quoted T and Z are literals in the Qt format, and the Z is true because the time is built in
// UTC: the epoch gives 19700101T000000Z.
std::string formatUtcStamp(TimePoint time) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString();
}

// Gives nothing for a missing, null or unmatched value and for an impossible date or time; the
// caller then falls back to its default.
std::optional<DateValue> parseDateValue(const Json* value) {
  if (!value || value->is_null()) return std::nullopt;
  const QString text = QString::fromStdString(value->is_string() ? value->get<std::string>() : textForm(*value)).trimmed();
  static const QRegularExpression form(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  // Groups absent from the text are empty and convert to 0, so a date alone means midnight. The
  // pattern only counts digits; month 13 or hour 25 is turned away by the validity check.
  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  // Padding before cutting reads the fraction as microseconds: .5 becomes 500000, and nine digits
  // lose their last three.
  const qint64 fractionMicros = match.captured(7).leftJustified(6, u'0').left(6).toLongLong();
  const QString zone = match.captured(8);
  qint64 millis = 0;
  if (zone.isEmpty()) {
    millis = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
  } else {
    int offsetSeconds = 0;
    if (zone.size() > 1) {
      // Without the colon, +0530 and +05:30 are read alike: 5 * 3600 + 30 * 60 = 19800 seconds.
      // For +05 the minutes are empty and count as 0.
      const QString digits = QString(zone.mid(1)).remove(u':');
      offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
      if (zone.startsWith(u'-')) offsetSeconds = -offsetSeconds;
    }
    // Clocks east of UTC run ahead, so the offset is subtracted: 12:00+05:30 is 06:30 UTC.
    millis = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() - offsetSeconds * 1000LL;
  }
  const auto micros = std::chrono::microseconds(millis * 1000 + fractionMicros);
  return DateValue{TimePoint(micros), !zone.isEmpty()};
}

// A value given with an offset comes back in UTC, not with that offset.
std::string isoOf(const DateValue& value) { return value.utc ? isoUtc(value.time) : isoLocal(value.time); }

// Both formats end every line with CRLF, so the last line gets one after the join.
std::string crlfLines(const QStringList& lines) { return (lines.join(QStringLiteral("\r\n")) + "\r\n").toStdString(); }

QString writtenFile(const char* name, const std::string& content) {
  const QString path = privateTemporaryDirectory() + u'/' + QString::fromLatin1(name);
  writeUtf8File(path, QByteArray::fromStdString(content));
  return path;
}

QString textField(const Json& action, const char* key) { return QString::fromStdString(fieldText(action, key)); }

}  // namespace

// The parameters are values because the coroutine frame must own them while it waits for the
// system handler.
QCoro::Task<Json> calendarEventFields(PlatformFacilities facilities, Json action, bool open) {
  const QString title = oneLine(QString::fromStdString(fieldText(action, "title", kDefaultTitle)));
  const TimePoint stamp = now();
  const DateValue start = parseDateValue(find(action, "start")).value_or(DateValue{stamp, false});
  // An end that is missing or cannot be parsed is put one hour after the start and takes over its
  // utc flag, so both are reported in the same form.
  const DateValue end = parseDateValue(find(action, "end")).value_or(DateValue{start.time + kDefaultEventLength, start.utc});
  const QString description = textField(action, "description");
  const QString location = textField(action, "location");
  const QString uid = QString::fromStdString(
      fieldTextIfGiven(action, "uid").value_or("korvane-" + std::to_string(nowMicros()) + "@" + kUidDomain));

  QStringList lines{"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Korvane//Platform Bridge//EN", "BEGIN:VEVENT"};
  lines << "UID:" + escapeCardText(uid);
  lines << "DTSTAMP:" + QString::fromStdString(formatUtcStamp(stamp));
  lines << "DTSTART:" + QString::fromStdString(formatUtcStamp(start.time));
  lines << "DTEND:" + QString::fromStdString(formatUtcStamp(end.time));
  lines << "SUMMARY:" + escapeCardText(title);
  if (!description.isEmpty()) lines << "DESCRIPTION:" + escapeCardText(description);
  if (!location.isEmpty()) lines << "LOCATION:" + escapeCardText(location);
  lines << "END:VEVENT" << "END:VCALENDAR";
  const std::string content = crlfLines(lines);
  const QString path = writtenFile(kEventFile, content);
  // The file has to be written before the handler is given its path. Without open, no handler is
  // called.
  const bool opened = open ? co_await facilities.uris->openWithSystem(QUrl::fromLocalFile(path)) : false;

  Json fields = Json::object();
  fields["title"] = title.toStdString();
  fields["start"] = isoOf(start);
  fields["end"] = isoOf(end);
  fields["path"] = path.toStdString();
  fields["content"] = content;
  fields["opened"] = opened;
  co_return fields;
}

// Follows the same steps as calendarEventFields. Optional lines are left out when their field is
// empty, so the card has no blank properties.
QCoro::Task<Json> contactCardFields(PlatformFacilities facilities, Json action, bool open) {
  const QString name = oneLine(QString::fromStdString(fieldText(action, "name", kDefaultContactName)));
  const QString email = textField(action, "email");
  const QString phone = textField(action, "phone");
  const QString organization = textField(action, "organization");

  QStringList lines{"BEGIN:VCARD", "VERSION:3.0"};
  lines << "FN:" + escapeCardText(name);
  if (!organization.isEmpty()) lines << "ORG:" + escapeCardText(organization);
  if (!email.isEmpty()) lines << "EMAIL:" + escapeCardText(email);
  if (!phone.isEmpty()) lines << "TEL:" + escapeCardText(phone);
  lines << "END:VCARD";
  const std::string content = crlfLines(lines);
  const QString path = writtenFile(kContactFile, content);
  const bool opened = open ? co_await facilities.uris->openWithSystem(QUrl::fromLocalFile(path)) : false;

  Json fields = Json::object();
  fields["name"] = name.toStdString();
  fields["path"] = path.toStdString();
  fields["content"] = content;
  fields["opened"] = opened;
  co_return fields;
}

}  // namespace korvane
