// System facts, standard paths, network interfaces, DNS look-ups and HTTP probes.
#include "bridges/platform_envelopes.h"
#include "bridges/platform_fields.h"
#include "bridges/platform_operations.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/shared_result.h"
#include "core/support_directory.h"

#include <QCoro/QCoroNetworkReply>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <map>

namespace korvane {

namespace {

// Sorts its own copy, so the caller's list keeps its order. The comparison goes by character code,
// which puts "PATH" before "home".
Json sortedTexts(QStringList texts) {
  std::sort(texts.begin(), texts.end());
  Json list = Json::array();
  for (const QString& text : texts) list.push_back(text.toStdString());
  return list;
}

std::string addressType(const QHostAddress& address) {
  switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol: return "IPv4";
    case QAbstractSocket::IPv6Protocol: return "IPv6";
    default: return "ANY";
  }
}

bool isMulticast(const QHostAddress& address) {
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 first = address.toIPv4Address() >> 24;
    return first >= 224 && first <= 239;
  }
  if (address.protocol() == QAbstractSocket::IPv6Protocol) return address.toIPv6Address()[0] == 255;
  return false;
}

// The numeric text of an address without a scope suffix.
std::string addressText(const QHostAddress& address) {
  QHostAddress plain(address);
  plain.setScopeId(QString());
  return plain.toString().toStdString();
}

// An empty host means there is no name to show, and the address text stands in for it. The
// interface listing passes none, while the DNS look-up passes the name that was asked for.
Json addressMap(const QHostAddress& address, const std::string& host) {
  return Json{{"address", addressText(address)}, {"host", host.empty() ? addressText(address) : host},
              {"type", addressType(address)}};
}

// A directory, or null when the platform cannot give it or fails to.
Json guardedDirectory(const std::function<QString()>& find) {
  // An exception and an empty path both end as null, so one directory that cannot be found does
  // not cost pathsFields its other entries.
  try {
    const QString path = find();
    if (path.isEmpty()) return Json();
    return path.toStdString();
  } catch (...) {
    return Json();
  }
}

// Qt returns an empty string when it cannot determine the location, which guardedDirectory turns
// into null. It does not create the directory, so a path given here may not exist yet.
QString standardLocation(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location);
}

}  // namespace

Json systemInfoFields() {
  const QString executable = QCoreApplication::applicationFilePath();
  // The canonical path follows symbolic links but is empty when the file no longer exists; the
  // plain application path is used then.
  const QString resolved = QFileInfo(executable).canonicalFilePath();
  Json fields = Json::object();
  fields["operatingSystem"] = kPlatformName;
  fields["operatingSystemVersion"] = QSysInfo::prettyProductName().toStdString();
  fields["resolvedExecutable"] = (resolved.isEmpty() ? executable : resolved).toStdString();
  const QStringList arguments = QCoreApplication::arguments();
  // The first argument is the program as it was started, so it may be a relative path or a link,
  // unlike resolvedExecutable.
  fields["executable"] = (arguments.isEmpty() ? executable : arguments.front()).toStdString();
  fields["script"] = QUrl::fromLocalFile(executable).toString().toStdString();
  fields["numberOfProcessors"] = QThread::idealThreadCount();
  fields["pathSeparator"] = "/";
  fields["packageConfig"] = nullptr;
  fields["version"] = std::string("Qt ") + qVersion();
  fields["isAndroid"] = false;
  fields["isIOS"] = false;
  fields["isMacOS"] = false;
  fields["isWindows"] = false;
  fields["isLinux"] = true;
  fields["isFuchsia"] = false;
  return fields;
}

Json localeFields() {
  // One instant feeds all the time fields, so the local time, the UTC time and the offset agree
  // even if a second or a clock change passes during the call.
  const TimePoint instant = now();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
  Json fields = Json::object();
  fields["localeName"] = QLocale::system().name().toStdString();
  fields["now"] = isoLocal(instant);
  fields["utcNow"] = isoUtc(instant);
  // The abbreviation is asked for this moment because it can change with daylight saving time.
  fields["timeZoneName"] = QTimeZone::systemTimeZone().abbreviation(local).toStdString();
  // Qt gives the offset in seconds, positive east of UTC: 19800 becomes 330 minutes, and -12600
  // becomes -210.
  fields["timeZoneOffsetMinutes"] = local.offsetFromUtc() / 60;
  return fields;
}

Json environmentFields(bool includeValues) {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QStringList names = environment.keys();
  Json fields = Json::object();
  fields["count"] = names.size();
  fields["keys"] = sortedTexts(names);
  if (includeValues) {
    Json values = Json::object();
    // sortedTexts sorted only its own copy, so the names are sorted here before the values are
    // filled in.
    std::sort(names.begin(), names.end());
    for (const QString& name : names) values[name.toStdString()] = environment.value(name).toStdString();
    fields["values"] = std::move(values);
  }
  return fields;
}

Json pathsFields() {
  Json fields = Json::object();
  fields["current"] = QDir::currentPath().toStdString();
  fields["systemTemp"] = QDir::tempPath().toStdString();
  fields["temporary"] = guardedDirectory(privateTemporaryDirectory);
  fields["applicationDocuments"] = guardedDirectory([] { return standardLocation(QStandardPaths::DocumentsLocation); });
  fields["applicationSupport"] = guardedDirectory(resolveSupportDirectory);
  fields["applicationCache"] = guardedDirectory([] { return standardLocation(QStandardPaths::CacheLocation); });
  // Qt names a download folder even where none exists, so it is reported only if it is a
  // directory; otherwise the empty path becomes null.
  fields["downloads"] = guardedDirectory([] {
    const QString path = standardLocation(QStandardPaths::DownloadLocation);
    return QFileInfo(path).isDir() ? path : QString();
  });
  return fields;
}

Json networkInterfacesFields() {
  Json interfaces = Json::array();
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    Json addresses = Json::array();
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      const QHostAddress address = entry.ip();
      // Like the platforms' own listing, loopback and link-local addresses are left out.
      if (address.isLoopback() || address.isLinkLocal()) continue;
      Json map = addressMap(address, {});
      // The filter above has already dropped loopback and link-local addresses, so this flag and
      // the next are false in each entry listed.
      map["isLoopback"] = address.isLoopback();
      map["isLinkLocal"] = address.isLinkLocal();
      map["isMulticast"] = isMulticast(address);
      addresses.push_back(std::move(map));
    }
    if (addresses.empty()) continue;
    interfaces.push_back(Json{{"name", interface.name().toStdString()},
                              {"index", interface.index()},
                              {"addresses", std::move(addresses)}});
  }
  Json fields = Json::object();
  fields["note"] = kNetworkNote;
  fields["interfaces"] = std::move(interfaces);
  return fields;
}

QCoro::Task<Json> dnsLookupFields(Json action) {
  const QString host = trimmedField(action, "host");
  if (host.isEmpty()) throw AppException(kHostRequired);
  auto answer = std::make_shared<SharedResult<QHostInfo>>();
  // The context object keeps the callback on this thread; the answer outlives a dropped wait.
  auto* context = new QObject;
  // The callback also runs when the look-up fails, with the error inside the info, so the wait
  // ends either way. The context has no parent and frees itself here; deleteLater puts that off
  // until the running callback has returned.
  QHostInfo::lookupHost(host, context, [answer, context](const QHostInfo& info) {
    answer->complete(info);
    context->deleteLater();
  });
  const QHostInfo info = co_await SharedResult<QHostInfo>::wait(answer);
  // A failed look-up is thrown with Qt's own text, and no partial answer is returned.
  if (info.error() != QHostInfo::NoError) throw AppException(info.errorString());
  Json addresses = Json::array();
  for (const QHostAddress& address : info.addresses()) addresses.push_back(addressMap(address, host.toStdString()));
  co_return Json{{"host", host.toStdString()}, {"addresses", std::move(addresses)}};
}

// How much of a probed body Qt holds before the probe has counted it.
constexpr qint64 kProbeReadBufferBytes = 256 * 1024;

QCoro::Task<Json> httpProbeFields(Json action) {
  const QUrl url(trimmedField(action, "url"), QUrl::TolerantMode);
  // Text such as "example.com/x" parses as a bare path without scheme or host, so it is refused
  // before a request is made.
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) throw AppException(kAbsoluteUrlRequired);
  // httpMethod wins over methodName, and HEAD is used when neither is given.
  const std::string given = fieldTextIfGiven(action, "httpMethod")
                                .value_or(fieldTextIfGiven(action, "methodName").value_or("HEAD"));
  // Only GET is told apart, in any letter case. Another method, "POST" for example, is sent as
  // HEAD and reported as HEAD.
  const bool get = QString::fromStdString(given).toUpper() == QStringLiteral("GET");

  // Declared before the reply so that it is destroyed after it. The manager is the reply's parent,
  // and destroying it first would delete the reply that the other pointer still owns.
  auto manager = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kHttpProbeLimit).count()));
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<QNetworkReply> reply(get ? manager->get(request) : manager->head(request));
  // The body is only counted: it is read and dropped as it arrives, so a large or endless download
  // never piles up in memory during the wait.
  reply->setReadBufferSize(kProbeReadBufferBytes);
  auto bodyBytes = std::make_shared<qint64>(0);
  // The reply is both sender and context of the connection, so the raw pointer in the callback is
  // not used after the reply is gone. The counter is shared with the callback and lives as long as
  // either needs it.
  QNetworkReply* counted = reply.get();
  QObject::connect(counted, &QNetworkReply::readyRead, counted, [counted, bodyBytes] {
    *bodyBytes += counted->skip(counted->bytesAvailable());
  });
  // The request's own time-out restarts while data keeps arriving, so this wait sets the overall
  // bound. The extra second lets a stalled transfer end first with Qt's error text. The skip that
  // follows counts bytes still unread when the wait ends.
  co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(kHttpProbeLimit) + std::chrono::seconds(1));
  *bodyBytes += reply->skip(reply->bytesAvailable());
  const qint64 elapsed = clock.elapsed();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // An HTTP error is still an answer: a 404 has a status and is returned as a result. The probe
  // throws only if the reply is unfinished or no status arrived, as with a refused connection.
  if (!reply->isFinished() || !status.isValid()) {
    const QString text = reply->isFinished() ? reply->errorString() : QStringLiteral("Operation timed out");
    throw AppException(text);
  }
  // Names are compared in lower case and repeated ones joined by a comma: the pairs "Vary: A" and
  // "vary: B" give "vary" with "A,B". The map finds a name quickly but sorts it, so the vector
  // keeps the order of first appearance.
  std::map<std::string, std::string> joined;
  std::vector<std::string> order;
  for (const auto& [name, value] : reply->rawHeaderPairs()) {
    const std::string key = name.toLower().toStdString();
    auto it = joined.find(key);
    if (it == joined.end()) {
      order.push_back(key);
      joined[key] = value.toStdString();
    } else {
      it->second += "," + value.toStdString();
    }
  }
  Json headers = Json::object();
  for (const std::string& key : order) headers[key] = joined[key];
  Json fields = Json::object();
  // This is the URL taken from the action, so the target of a redirect does not show here.
  fields["url"] = url.toString().toStdString();
  fields["method"] = get ? "GET" : "HEAD";
  fields["statusCode"] = status.toInt();
  fields["headers"] = std::move(headers);
  fields["elapsedMilliseconds"] = elapsed;
  if (get) fields["bodyBytes"] = *bodyBytes;
  co_return fields;
}

}  // namespace korvane
