#pragma once
// The embedded browser's start-up settings in one place: the Chromium switches the program adds before
// the engine starts, and the graphics its pages share, made with the first web view. None of it needs
// the browser's libraries, which come with the browser module (web_engine_module.h).

#include <QString>

#include <functional>

class QObject;

namespace korvane {

// The variable Qt WebEngine reads its Chromium switches from, once, when the engine starts.
inline constexpr char kChromiumFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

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

// Called at the program's entry, before the application is made: the browser's graphics (an OpenGL
// context its pages share, which loads the system's GL stack) are not made at start but with the
// first web view. Until then the browser finds a context that was never made in their place.
void deferWebEngineGraphics();

// Whether the browser's graphics are there for a web view: always, unless deferred and not made yet.
bool webEngineGraphicsReady();
// Whether they draw through OpenGL (there is a working shared context), or without the GPU.
bool webEngineGraphicsUseOpenGL();

// Runs `ready` on the UI thread once the browser's graphics are there, at once when they already
// are; never once `receiver` is gone. The first call after a deferral makes them on a thread of its
// own, so the UI thread goes on meanwhile (loading the GL stack takes hundreds of milliseconds).
void whenWebEngineGraphicsReady(QObject* receiver, std::function<void()> ready);

}  // namespace korvane
