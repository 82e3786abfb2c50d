#pragma once
// The program's optional modules: shared libraries beside the program's library (in the build tree
// and after install) that it opens only when a feature first needs them, so that their large
// libraries are not mapped at start. A variable of the environment may name another file.

#include <QString>
#include <QtGlobal>

namespace korvane {

struct ProgramModule {
  const char* file;      // its file name, beside the program's library
  const char* variable;  // the environment variable that names another file in its place
};

// Where the module is looked for.
QString programModulePath(const ProgramModule& module);
// Opens the module (it stays open for the rest of the run) and resolves `entry`; null when either
// fails, with the reason in `error`.
QFunctionPointer programModuleEntry(const ProgramModule& module, const char* entry, QString* error);
// Maps the module and its libraries without calling anything in it; a failure shows when an entry is
// resolved. Safe on any thread.
void preloadProgramModule(const ProgramModule& module);

}  // namespace korvane
