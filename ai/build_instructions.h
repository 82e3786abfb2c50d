#pragma once
// The build instructions sent to the model ahead of every plugin build: a default text (a file next
// to the working directory, else the built-in text) and the user's own copy in the support
// directory, which the builder panel keeps.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>

namespace korvane {

class WorkspaceStore;

inline constexpr const char* kBuildInstructionsFileName = "ai_plugin_build_instructions.md";
inline constexpr const char* kBuildInstructionsEntry = "aiPluginBuildInstructions";
inline constexpr const char* kBuildInstructionsPathEntry = "aiPluginBuildInstructionsPath";
// The public developer documentation the built-in instructions point the model at.
inline constexpr const char* kPluginDeveloperDocsUrl = "https://docs.korvane.dev/plugins";

// The built-in default instructions (one paragraph ending with a line break).
std::string builtInBuildInstructions();

// The first of "ai_plugin_build_instructions.md" and "../ai_plugin_build_instructions.md" (relative to
// the working directory) that holds non-blank text, untrimmed; else the built-in text. Synchronous.
std::string defaultBuildInstructions();

// "<support directory>/ai_plugin_build_instructions.md"; the support directory is created when
// missing (throws AppException when it cannot be).
QString userBuildInstructionsFile();

// The user file's text, untrimmed, or nothing when it is absent or blank. Throws when it cannot be read.
QCoro::Task<std::optional<std::string>> readUserBuildInstructions();

// Writes the text to the user file and records its path in `aiPluginBuildInstructionsPath`; does not
// save the store. Throws when the file cannot be written.
QCoro::Task<> writeUserBuildInstructions(QPointer<WorkspaceStore> store, std::string text);

}  // namespace korvane
