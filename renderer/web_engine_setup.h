#pragma once
// The embedded browser's start-up settings in one place: the Chromium switches the program adds before
// the engine starts, and the one profile every web view shares. The profile lives while a web view
// holds it; when the last one lets go, the profile goes and the browser gives its memory back.

#include <QString>

class QWebEngineProfile;

namespace korvane {

// The variable Qt WebEngine reads its Chromium switches from, once, when the engine starts.
inline constexpr char kChromiumFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// The HTTP cache of the shared profile, in memory only.
inline constexpr int kWebViewHttpCacheBytes = 8 * 1024 * 1024;

// The switches for a start with `userFlags` already set: the user's own first, then each of the
// program's the user did not set. Without the sandbox (`sandboxDisabled`, or --no-sandbox among the
// user's) renderers start without a zygote; with it, from the sandboxed zygote alone.
QString webEngineFlags(const QString& userFlags, bool sandboxDisabled);

// Writes the switches into the environment; later calls do nothing. Runs at the program's entry and
// again before the first profile is made, so every engine start (the program's, tests', benchmarks')
// has them.
void configureWebEngine();

// Keeps the browser's graphics from starting with the program. Called before the application object
// is made, it puts a stand-in where the GL context that web views share belongs; otherwise the
// browser makes that context as the application starts, which loads the system's GL stack (with a
// software renderer, a large library and a thread per core) into a program that may never show a web
// view. The real context is made with the first profile (acquireWebViewProfile).
void deferWebEngineGraphics();

// The shared off-the-record profile, made on first use, together with the shared GL context when the
// program deferred it. Where no GL context can be made, pages are composed without the GPU. Each
// holder releases the profile once.
QWebEngineProfile* acquireWebViewProfile();
void releaseWebViewProfile();
// Whether the shared profile exists right now.
bool webViewProfileAlive();

}  // namespace korvane
