/*
 * Records interactions on a view as JSON steps, turns them into a prompt or a driver scenario,
 * saves and loads them as files, and replays them one at a time. The recording lives in the
 * store's plugin data under kRecorderEntry, and methods read copies of it and install a whole new
 * entry. Steps are taken only between a start and a stop and while no replay runs. A replay
 * filters the actions first, then marks itself active, dispatches each action and waits for the
 * view to settle before the next. The view can vanish during an await, so the coroutines test it
 * again after one.
 */
#include "commands/workflow_recorder.h"

#include "commands/action_caller.h"
#include "commands/command_queue.h"
#include "commands/origin_gate.h"
#include "commands/recorded_workflow_outputs.h"
#include "commands/runtime_action_dispatcher.h"
#include "commands/studio_action_wiring.h"
#include "commands/target_trigger.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/json_nesting.h"
#include "core/slug.h"
#include "core/support_directory.h"
#include "core/user_file_reading.h"
#include "plugins/host_send_pipeline.h"
#include "plugins/plugin_host.h"
#include "renderer/bind_paths.h"
#include "renderer/node_values.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_ids.h"
#include "renderer/target_registry.h"
#include "requests/send_pipeline.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace korvane {
namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

std::string lowered(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A named value of a capture as text, or empty when it is absent or null.
std::string givenText(const Json& values, std::string_view key) {
  const Json* value = find(values, key);
  return value && !value->is_null() ? textForm(*value) : std::string();
}

// For these kinds `node` in the captured values is the content being inserted, while for other
// kinds it may stand for the node that was used. recordInteraction depends on this difference
// twice.
bool insertsNode(const std::string& kind) { return kind == "append" || kind == "prepend" || kind == "replaceWith"; }

// The map items of a recorder entry's `steps`, copied.
Json stepsOf(const Json& entry) {
  Json steps = Json::array();
  const Json* list = find(entry, "steps");
  if (!list || !list->is_array()) return steps;
  for (const Json& item : *list)
    if (item.is_object()) steps.push_back(item);
  return steps;
}

// The target a bind write without a rendered node bound to its path is recorded on.
std::string fallbackBindTarget(const std::string& path) {
  // For example, "response.body" is recorded on "responseViewer", while a path outside this table
  // is used as the target id itself.
  static const std::pair<const char*, const char*> fixed[] = {{"activeRequest.url", "urlInput"},
                                                              {"activeRequest.method", "methodDropdown"},
                                                              {"activeRequest.name", "requestNameInput"},
                                                              {"activeRequest.body", "bodyEditor"},
                                                              {"response.body", "responseViewer"}};
  for (const auto& [bind, target] : fixed)
    if (path == bind) return target;
  return path;
}

// The first live target whose bind is exactly the path, with its record.
std::optional<std::pair<std::string, Json>> liveTargetBoundTo(const std::string& path) {
  const TargetRegistry& live = TargetRegistry::instance();
  for (const std::string& id : live.ids()) {
    const Json* record = live.record(id);
    if (!record) continue;
    const Json* bind = find(*record, "bind");
    // The record is copied into the result, so the caller does not depend on the registry keeping
    // it.
    if (bind && !bind->is_null() && textForm(*bind) == path) return std::make_pair(id, *record);
  }
  return std::nullopt;
}

// The 14 digits of a UTC time, year to second.
std::string utcDigits(TimePoint t) {
  // Year takes 4 digits and month, day, hour, minute and second 2 each, 14 in all. The limit cuts
  // off any fraction of a second that follows.
  std::string iso = isoUtc(t);
  std::string digits;
  for (char c : iso)
    if (c >= '0' && c <= '9' && digits.size() < 14) digits += c;
  return digits;
}

std::string slugOf(const std::string& name) { return asciiSlug(lowered(name)); }

QString failureNotice(const char* prefix, const std::string& path, const std::string& reason) {
  return QString::fromUtf8(prefix) + QString::fromStdString(path) + QStringLiteral(": ") +
         QString::fromStdString(reason);
}

// Whether the view's command queue or the host's send pipeline still has work.
bool studioBusy(const QPointer<StudioViewState>& view) {
  // A view that is gone counts as idle, so a wait on it ends instead of running into its deadline.
  if (!view) return false;
  if (!view->extension<CommandQueueEntries>().waiting.empty() || view->queueDraining) return true;
  // With nothing waiting and no drain running, an active timer still means that a drain is about
  // to start.
  if (view->queueDrainTimer && view->queueDrainTimer->isActive()) return true;
  if (PluginHost* host = view->host(); host && !host->isDisposed()) {
    SendPipeline& pipeline = sendPipelineFor(*host);
    // A send counts from the moment it is scheduled, so the short gap between trigger and request
    // is not taken for idle.
    return pipeline.sendScheduled() || pipeline.sendInFlight();
  }
  return false;
}

// One replayed action, as a chain of the replay's origin.
QCoro::Task<> dispatchOnView(QPointer<StudioViewState> view, Json action) {
  if (!view) co_return;
  co_await dispatchRuntimeAction(servicesWithOrigin(studioServicesOf(*view), ActionOrigin{0, 1}), std::move(action));
}

// Kept as an extension of the view, which gives each view one recorder; workflowRecorderOf fills
// it on first use.
struct RecorderSlot {
  std::shared_ptr<WorkflowRecorder> recorder;
};

// These finish without suspending, so a caller that awaits them goes straight on.
QCoro::Task<> nothingTriggered() { co_return; }
QCoro::Task<bool> nothingBuiltIn() { co_return false; }

// Passes the recording calls on to the view's recorder and triggers no targets: both trigger
// methods return finished tasks, the built-in one with false. It shares ownership, so the recorder
// lives at least as long as this adapter.
class RecorderTargets final : public StudioTargets {
 public:
  explicit RecorderTargets(std::shared_ptr<WorkflowRecorder> recorder) : recorder_(std::move(recorder)) {}
  QCoro::Task<> triggerTargetById(std::string) override { return nothingTriggered(); }
  QCoro::Task<bool> triggerBuiltInTarget(std::string) override { return nothingBuiltIn(); }
  void recordInteraction(std::string kind, Json values) override { recorder_->recordInteraction(kind, values); }
  void startRecording() override { recorder_->startRecording(); }
  QCoro::Task<> stopRecordingWithPrompt() override { return recorder_->stopRecordingWithPrompt(); }

 private:
  std::shared_ptr<WorkflowRecorder> recorder_;
};

}  // namespace

// ---- refusal and preview lines ----

namespace {

// Whether a node a replay would insert (or the props it would set), or anything below it, names what
// a replay may not run in one of its command or action fields (the values it shows are not looked at).
bool insertsRefusedNode(const Json& value) {
  if (value.is_array()) return std::any_of(value.begin(), value.end(), insertsRefusedNode);
  if (!value.is_object()) return false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string key = lowered(it.key());
    // The match is on part of the key and ignores case, so "onClickCommand" and "actionId" both
    // count. In {"label": "x", "command": "x"} only the second x is looked up.
    const bool actionShaped = contains(key, "command") || contains(key, "action");
    if (actionShaped && it.value().is_string() && replayRefusesName(it.value().get<std::string>())) return true;
    // Objects and arrays are searched whatever their key is, so a command inside nested props or
    // children is found too.
    if (it.value().is_structured() && insertsRefusedNode(it.value())) return true;
  }
  return false;
}

}  // namespace

// Returns nothing when the action may run, otherwise the reason to show. Commands and targets are
// judged by name, and the four actions that bring in nodes or props by their content. This looks
// at the action alone; replayRecording also asks the platform what a triggered target would reach.
std::optional<std::string> replayRefusal(const Json& action) {
  const std::string name = textOf(action, "__action");
  if (name == "runCommand") {
    if (replayRefusesName(textOf(action, "command"))) return std::string(kRefusedInReplay);
    return std::nullopt;
  }
  if (name == "triggerTarget") {
    if (replayRefusesName(textOf(action, "targetId"))) return std::string(kRefusedInReplay);
    return std::nullopt;
  }
  if (name == "ui.append" || name == "ui.prepend" || name == "ui.replaceWith" || name == "ui.setProps") {
    if (insertsRefusedNode(action)) return std::string(kRefusedInReplay);
    return std::nullopt;
  }
  // Tests whether the name begins with "ui.". It has to come after the branch above, whose four
  // names begin the same way and would otherwise pass without a look at their content.
  if (name.rfind("ui.", 0) == 0) return std::nullopt;
  // The default is refusal, so a new kind of action cannot be replayed until a branch above
  // accepts it.
  return std::string(kRefusedInReplay);
}

// Gives the line a user reads before agreeing to a replay. An action "ui.setValue" on "urlInput"
// with the value "abc" becomes "ui.setValue urlInput = abc".
std::string describeReplayAction(const Json& action) {
  const std::string name = textOf(action, "__action");
  if (name == "runCommand") return "Run command " + textOf(action, "command");
  if (name == "triggerTarget") return "Press " + textOf(action, "targetId");
  std::string line = name + " " + textOf(action, "targetId");
  if (const Json* value = find(action, "value")) {
    const QString text = QString::fromStdString(textForm(*value));
    // Length is counted on the QString, not on UTF-8 bytes, so a two-byte letter is not split. A
    // value of exactly the limit is shown whole; one character more and it is cut and gets the
    // dots.
    line += " = " + (text.size() > kReplayPreviewValueLimit ? text.left(kReplayPreviewValueLimit) + QStringLiteral("...")
                                                            : text)
                        .toStdString();
  }
  return line;
}

std::string recordingFileName(const std::string& name) {
  std::string slug = slugOf(name);
  // A name that leaves no usable characters still gives a valid file name: "recording-", the
  // digits and ".json".
  if (slug.empty()) slug = "recording";
  return slug + "-" + utcDigits(now()) + ".json";
}

// ---- state and steps ----

WorkflowRecorder::WorkflowRecorder(StudioViewState& view, RecorderPlatform platform)
    : view_(&view), platform_(std::move(platform)) {}

// Null when the view is gone or has no store, so callers have to check unless an earlier test
// already proved it is there.
WorkspaceStore* WorkflowRecorder::store() const { return view_ ? view_->store() : nullptr; }

bool WorkflowRecorder::mounted() const { return view_ && view_->mounted(); }

void WorkflowRecorder::notice(const QString& text) const {
  if (mounted()) view_->showNotice(text);
}

bool WorkflowRecorder::isRecording() const {
  WorkspaceStore* s = store();
  const Json* entry = s ? find(s->pluginData, kRecorderEntry) : nullptr;
  return entry && entry->is_object() && isTrue(find(*entry, "recording"));
}

// Returns a copy that can be changed freely; setRecorderState has to put it back for the change to
// count. A missing or malformed entry reads as an empty object.
Json WorkflowRecorder::recorderState() const {
  WorkspaceStore* s = store();
  const Json* entry = s ? find(s->pluginData, kRecorderEntry) : nullptr;
  return entry && entry->is_object() ? *entry : Json::object();
}

Json WorkflowRecorder::recordedSteps() const {
  WorkspaceStore* s = store();
  const Json* entry = s ? find(s->pluginData, kRecorderEntry) : nullptr;
  return entry ? stepsOf(*entry) : Json::array();
}

// Replaces the recorder entry, or removes it when given null. An empty replayActive leaves the
// replay marker as it is, true sets it and false erases it. Listeners are not told here, so a
// caller that wants them to redraw must call notify itself.
void WorkflowRecorder::installEntries(Json recorder, std::optional<bool> replayActive) {
  WorkspaceStore* s = store();
  if (!s) return;
  // Every reader holds its own copy, so the map is taken over rather than copied: a capture runs on
  // every keystroke and must not copy all of the plugin data.
  Json next = s->pluginData.is_object() ? std::move(s->pluginData) : Json::object();
  if (recorder.is_null())
    next.erase(kRecorderEntry);
  else
    next[kRecorderEntry] = std::move(recorder);
  if (replayActive) {
    if (*replayActive)
      next[kReplayActiveEntry] = true;
    else
      next.erase(kReplayActiveEntry);
  }
  // Between the move above and this line the store's plugin data is hollow, so nothing in between
  // may read it or return early.
  s->pluginData = std::move(next);
}

void WorkflowRecorder::setRecorderState(Json state) {
  installEntries(std::move(state), std::nullopt);
  if (WorkspaceStore* s = store()) s->notify();
}

void WorkflowRecorder::clearRecording() {
  installEntries(Json(), std::nullopt);
  if (WorkspaceStore* s = store()) s->notify();
}

// Replaces the whole entry. Earlier steps disappear, and so does a loadedAt mark from a file,
// which means the new recording replays without the confirmation dialog.
void WorkflowRecorder::startRecording() {
  setRecorderState(Json{{"recording", true}, {"startedAt", isoUtc(now())}, {"steps", Json::array()}});
}

// Either sign is enough: the flag on the view or the marker in the store's plugin data.
// replayRecording sets and clears both together.
bool WorkflowRecorder::replayRunning() const {
  if (view_ && view_->replayInProgress) return true;
  WorkspaceStore* s = store();
  return s && isTrue(find(s->pluginData, kReplayActiveEntry));
}

void WorkflowRecorder::recordInteraction(const std::string& kind, const Json& values) {
  // Actions run by a replay come back through this method, and without the second test they would
  // be added to the recording.
  if (!isRecording() || replayRunning()) return;
  const Json* given = find(values, "source");
  // Inserting kinds are left out because their `node` is the new content, not the place where the
  // action happened.
  if ((!given || !given->is_object()) && !insertsNode(kind)) given = find(values, "node");
  Json source = given && given->is_object() ? *given : Json();

  // The target: the given id, else the source's targetId, else its id.
  std::string targetId;
  // The first of these ids that is present and not null wins, and the later ones are not
  // consulted.
  if (const Json* id = find(values, "targetId"); id && !id->is_null())
    targetId = textForm(*id);
  else if (const Json* own = find(source, "targetId"); own && !own->is_null())
    targetId = textForm(*own);
  else if (const Json* plain = find(source, "id"); plain && !plain->is_null())
    targetId = textForm(*plain);
  targetId = trimmed(targetId);

  // A caller may know only the id. The live record then supplies the label, the type and possibly
  // the bind path used below.
  if (source.is_null() && !targetId.empty())
    if (const Json* live = TargetRegistry::instance().record(targetId)) source = *live;
  const std::string label = source.is_object() ? targetLabel(source) : std::string();
  std::string bind = trimmed(givenText(values, "bind"));
  if (bind.empty()) bind = trimmed(givenText(values, "bindPath"));
  if (bind.empty()) bind = givenText(source, "bind");

  // Fields without content are left out rather than stored as null. An empty string in `value`
  // does stay, since clearing an input is a change worth replaying.
  Json step = Json::object();
  step["kind"] = kind;
  step["at"] = isoUtc(now());
  if (!targetId.empty()) {
    step["targetId"] = targetId;
    step["selector"] = "#" + targetId;
  }
  if (const Json* type = find(source, "type"); type && !type->is_null()) step["type"] = *type;
  if (!label.empty()) step["label"] = label;
  if (!bind.empty()) step["bind"] = bind;
  if (const std::string property = trimmed(givenText(values, "property")); !property.empty())
    step["property"] = property;
  if (const Json* value = find(values, "value"); value && !value->is_null()) step["value"] = *value;
  if (const Json* props = find(values, "props"); props && !props->is_null()) step["props"] = *props;
  if (insertsNode(kind))
    if (const Json* node = find(values, "node"); node && !node->is_null()) step["node"] = *node;
  if (const std::string command = trimmed(givenText(values, "command")); !command.empty()) step["command"] = command;
  if (const Json* payload = find(values, "payload"); payload && !payload->is_null()) step["payload"] = *payload;

  // Not null here: isRecording found its entry through the same store, and nothing since then has
  // given up control.
  WorkspaceStore* s = store();
  Json entry{{"recording", true}};
  Json steps = Json::array();
  if (Json* current = s->pluginData.is_object() ? &s->pluginData[kRecorderEntry] : nullptr;
      current && current->is_object()) {
    // The new entry holds the old one's keys in their order; its steps are taken over, not copied.
    entry = Json::object();
    for (auto it = current->begin(); it != current->end(); ++it) {
      if (it.key() != "steps") {
        entry[it.key()] = it.value();
        continue;
      }
      // The null holds the place of "steps" in the key order until the finished list is set below.
      entry["steps"] = nullptr;
      if (it.value().is_array())
        for (Json& item : it.value())
          if (item.is_object()) steps.push_back(std::move(item));
    }
  }
  // Typing "a", "ab", "abc" into one input calls this three times but leaves a single setValue
  // step with "abc". A step of another kind or on another target in between ends the run, and the
  // next change is added as a new step.
  const bool coalesces = (kind == "setValue" || kind == "setText") && !steps.empty() &&
                         textOf(steps.back(), "kind") == kind && givenText(steps.back(), "targetId") == targetId;
  if (coalesces)
    steps.back() = std::move(step);
  else
    steps.push_back(std::move(step));
  // Drops the oldest steps first. At the limit each added step pushes out one, so the latest
  // interactions are kept.
  if (steps.size() > kMaxRecordedSteps) steps.erase(steps.begin(), steps.begin() + (steps.size() - kMaxRecordedSteps));
  entry["steps"] = std::move(steps);
  // Must follow the loop above, which moved the steps out of the stored entry; this puts the
  // complete entry back. No notify here, as it would redraw listeners on every keystroke.
  installEntries(std::move(entry), std::nullopt);

  if (isTrue(find(values, "notify"))) {
    scheduleSave(*s);
    std::weak_ptr<WorkflowRecorder> weak = weak_from_this();
    // The notification waits for the next turn of the event loop, so listeners do not run inside
    // the code that reported the interaction. The weak pointer lets the recorder go away before
    // then.
    QTimer::singleShot(0, [weak] {
      if (auto self = weak.lock()) self->notifyStoreIfMounted();
    });
  }
}

// The view may have been unmounted since the timer was set, so this is tested at the time of the
// call.
void WorkflowRecorder::notifyStoreIfMounted() {
  if (mounted() && store()) store()->notify();
}

// Has to be called before the value is written: it compares the new value with the current one,
// and after the write they would be equal and no step would be recorded.
void WorkflowRecorder::recordBindWrite(const std::string& bindPath, const std::string& value) {
  if (!view_ || !isRecording() || trimmed(bindPath).empty()) return;
  // The flush before every command writes each bound input again; only a change is a step.
  if (resolveBindPath(*view_, bindPath) == value) return;
  Json values{{"bind", bindPath}, {"value", value}};
  // A rendered node bound to the path gives both the id and the source. Otherwise the step gets
  // only an id from the fallback table.
  if (auto live = liveTargetBoundTo(bindPath)) {
    values["targetId"] = live->first;
    values["source"] = live->second;
  } else {
    values["targetId"] = fallbackBindTarget(bindPath);
  }
  recordInteraction("setValue", values);
}

// ---- outputs ----

void WorkflowRecorder::stopRecording() {
  // Keeps the steps and the other keys of the entry and adds the scenario built from them.
  Json state = recorderState();
  state["recording"] = false;
  state["stoppedAt"] = isoUtc(now());
  state["driverScenario"] = buildDriverScenario(recordedSteps());
  setRecorderState(std::move(state));
}

QCoro::Task<> WorkflowRecorder::stopRecordingWithPrompt() {
  std::shared_ptr<WorkflowRecorder> self = shared_from_this();
  // The recording ends before the checks below, so it stops even when there is no dialog to show.
  stopRecording();
  if (!mounted() || !platform_.dialogs) co_return;
  const Json steps = recordedSteps();
  std::weak_ptr<WorkflowRecorder> weak = self;
  RecordedWorkflowSetup setup;
  // Only the prompt text is redacted; the steps in the store keep their values so that a replay
  // can use them.
  setup.prompt = recordingToPrompt(redactStepsForOutput(steps));
  setup.hasSteps = !steps.empty();
  // The dialog code holds these callbacks, so they refer to the recorder weakly and do nothing
  // once it is gone.
  setup.clear = [weak] {
    if (auto recorder = weak.lock()) recorder->clearRecording();
  };
  setup.copied = [weak] {
    if (auto recorder = weak.lock()) recorder->notice(QString::fromUtf8(kPromptCopiedNotice));
  };
  std::shared_ptr<RecorderDialogs> dialogs = platform_.dialogs;
  co_await dialogs->showRecordedWorkflow(std::move(setup));
}

// ---- files ----

Json WorkflowRecorder::snapshotRecordingForSave() const {
  const Json steps = recordedSteps();
  // Null means there is nothing to save, and the caller then stops before asking for a directory.
  if (steps.empty()) return Json();
  Json snapshot = recorderState();
  // One reading of the clock serves the name and both time stamps, so they agree with each other.
  const TimePoint at = now();
  const std::string savedAt = isoUtc(at);
  snapshot["id"] = "recording-" + std::to_string(nowMicros());
  snapshot["name"] = "Recording " + isoLocal(at);
  snapshot["recording"] = false;
  snapshot["savedAt"] = savedAt;
  snapshot["updatedAt"] = savedAt;
  snapshot["steps"] = steps;
  snapshot["driverScenario"] = buildDriverScenario(steps, "saved-recording-" + std::to_string(nowMillis()));
  return snapshot;
}

QCoro::Task<> WorkflowRecorder::saveRecordingToDirectory() {
  std::shared_ptr<WorkflowRecorder> self = shared_from_this();
  // Taken before the picker opens, so the file holds the steps as they were when the save was
  // asked for.
  const Json snapshot = snapshotRecordingForSave();
  if (snapshot.is_null() || !platform_.directories) co_return;
  std::shared_ptr<DirectoryPicker> picker = platform_.directories;
  const std::optional<std::string> picked = co_await picker->pickDirectory();
  if (!picked || trimmed(*picked).empty() || !view_) co_return;
  const QString directory = QString::fromStdString(*picked);
  const std::string path = (directory + QStringLiteral("/") +
                            QString::fromStdString(recordingFileName(textOf(snapshot, "name", "recording"))))
                               .toStdString();
  try {
    if (!QDir().mkpath(directory)) throw AppException(kCannotCreateDirectory);
    // What leaves the application holds no typed secrets; the state in memory keeps them for replay.
    Json written = snapshot;
    written["steps"] = redactStepsForOutput(snapshot["steps"]);
    // Built again from the redacted steps, because the scenario in the snapshot was made from the
    // full ones and would carry their values into the file. The run id stays the same.
    written["driverScenario"] = buildDriverScenario(written["steps"], textOf(snapshot["driverScenario"], "runId"));
    const Json file{{"format", kRecordingFileFormat}, {"version", kRecordingFileVersion}, {"recording", written}};
    // A file the load would refuse is not written.
    if (jsonValueNestsDeeperThan(file, kMaxRecordingNesting)) throw AppException(kRecordingNestsTooDeeply);
    const QByteArray text = QByteArray::fromStdString(dumpIndented(file));
    // The same size and nesting limits apply when a file is loaded.
    if (text.size() > kMaxRecordingFileBytes) throw AppException(kRecordingFileTooLarge);
    co_await writeUtf8FileAsync(QString::fromStdString(path), text);
  } catch (const AppException& error) {
    // AppException gives its own sentence for the user; other exceptions fall through to the
    // handler below and show what().
    if (view_) notice(failureNotice(kReplaySaveFailedNotice, path, error.sentence()));
    co_return;
  } catch (const std::exception& error) {
    if (view_) notice(failureNotice(kReplaySaveFailedNotice, path, error.what()));
    co_return;
  }
  if (!view_) co_return;
  // Starts from the snapshot and not from the redacted copy. The snapshot has recording set to
  // false, so a successful save also ends a running recording, while a cancelled or failed one
  // leaves the state alone.
  Json state = snapshot;
  state["filePath"] = path;
  state["savedToDirectoryAt"] = isoUtc(now());
  setRecorderState(std::move(state));
  notice(QString::fromUtf8(kReplaySavedNotice) + QString::fromStdString(path));
}

QCoro::Task<> WorkflowRecorder::loadRecordingFromDirectory() {
  std::shared_ptr<WorkflowRecorder> self = shared_from_this();
  if (!platform_.directories) co_return;
  std::shared_ptr<DirectoryPicker> picker = platform_.directories;
  const std::optional<std::string> picked = co_await picker->pickDirectory();
  if (!picked || trimmed(*picked).empty() || !view_) co_return;
  if (!QFileInfo(QString::fromStdString(*picked)).isDir()) co_return;
  const std::optional<std::string> file = co_await pickRecordingFile(*picked);
  // No file covers a directory without recordings as well as a cancelled choice; both end without
  // a notice.
  if (!file || !view_) co_return;
  try {
    const UserFileContent content = readUserFile(QString::fromStdString(*file), kMaxRecordingFileBytes);
    if (content.refusal == UserFileRefusal::tooLarge) throw AppException(kRecordingFileTooLarge);
    if (content.refusal != UserFileRefusal::none) throw AppException(kCannotReadFile);
    const QByteArray& bytes = content.bytes;
    const std::string_view text(bytes.constData(), bytes.size());
    // Checked on the raw text before parsing, so that a deeply nested document does not reach the
    // parser.
    if (jsonTextNestsDeeperThan(text, kMaxRecordingNesting)) throw AppException(kRecordingNestsTooDeeply);
    const std::optional<Json> document = parseJson(text);
    if (!document) throw AppException(kNotValidJson);
    Json recording;
    // Accepts a saved file with its wrapper as well as a bare recording. In a bare one "recording"
    // is a true or false flag, not an object, so the whole document is taken.
    if (const Json* inner = find(*document, "recording"); inner && inner->is_object())
      recording = *inner;
    else if (document->is_object())
      recording = *document;
    else
      throw AppException(kNoRecordingObject);
    // Too many steps refuse the file rather than being trimmed, because a replay that lacks its
    // first steps would do something else.
    if (const Json* steps = find(recording, "steps"); steps && steps->is_array() && steps->size() > kMaxRecordedSteps)
      throw AppException(kRecordingHasTooManySteps);
    recording["filePath"] = *file;
    recording["loadedFromDirectoryAt"] = isoUtc(now());
    applyLoadedRecording(recording);
  } catch (const AppException& error) {
    logDebug(QStringLiteral("RECORDER LOAD FAILED path=%1 error=%2")
                 .arg(QString::fromStdString(*file), QString::fromStdString(error.sentence())));
    notice(failureNotice(kReplayLoadFailedNotice, *file, error.sentence()));
  }
}

QCoro::Task<std::optional<std::string>> WorkflowRecorder::pickRecordingFile(std::string directory) {
  std::shared_ptr<WorkflowRecorder> self = shared_from_this();
  QDir dir(QString::fromStdString(directory));
  std::vector<RecordingFileEntry> files;
  // Regular files only: opening a FIFO or a device named *.json would block or never end.
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort))
    if (info.isFile() && info.filePath().endsWith(QStringLiteral(".json"), Qt::CaseSensitive))
      files.push_back({info.filePath().toStdString(), info.lastModified()});
  // Newest first, so the front is the file used when no dialog can be shown. Files with equal
  // times keep their listing order.
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.modified > b.modified; });
  if (files.empty()) co_return std::nullopt;
  // A single file is taken without asking.
  if (files.size() == 1 || !mounted() || !platform_.dialogs) co_return files.front().path;
  std::shared_ptr<RecorderDialogs> dialogs = platform_.dialogs;
  co_return co_await dialogs->chooseRecordingFile(std::move(files));
}

void WorkflowRecorder::applyLoadedRecording(const Json& loaded) {
  // A file speaks for no plugin: any plugin mark in it is dropped.
  const Json recording = withCallerPlugin(loaded, std::string());
  // Items that are not objects are dropped here, before the steps reach the store.
  const Json steps = stepsOf(recording);
  Json state = recording.is_object() ? recording : Json::object();
  state["recording"] = false;
  // This mark is what makes replayRecording ask the user first.
  state["loadedAt"] = isoUtc(now());
  state["steps"] = steps;
  const Json* scenario = find(recording, "driverScenario");
  // A scenario from the file is kept for the record only; the replay builds its own from the
  // steps.
  state["driverScenario"] = scenario && scenario->is_object() ? *scenario : buildDriverScenario(steps);
  setRecorderState(std::move(state));
}

// ---- replay ----

QCoro::Task<> WorkflowRecorder::waitUntilSettled(std::weak_ptr<WorkflowRecorder> weak) {
  auto self = weak.lock();
  if (!self || !self->platform_.busy) co_return;
  // Counted from the start of this wait, so each step of a replay gets the full time for itself.
  const auto deadline = std::chrono::steady_clock::now() + self->platform_.settleDeadline;
  const auto poll = self->platform_.settlePoll;
  std::function<bool()> busy = self->platform_.busy;
  // What the wait needs has been copied, so this coroutine does not keep the recorder alive while
  // it sleeps.
  self.reset();
  // A send is scheduled a few milliseconds after its trigger: one pause before the first look.
  co_await QCoro::sleepFor(poll);
  // With a poll of 50 ms and a deadline of 200 ms, busy is asked at about 50, 100, 150 and 200 ms,
  // and the step fails if the last answer is still yes. Work that has just finished at the
  // deadline still passes, because busy is asked first.
  while (busy()) {
    if (std::chrono::steady_clock::now() >= deadline) throw AppException(kReplayStepTimedOut);
    co_await QCoro::sleepFor(poll);
    if (weak.expired()) co_return;
  }
}

QCoro::Task<> WorkflowRecorder::replayRecording() {
  // A second Play while one replay runs would clear the first one's markers.
  if (replayRunning()) co_return;
  const Json steps = recordedSteps();
  if (steps.empty()) co_return;
  std::shared_ptr<WorkflowRecorder> self = shared_from_this();
  const Json state = recorderState();

  Json allowed = Json::array();
  ReplayPreview preview;
  // Built from the steps at the moment of replay, so a stored or loaded scenario has no influence
  // on what runs.
  const Json scenario = buildDriverScenario(steps);
  for (const Json& action : scenario.at("steps")) {
    std::optional<std::string> refusal = replayRefusal(action);
    // The second test needs the live view: a target whose own name is accepted may still lead to a
    // refused action.
    if (!refusal && platform_.reachesRefusedAction && platform_.reachesRefusedAction(action))
      refusal = kRefusedInReplay;
    if (refusal) {
      preview.skipped << QString::fromStdString(describeReplayAction(action) + " (" + *refusal + ")");
      continue;
    }
    preview.actions << QString::fromStdString(describeReplayAction(action));
    allowed.push_back(action);
  }
  // A recording from a file runs only after the user saw what it does.
  if (has(state, "loadedAt")) {
    // Without a dialog the user cannot agree, so a loaded recording does not run at all.
    if (!mounted() || !platform_.dialogs) co_return;
    std::shared_ptr<RecorderDialogs> dialogs = platform_.dialogs;
    const bool agreed = co_await dialogs->confirmReplay(preview);
    // Time passed while the dialog was open, so the view may be gone or another replay may have
    // started.
    if (!agreed || !view_ || replayRunning()) co_return;
  } else if (!preview.skipped.isEmpty()) {
    notice(QString::fromUtf8(kReplaySkippedNotice) + preview.skipped.join(QStringLiteral("; ")));
  }

  Json stopped = state;
  stopped["recording"] = false;
  // Both markers are set before the first action, because recordInteraction and a second replay
  // test them.
  view_->replayInProgress = true;
  installEntries(stopped, true);
  if (WorkspaceStore* s = store()) s->notify();

  // A failure is held back so that the markers are cleared first. Left set, they would block later
  // recording and replaying.
  std::exception_ptr failure;
  try {
    // Whatever the replayed actions lead to (command answers, triggered targets, queued commands,
    // modals) passes the replay's gate as well: each runs as a chain of the replay's origin.
    for (const Json& action : allowed) {
      // An action can close the view, so it is tested before the dispatch and again before the
      // wait.
      if (!view_) break;
      co_await platform_.runAction(action);
      if (!view_) break;
      co_await waitUntilSettled(self);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (view_) {
    view_->replayInProgress = false;
    // Puts back the state taken before the replay, so changes the replayed actions made to the
    // recorder entry do not last.
    installEntries(stopped, false);
    if (WorkspaceStore* s = store()) s->notify();
  }
  if (failure) std::rethrow_exception(failure);
}

// ---- per view ----

RecorderPlatform makeRecorderPlatform(StudioViewState& view) {
  // The callbacks may be called after the view is destroyed. The guard is null by then, and each
  // of them handles that.
  QPointer<StudioViewState> guard(&view);
  RecorderPlatform platform;
  platform.directories = makeQtDirectoryPicker(guard);
  platform.dialogs = makeQtRecorderDialogs(guard);
  platform.runAction = [guard](Json action) { return dispatchOnView(guard, std::move(action)); };
  platform.busy = [guard] { return studioBusy(guard); };
  platform.reachesRefusedAction = [guard](const Json& action) {
    return guard && triggersRefusedReplayTarget(*guard, action);
  };
  return platform;
}

// The recorder is created on first use and then shared, so all callers for one view work on the
// same recording.
std::shared_ptr<WorkflowRecorder> workflowRecorderOf(StudioViewState& view) {
  auto& slot = view.extension<RecorderSlot>();
  if (!slot.recorder) slot.recorder = std::make_shared<WorkflowRecorder>(view, makeRecorderPlatform(view));
  return slot.recorder;
}

// Each call makes a new adapter, but the adapters of one view share its recorder and so carry no
// state of their own.
std::shared_ptr<StudioTargets> recorderTargetsOf(StudioViewState& view) {
  return std::make_shared<RecorderTargets>(workflowRecorderOf(view));
}

}  // namespace korvane
