#include "ai/openai_reply_reading.h"

#include "core/error.h"
#include "core/redaction.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QStringDecoder>

#include <stdexcept>
#include <vector>

namespace korvane {

namespace {

std::string decodedBody(const QByteArray& bytes, const QByteArray& contentType) {
  QByteArray charset;
  for (const QByteArray& parameter : contentType.split(';')) {
    const QByteArray item = parameter.trimmed();
    if (item.toLower().startsWith("charset=")) charset = item.mid(8).trimmed();
  }
  if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2) charset = charset.mid(1, charset.size() - 2);
  QStringDecoder decoder(charset.isEmpty() ? QByteArray("UTF-8") : charset);
  if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(bytes);
  return text.toStdString();
}

// Every occurrence of the key in the text masked; true when there was one.
bool maskKeyIn(std::string& text, const std::string& apiKey) {
  bool masked = false;
  for (size_t at = text.find(apiKey); at != std::string::npos; at = text.find(apiKey, at)) {
    text.replace(at, apiKey.size(), kRedactedHeaderValue);
    at += std::char_traits<char>::length(kRedactedHeaderValue);
    masked = true;
  }
  return masked;
}

// The key masked in every text and every name of a decoded value (walked without recursion, as
// values nest deep); true when there was one.
bool maskKeyInJson(Json& root, const std::string& apiKey) {
  bool masked = false;
  std::vector<Json*> pending{&root};
  while (!pending.empty()) {
    Json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      masked = maskKeyIn(value->get_ref<std::string&>(), apiKey) || masked;
      continue;
    }
    if (value->is_object()) {
      bool inNames = false;
      for (auto it = value->begin(); it != value->end() && !inNames; ++it)
        inNames = it.key().find(apiKey) != std::string::npos;
      if (inNames) {
        Json renamed = Json::object();
        for (auto it = value->begin(); it != value->end(); ++it) {
          std::string name = it.key();
          maskKeyIn(name, apiKey);
          renamed[name] = std::move(it.value());
        }
        *value = std::move(renamed);
        masked = true;
      }
    }
    if (value->is_object() || value->is_array())
      for (Json& item : *value) pending.push_back(&item);
  }
  return masked;
}

// A text with JSON's string escapes (\uXXXX, \n, \/ ...) read as the characters they stand for; other
// backslashes stay. For bodies that are not JSON but carry escaped text all the same.
std::string withJsonEscapesRead(const std::string& text) {
  const QString in = QString::fromStdString(text);
  QString out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    const QChar c = in.at(i);
    if (c != u'\\' || i + 1 >= in.size()) {
      out += c;
      continue;
    }
    const QChar next = in.at(i + 1);
    if (next == u'u' && i + 5 < in.size()) {
      bool hex = false;
      const ushort unit = in.mid(i + 2, 4).toUShort(&hex, 16);
      if (hex) {
        out += QChar(unit);
        i += 5;
        continue;
      }
    }
    static const QString from = QStringLiteral("\\\"/bfnrt");
    static const QString to = QStringLiteral("\\\"/\b\f\n\r\t");
    const qsizetype at = from.indexOf(next);
    if (at < 0) {
      out += c;
      continue;
    }
    out += to.at(at);
    ++i;
  }
  return out.toStdString();
}

}  // namespace

OpenAiReply replyFromNetwork(QNetworkReply& reply) { return replyFromNetwork(reply, reply.readAll()); }

OpenAiReply replyFromNetwork(QNetworkReply& reply, const QByteArray& body) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throw std::runtime_error(reply.errorString().toStdString());
  // Errors below 200 are the transport's (a reset, a time-out); 399 is a broken HTTP exchange. The
  // others carry an HTTP status and are the caller's to read.
  const QNetworkReply::NetworkError error = reply.error();
  if ((error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
      error == QNetworkReply::ProtocolFailure)
    throw AppException(kOpenAiReplyCutOff);
  return replyHeadAndBody(reply, body);
}

OpenAiReply replyHeadAndBody(QNetworkReply& reply, const QByteArray& body) {
  OpenAiReply out;
  out.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  for (const auto& [name, value] : reply.rawHeaderPairs()) {
    const std::string key = name.toLower().toStdString();
    auto it = out.headers.find(key);
    if (it == out.headers.end()) {
      out.headers.emplace(key, value.toStdString());
    } else {
      it->second += ", " + value.toStdString();
    }
  }
  out.body = decodedBody(body, reply.rawHeader("Content-Type"));
  return out;
}

QByteArray bearerAuthorization(const std::string& apiKey) {
  for (const char c : apiKey)
    if (c < 0x21 || c > 0x7e) throw AppException(kOpenAiKeyNotOneWord);
  return "Bearer " + QByteArray::fromStdString(apiKey);
}

OpenAiReply withoutApiKey(OpenAiReply reply, const std::string& apiKey) {
  if (apiKey.empty()) return reply;
  maskKeyIn(reply.body, apiKey);
  for (auto& [name, value] : reply.headers) maskKeyIn(value, apiKey);
  // The body as readers decode it: a key written with JSON escapes is the key all the same.
  if (std::optional<Json> body = parseJson(reply.body)) {
    if (maskKeyInJson(*body, apiKey)) reply.body = dumpCompact(*body);
  } else {
    std::string read = withJsonEscapesRead(reply.body);
    if (maskKeyIn(read, apiKey)) reply.body = std::move(read);
  }
  return reply;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

std::string excerptOf(const std::string& text, size_t length) {
  const QString whole = QString::fromStdString(text);
  if (static_cast<size_t>(whole.size()) <= length) return text;
  qsizetype cut = static_cast<qsizetype>(length);
  if (cut > 0 && whole.at(cut - 1).isHighSurrogate()) --cut;
  return whole.left(cut).toStdString() + "...";
}

}  // namespace korvane
