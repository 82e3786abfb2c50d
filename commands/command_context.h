#pragma once
// What a command can reach of the other subsystems, one small interface each. The one who makes a
// router gathers them in one place: the plugin host's wiring, or a test fixture with its fakes.

namespace korvane {

class WorkspaceStore;
class PluginCatalog;
class AppRebuilds;
class ScriptRunner;
class WorkspaceSaving;
class CollectionEditing;
class RequestSender;
class PluginInstalls;
class TargetQuery;
class PluginBus;
class TextFilePicker;

struct CommandContext {
  WorkspaceStore& store;           // what commands read and write
  PluginCatalog& plugins;          // command entries, installed and built-in plugins
  AppRebuilds& rebuilds;           // rebuilds, refreshes and command bookkeeping
  ScriptRunner& scripts;           // where plugin command scripts run
  WorkspaceSaving& saving;         // saves of the store
  CollectionEditing& collections;  // collections and requests added
  RequestSender& sender;           // sends
  PluginInstalls& installs;        // installs, enabling, scans, starter modes
  TargetQuery& targets;            // "ui.triggerTarget:<query>"
  PluginBus& bus;                  // the plugin bus
  TextFilePicker& files;           // one text file picked by the user
};

}  // namespace korvane
