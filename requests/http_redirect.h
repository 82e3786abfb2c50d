#pragma once
// What a redirect may do to a request: every hop passes the same URL checks as the first request,
// never falls from HTTPS to HTTP, and keeps only a few harmless headers when it leaves the origin.

#include "core/json.h"

#include <QByteArray>
#include <QUrl>

namespace korvane {

inline constexpr const char* kRedirectDowngradeMessage = "Redirect from HTTPS to HTTP refused.";
inline constexpr const char* kRedirectLimitMessage = "Too many redirects.";

bool isRedirectStatus(int status);
bool sameOrigin(const QUrl& a, const QUrl& b);

// Resolves a Location against the current URL and checks the result (the URL checks of a request,
// then the downgrade rule); throws AppException.
QUrl redirectTarget(const QUrl& from, const QByteArray& location);

// The headers to send on the next hop: only Accept, Accept-Encoding, Accept-Language, Cache-Control,
// Content-Language, Content-Type and User-Agent when the hop leaves the origin (any other header may
// be a credential); without body headers when the method became GET.
Json headersForRedirect(const Json& headers, const QUrl& from, const QUrl& to, bool bodyDropped);

// The method of the next hop: 303 turns everything but HEAD into GET, 301 and 302 turn POST into GET.
QByteArray methodAfterRedirect(const QByteArray& method, int status);

}  // namespace korvane
