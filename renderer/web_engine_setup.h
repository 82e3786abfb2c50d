#pragma once
// The embedded browser's start-up settings in one place: the Chromium switches the program adds before
// the engine starts, and the one profile every web view shares. The profile lives while a web view
// holds it; when the last one lets go, the profile goes and the browser gives its memory back.

#include <QString>

class QWebEngineProfile;
class QWidget;

namespace korvane {

// The variable Qt WebEngine reads its Chromium switches from, once, when the engine starts.
inline constexpr char kChromiumFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// The HTTP cache of the shared profile, in memory only.
inline constexpr int kWebViewHttpCacheBytes = 8 * 1024 * 1024;

// The switches for a start with `userFlags` already set: the user's own first, then each of the
// program's the user did not set. Run as root (`asRoot`), the browser refuses to start with its
// sandbox and ends the whole program, so the sandbox goes; otherwise it stays unless the user or
// `sandboxDisabled` turned it off. Without the sandbox renderers start without a zygote; with it,
// from the sandboxed zygote alone.
QString webEngineFlags(const QString& userFlags, bool sandboxDisabled, bool asRoot);

// Writes the switches into the environment; later calls do nothing. Runs at the program's entry and
// again before the first profile is made, so every engine start (the program's, tests', benchmarks')
// has them.
void configureWebEngine();

// Readies a top-level window, before it is first shown, for the web views it may hold later. A web
// view draws through OpenGL, and a window first made for plain drawing is destroyed and made anew
// when its first web view arrives: the keyboard focus and the keys typed meanwhile are lost with the
// old one. A hidden OpenGL widget in it makes the window ready for them from the start.
void prepareWindowForWebViews(QWidget* window);

// The shared off-the-record profile, made on first use. Each holder releases it once.
QWebEngineProfile* acquireWebViewProfile();
void releaseWebViewProfile();
// Whether the shared profile exists right now.
bool webViewProfileAlive();

}  // namespace korvane
