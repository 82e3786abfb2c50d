/*
 * Carries out presses on the studio's own buttons by target id: opening a request tab, sending,
 * and adding a header or a body field. BuiltInTargets chooses the handler and passes other
 * triggers and recording calls to the two targets it was built with. The add handlers take a
 * pending key and value from the store's plugin data, write them into the active request, start a
 * save and notify the store from a zero-delay timer. Without a pending key, a header is asked for
 * in a dialog, while the body gets an empty field with a free name.
 */
#include "commands/builtin_add_targets.h"

#include "commands/studio_requests.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "renderer/body_editor_node.h"
#include "renderer/headers_editor_node.h"
#include "renderer/request_editor_card.h"
#include "renderer/request_tabs.h"
#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QTimer>

namespace korvane {
namespace {

constexpr std::string_view kNewTabIds[] = {"requestTabsPluginNewTabButton", "core.request.newTabButton",
                                           "requestTabsFixed.newTab"};

// Wraps a known answer as a task, so triggerBuiltInTarget can return it beside the handlers' tasks
// without being a coroutine.
QCoro::Task<bool> answered(bool value) { co_return value; }

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The text form of a pending entry's member, or empty when missing.
std::string pendingText(const Json& pending, std::string_view key) {
  const Json* value = find(pending, key);
  return value ? textForm(*value) : std::string();
}

// Notifies the store after a zero-delay timer, when the view is still shown.
void notifyAfterFrame(const QPointer<StudioViewState>& view) {
  // The QPointer is captured by copy and turns null if the view is destroyed before the timer
  // fires, hence the checks inside the callback.
  QTimer::singleShot(0, [view] {
    if (view && view->mounted() && view->store()) view->store()->notify();
  });
}

// The first of "field", "field2", "field3"... that the fields do not hold.
std::string firstFreeFieldName(const Json& fields) {
  if (!fields.contains("field")) return "field";
  // Numbering starts at 2: with "field" and "field2" taken, the result is "field3".
  for (int n = 2;; ++n)
    if (std::string name = "field" + std::to_string(n); !fields.contains(name)) return name;
}

}  // namespace

QCoro::Task<bool> addPendingHeader(QPointer<StudioViewState> view) {
  WorkspaceStore* store = view ? view->store() : nullptr;
  if (!store || !store->activeRequest) co_return false;
  // A header entry that is not null is used alone, never merged with the shared one: if its key is
  // blank, the dialog opens even when pendingKeyValue holds a key.
  const Json* headerPending = find(store->pluginData, "pendingHeaderKeyValue");
  const Json pending = headerPending && !headerPending->is_null() ? store->readPluginDataMap("pendingHeaderKeyValue")
                                                                  : store->readPluginDataMap("pendingKeyValue");
  const std::string key = trimmed(pendingText(pending, "key"));
  const std::string value = pendingText(pending, "value");
  logDebug(QStringLiteral("CORE HEADER ADD pendingKey=%1 pendingValue=%2")
               .arg(QString::fromStdString(key), QString::fromStdString(value)));
  if (key.empty()) {
    co_await showAddHeaderDialog(view);
    co_return true;
  }
  // Headers that are no object are replaced by an empty one, since a text key cannot index them.
  // An existing header of the same spelling is overwritten.
  Json headers = store->activeRequest->headers.is_object() ? store->activeRequest->headers : Json::object();
  headers[key] = value;
  store->activeRequest->headers = std::move(headers);
  // Both entries are cleared, whichever was used, so the next press does not add the same header
  // again. The check above reads null as no entry.
  store->setPluginDataEntry("pendingHeaderKeyValue", nullptr, false);
  store->setPluginDataEntry("pendingKeyValue", nullptr, false);
  startSaveNow(*store);
  notifyAfterFrame(view);
  co_return true;
}

QCoro::Task<bool> addPendingBodyField(QPointer<StudioViewState> view) {
  WorkspaceStore* store = view ? view->store() : nullptr;
  if (!store || !store->activeRequest) co_return false;
  RequestRecord& request = *store->activeRequest;
  Json fields;
  // Parsing comes before the pending entry is read or cleared, so on failure both the body and the
  // typed pair stay as they were.
  try {
    fields = parseBodyFields(request.body);
  } catch (const std::exception& error) {
    // Adding a field to a body that is no JSON object would throw that body away.
    showEditorNotice(view, QString::fromUtf8(kCannotAddBodyField) + QString::fromStdString(errorText(error)));
    co_return true;
  }
  const Json pending = store->readPluginDataMap("pendingKeyValue");
  const std::string key = trimmed(pendingText(pending, "key"));
  const std::string value = pendingText(pending, "value");
  logDebug(QStringLiteral("CORE BODY ADD pendingKey=%1 pendingValue=%2")
               .arg(QString::fromStdString(key), QString::fromStdString(value)));
  if (!key.empty()) {
    // The value goes in as text: a pending 5 becomes "5" in the body, not a number.
    fields[key] = value;
    store->setPluginDataEntry("pendingKeyValue", nullptr, false);
  } else {
    fields[firstFreeFieldName(fields)] = "";
  }
  request.body = dumpIndented(fields);
  logDebug(QStringLiteral("CORE BODY UPDATED: %1").arg(QString::fromStdString(request.body)));
  startSaveNow(*store);
  notifyAfterFrame(view);
  co_return true;
}

QCoro::Task<> showAddHeaderDialog(QPointer<StudioViewState> view) {
  if (!view || !view->store() || !view->store()->activeRequest) co_return;
  // The user may switch requests while the dialog is open. The header goes to the request that was
  // active when it opened, and the weak pointer lets the answer be dropped if that request is
  // gone.
  std::weak_ptr<RequestRecord> request = view->store()->activeRequest;
  std::optional<std::pair<QString, QString>> answer =
      co_await askKeyValue(dialogParentOf(view), QString::fromUtf8(kAddHeaderTitle), QString::fromUtf8(kHeaderNameLabel),
                           QString::fromUtf8(kHeaderValueLabel), QStringLiteral("Add"));
  // The view may have been destroyed during the wait, so it is tested again before use.
  if (!answer || !view || !view->store()) co_return;
  const std::string key = answer->first.trimmed().toStdString();
  std::shared_ptr<RequestRecord> target = request.lock();
  if (key.empty() || !target) co_return;
  Json headers = target->headers.is_object() ? target->headers : Json::object();
  headers[key] = answer->second.trimmed().toStdString();
  target->headers = std::move(headers);
  // The header is saved with the workspace at once, like every other header edit.
  startSaveNow(*view->store());
  view->store()->notify();
}

BuiltInTargets::BuiltInTargets(StudioViewState& view, std::shared_ptr<StudioRequests> requests,
                               std::shared_ptr<StudioTargets> trigger, std::shared_ptr<StudioTargets> recorder)
    : view_(&view), requests_(std::move(requests)), trigger_(std::move(trigger)), recorder_(std::move(recorder)) {}

QCoro::Task<> BuiltInTargets::triggerTargetById(std::string targetId) {
  return trigger_->triggerTargetById(std::move(targetId));
}

// False tells the caller that nothing was done here: the id is unknown, no tab was opened, or an
// add found no active request. True does not promise a change, as the header dialog may have been
// cancelled, and for a send it means only that the press was taken.
QCoro::Task<bool> BuiltInTargets::triggerBuiltInTarget(std::string targetId) {
  for (std::string_view id : kNewTabIds)
    if (targetId == id) return answered(view_ && openNewRequestTab(*view_));
  if (targetId == kSendTargetId) {
    if (requests_) requests_->scheduleSend();
    return answered(true);
  }
  if (targetId == kAddHeaderTargetId) return addPendingHeader(view_);
  if (targetId == kAddBodyTargetId) return addPendingBodyField(view_);
  return answered(false);
}

void BuiltInTargets::recordInteraction(std::string kind, Json values) {
  recorder_->recordInteraction(std::move(kind), std::move(values));
}
void BuiltInTargets::startRecording() { recorder_->startRecording(); }
QCoro::Task<> BuiltInTargets::stopRecordingWithPrompt() { return recorder_->stopRecordingWithPrompt(); }

}  // namespace korvane
