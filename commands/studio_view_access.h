#pragma once
// The studio view that actions act on: its store, dialogs, runtime UI registry and live inputs. A real
// view is reached through its view state; the dispatcher tests hand in a fake.

#include "core/json.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace korvane {

class DialogService;
class RuntimeUiRegistry;
class WorkspaceStore;

class StudioViewAccess {
 public:
  virtual ~StudioViewAccess() = default;

  // False once the view is gone: actions stop showing dialogs and closing them.
  virtual bool mounted() const = 0;
  // Null once the store is destroyed: actions re-check it after every await.
  virtual WorkspaceStore* store() const = 0;
  // Null when the view cannot show dialogs.
  virtual std::shared_ptr<DialogService> dialogs() const = 0;
  virtual void scheduleRebuild() = 0;
  virtual void showNotice(const QString& text) = 0;
  // The view's runtime UI registry (made at first use); null once the view is gone.
  virtual RuntimeUiRegistry* runtimeUi() = 0;
  // Sets a runtime override on a target through the view, so that an `expanded` in it opens or
  // closes the target's accordion even after the user toggled it. `owner`: the plugin whose action
  // wrote it ("" for none), which the target belongs to from then on.
  virtual void setRuntimeOverride(const std::string& targetId, const Json& patch, const std::string& owner) = 0;

  // Writes a value through the view's bound-value writer.
  virtual void setBoundValue(const std::string& path, const std::string& value) = 0;
  // Forgets the live inputs whose bind path matches.
  virtual void disposeBoundInputsWhere(const std::function<bool(const std::string&)>& predicate) = 0;
  // Focuses a target's input after the next frame.
  virtual void focusTarget(const std::string& targetId) = 0;
  // Sets a live input's text (caret to the end) when it differs.
  virtual void setLiveInputText(const std::string& targetId, const std::string& text) = 0;
  // The live node registered under a target id (null when none).
  virtual Json liveNode(const std::string& targetId) const = 0;
  // Which plugin owns each node the view draws.
  virtual Json collectNodeOwners() const = 0;
};

}  // namespace korvane
