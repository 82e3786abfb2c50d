#include "ai/openai_reply_reading.h"

#include "core/error.h"
#include "core/redaction.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QStringDecoder>

#include <stdexcept>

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
  auto mask = [&apiKey](std::string& text) {
    for (size_t at = text.find(apiKey); at != std::string::npos; at = text.find(apiKey, at)) {
      text.replace(at, apiKey.size(), kRedactedHeaderValue);
      at += std::char_traits<char>::length(kRedactedHeaderValue);
    }
  };
  mask(reply.body);
  for (auto& [name, value] : reply.headers) mask(value);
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
