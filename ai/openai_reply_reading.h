#pragma once
// What the OpenAI endpoints share on the wire: reading a finished network reply into an OpenAiReply
// and the loopback rule of the base address.

#include "ai/openai_responses_client.h"

#include <QByteArray>
#include <QString>

#include <string>

class QNetworkReply;

namespace korvane {

// The status, the headers (names in lower case, repeated ones joined with ", ") and the body decoded
// by the charset of the content type (UTF-8 when it names none or one Qt does not know). Throws
// the transport's own text when no HTTP status arrived (refused connection, name resolution, TLS).
// Throws AppException(kOpenAiReplyCutOff) when the connection broke after the head had arrived, so
// a cut-off answer never reads as a complete one.
OpenAiReply replyFromNetwork(QNetworkReply& reply);
// The same with the body read already (taken from the reply as it arrived).
OpenAiReply replyFromNetwork(QNetworkReply& reply, const QByteArray& body);
// The status (0 when none arrived) and headers of a reply, and `body` decoded as its content type
// says, without looking at how the transfer ended (for a reply the caller cut short itself).
OpenAiReply replyHeadAndBody(QNetworkReply& reply, const QByteArray& body);

// The Authorization header value "Bearer <key>". Throws AppException(kOpenAiKeyNotOneWord) before
// anything is sent when the key holds white space, a line break or any other character outside
// visible ASCII: such a key is never valid, and a line break would add header lines of its own.
QByteArray bearerAuthorization(const std::string& apiKey);

// The reply with every occurrence of the API key in its body and header values masked, so a peer that
// echoes the key cannot carry it into error texts, logs or result slots.
OpenAiReply withoutApiKey(OpenAiReply reply, const std::string& apiKey);

// "localhost" or a loopback address.
bool isLoopbackHost(const QString& host);

// The text when it has at most `length` characters, else its first `length` characters and "...".
std::string excerptOf(const std::string& text, size_t length);

}  // namespace korvane
