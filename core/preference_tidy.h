#pragma once
// Housekeeping of the preference store, run once per start off the UI thread. Every support directory
// the program ran with has a profile of its own in the store, holding full mirrors of its workspace
// and plugins; a directory that no longer exists would keep its mirrors for ever, so its keys go.
// Long texts that earlier versions kept in the settings file move to files of their own.

#include <QString>

namespace korvane {

// Whether a preference key belongs to the profile of a support directory, given as an absolute path,
// that no longer exists. Keys of the default profile and of relative directories never do.
bool isKeyOfMissingSupportDirectory(const QString& key);

// Removes the keys of missing support directories, moves long texts into files of their own,
// deletes value files nothing refers to, and writes the store. Failures are logged, never raised.
void tidyPreferences();

// Runs tidyPreferences on a worker thread, the first time it is called in the process.
void startPreferenceTidy();

}  // namespace korvane
