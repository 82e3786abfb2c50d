/*
 * Plays a scripted API to the client under test. The constructor gives both endpoints one shared
 * handler and swaps the stored base address for this server's; the destructor puts the old setting
 * back. The enqueue methods fill a queue that next() empties from the front, whichever endpoint
 * was asked, while the underlying server keeps the requests that the reading methods return.
 * Requests arrive through the Qt event loop, so a waiting test must let events run.
 */
#include "fake_openai_server.h"

#include "ai/openai_responses_client.h"
#include "core/preferences.h"
#include "core/support_directory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>

namespace korvane::test {

namespace {

QString baseUrlKey() { return profilePreferenceKey(QString::fromLatin1(kOpenAiBaseUrlPreference)); }

bool namesHeader(const HeaderList& headers, const QByteArray& name) {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The value of a parameter (name="value") in a Content-Disposition line; empty when absent.
QByteArray dispositionParameter(const QByteArray& line, const QByteArray& name) {
  // The name must follow the line's start or a semicolon, so a search for name does not match
  // inside filename: form-data; name="file"; filename="a.wav" gives file.
  const QRegularExpression pattern(QStringLiteral("(?:^|;)\\s*%1=\"([^\"]*)\"").arg(QString::fromLatin1(name)));
  const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(line));
  return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

}  // namespace

FakeOpenAiServer::FakeOpenAiServer() : server_(std::make_unique<LocalHttpServer>()) {
  for (const char* path : {kOpenAiResponsesPath, "/v1/audio/transcriptions"})
    server_->handle(path, [this](const ReceivedRequest&) { return next(); });
  Preferences preferences;
  const std::optional<QString> previous = preferences.getString(baseUrlKey());
  // An unset preference is told apart from an empty one, so the destructor can remove the key
  // instead of leaving an empty value.
  hadPrevious_ = previous.has_value();
  previousBaseUrl_ = previous.value_or(QString());
  preferences.setString(baseUrlKey(), baseUrl());
}

FakeOpenAiServer::~FakeOpenAiServer() {
  Preferences preferences;
  if (hadPrevious_) preferences.setString(baseUrlKey(), previousBaseUrl_);
  else preferences.remove(baseUrlKey());
}

QString FakeOpenAiServer::baseUrl() const { return server_->origin(); }

void FakeOpenAiServer::enqueue(ScriptedReply reply) { queue_.push_back(std::move(reply)); }

void FakeOpenAiServer::enqueueOutputText(const std::string& text) {
  enqueue({200, {}, QByteArray::fromStdString(dumpCompact(Json{{"output_text", text}})), 0});
}

void FakeOpenAiServer::enqueueError(int status, const std::string& message, const std::string& type,
                                    const std::string& code, HeaderList headers) {
  Json error = Json::object();
  if (!message.empty()) error["message"] = message;
  if (!type.empty()) error["type"] = type;
  if (!code.empty()) error["code"] = code;
  enqueue({status, std::move(headers), QByteArray::fromStdString(dumpCompact(Json{{"error", error}})), 0});
}

const QList<ReceivedRequest>& FakeOpenAiServer::requests() const { return server_->requests(); }

int FakeOpenAiServer::requestCount() const { return static_cast<int>(server_->requests().size()); }

Json FakeOpenAiServer::requestJson(int index) const {
  // An index out of range gives null, just as a body that does not parse does.
  if (index < 0 || index >= requestCount()) return nullptr;
  return parseJson(server_->requests().at(index).body.toStdString()).value_or(Json());
}

bool FakeOpenAiServer::waitForRequests(int count, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (requestCount() < count && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The count is read again after the loop, so a request that arrived in the last slice before the
  // deadline still counts.
  return requestCount() >= count;
}

HttpRoute FakeOpenAiServer::next() {
  HttpRoute route;
  if (queue_.empty()) {
    route.status = 500;
    route.body = QByteArray::fromStdString(dumpCompact(Json{{"error", {{"message", kNoScriptedReply}}}}));
  } else {
    ScriptedReply reply = std::move(queue_.front());
    queue_.pop_front();
    route.status = reply.status;
    route.headers = std::move(reply.headers);
    route.body = std::move(reply.body);
    route.headDelayMs = reply.delayMs;
    route.stallAfterBytes = reply.stallAfterBytes;
    if (reply.cutShort) {
      route.omitContentLength = true;
      // Announces more than is sent even for an empty body: 0 bytes are announced as 16, and 100
      // bytes as 216.
      route.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(route.body.size() * 2 + 16)));
    }
  }
  // Compared without regard to case, so a scripted content-type header is not sent twice.
  if (!namesHeader(route.headers, "Content-Type")) route.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  return route;
}

std::vector<FormPart> FakeOpenAiServer::parseMultipart(const ReceivedRequest& request) {
  const QByteArray contentType = request.header("Content-Type");
  const qsizetype at = contentType.indexOf("boundary=");
  if (!contentType.toLower().startsWith("multipart/form-data") || at < 0) return {};
  // Taken from the header in its original case, because boundaries are case-sensitive. The 9 is
  // the length of "boundary="; later parameters and surrounding quotes are cut off.
  QByteArray boundary = contentType.mid(at + 9).split(';').first().trimmed();
  if (boundary.startsWith('"') && boundary.endsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
  const QByteArray delimiter = "--" + boundary;
  std::vector<FormPart> parts;
  qsizetype pos = request.body.indexOf(delimiter);
  while (pos >= 0) {
    pos += delimiter.size();
    if (request.body.mid(pos, 2) == "--") break;  // the closing delimiter
    pos += 2;                                     // the line break after the delimiter
    const qsizetype headEnd = request.body.indexOf("\r\n\r\n", pos);
    // The line break before a delimiter belongs to the delimiter, so it is part of the search and
    // stays out of the part's body.
    const qsizetype nextDelimiter = request.body.indexOf("\r\n" + delimiter, pos);
    if (headEnd < 0 || nextDelimiter < 0) break;
    FormPart part;
    for (const QByteArray& line : request.body.mid(pos, headEnd - pos).split('\n')) {
      // Splitting at the line feed leaves a carriage return at the end, which trimming removes.
      const QByteArray header = line.trimmed();
      const QByteArray lower = header.toLower();
      if (lower.startsWith("content-disposition:")) {
        part.name = dispositionParameter(header, "name");
        part.filename = dispositionParameter(header, "filename");
      } else if (lower.startsWith("content-type:")) {
        part.contentType = header.mid(13).trimmed();
      }
    }
    // Skips the 4 bytes of the blank line: with headEnd at 50 and nextDelimiter at 64, the body is
    // the 10 bytes from 54 on.
    part.body = request.body.mid(headEnd + 4, nextDelimiter - headEnd - 4);
    parts.push_back(std::move(part));
    // Steps over the line break, so that pos stands on the delimiter itself, as it did after the
    // first search.
    pos = nextDelimiter + 2;
  }
  return parts;
}

}  // namespace korvane::test
