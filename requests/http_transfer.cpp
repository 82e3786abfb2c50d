#include "requests/http_transfer.h"

#include "core/error.h"
#include "requests/http_redirect.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <stdexcept>

namespace korvane {

namespace {

// Failures of the connection itself (refused, reset, DNS, TLS, proxy) as opposed to an HTTP status
// that Qt also reports as an error.
bool isTransportError(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && static_cast<int>(error) < 200;
}

Json responseHeaders(const QNetworkReply& reply) {
  Json headers = Json::object();
  for (const auto& [name, value] : reply.rawHeaderPairs()) {
    const std::string key = name.toLower().toStdString();
    const std::string text = QString::fromLatin1(value).toStdString();
    if (auto it = headers.find(key); it != headers.end())
      *it = it->get<std::string>() + ", " + text;
    else
      headers[key] = text;
  }
  return headers;
}

}  // namespace

HttpTransfer::HttpTransfer(PreparedRequest request, HttpLimits limits)
    : request_(std::move(request)), limits_(limits) {}

HttpTransfer::~HttpTransfer() { releaseReply(); }

void HttpTransfer::start() {
  client_ = new QNetworkAccessManager(this);
  client_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  headTimer_ = new QTimer(this);
  headTimer_->setSingleShot(true);
  connect(headTimer_, &QTimer::timeout, this, [this] { fail(std::make_exception_ptr(AppException(std::string(kTimedOutMessage)))); });
  stallTimer_ = new QTimer(this);
  stallTimer_->setSingleShot(true);
  connect(stallTimer_, &QTimer::timeout, this,
          [this] { fail(std::make_exception_ptr(std::runtime_error(kBodyStalledMessage))); });
  headTimer_->start(limits_.headTimeout);
  sendHop();
}

void HttpTransfer::sendHop() {
  QNetworkRequest wire(request_.url);
  wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  for (auto it = request_.headers.begin(); it != request_.headers.end(); ++it)
    wire.setRawHeader(QByteArray::fromStdString(it.key()), QByteArray::fromStdString(it.value().get<std::string>()));
  const QByteArray method = QByteArray::fromStdString(request_.method);
  QNetworkReply* reply = nullptr;
  if (method == "GET") reply = client_->get(wire);
  else if (method == "HEAD") reply = client_->head(wire);
  else reply = client_->sendCustomRequest(wire, method, request_.body);
  reply_ = reply;
  headSeen_ = false;
  connect(reply, &QNetworkReply::metaDataChanged, this, &HttpTransfer::onHead);
  connect(reply, &QNetworkReply::readyRead, this, &HttpTransfer::onReadyRead);
  connect(reply, &QNetworkReply::finished, this, &HttpTransfer::onFinished);
}

void HttpTransfer::onHead() {
  if (done_ || !reply_ || headSeen_) return;
  const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return;
  headSeen_ = true;
  const int code = status.toInt();
  if (isRedirectStatus(code) && reply_->hasRawHeader("Location")) {
    try {
      if (redirects_ >= limits_.maxRedirects) throw std::runtime_error(kRedirectLimitMessage);
      const QUrl next = redirectTarget(request_.url, reply_->rawHeader("Location"));
      const QByteArray method = methodAfterRedirect(QByteArray::fromStdString(request_.method), code);
      const bool bodyDropped = method != QByteArray::fromStdString(request_.method);
      request_.headers = headersForRedirect(request_.headers, request_.url, next, bodyDropped);
      if (bodyDropped) {
        request_.body.clear();
        request_.hasBody = false;
      }
      request_.method = method.toStdString();
      request_.url = next;
      ++redirects_;
    } catch (...) {
      fail(std::current_exception());
      return;
    }
    releaseReply();
    sendHop();
    return;
  }
  // The final head: the time limit is met; from here only the body's silence is limited.
  headTimer_->stop();
  response_.statusCode = code;
  response_.reasonPhrase = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
  response_.headers = responseHeaders(*reply_);
  stallTimer_->start(limits_.bodyStallTimeout);
}

void HttpTransfer::onReadyRead() {
  if (done_ || !reply_) return;
  if (!headSeen_) onHead();
  if (done_ || !reply_ || !headSeen_) return;
  response_.body += reply_->readAll();
  if (response_.body.size() > limits_.maxBodyBytes) {
    fail(std::make_exception_ptr(AppException(std::string(kBodyTooLargeMessage))));
    return;
  }
  stallTimer_->start(limits_.bodyStallTimeout);
}

void HttpTransfer::onFinished() {
  if (done_ || !reply_ || sender() != reply_) return;
  if (!headSeen_) onHead();
  if (done_ || sender() != reply_) return;
  const auto error = reply_->error();
  if (isTransportError(error) || !headSeen_) {
    const QString text = reply_->errorString();
    fail(std::make_exception_ptr(std::runtime_error(text.toStdString())));
    return;
  }
  onReadyRead();
  if (done_) return;
  if (request_.method == "HEAD") response_.body.clear();
  succeed();
}

void HttpTransfer::releaseReply() {
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

void HttpTransfer::fail(std::exception_ptr error) {
  if (done_) return;
  error_ = std::move(error);
  done_ = true;
  headTimer_->stop();
  stallTimer_->stop();
  releaseReply();
  client_->deleteLater();
  emit finished();
}

void HttpTransfer::succeed() {
  if (done_) return;
  done_ = true;
  headTimer_->stop();
  stallTimer_->stop();
  releaseReply();
  client_->deleteLater();
  emit finished();
}

RawResponse HttpTransfer::takeResult() {
  if (error_) std::rethrow_exception(error_);
  return std::move(response_);
}

}  // namespace korvane
