/*
 * Resolves a target id to a copy of its record, which stays valid when the registry or plugin data
 * changes; without a store only live records are searched.
 */
#include "renderer/target_lookup.h"

#include "renderer/runtime_ui_registry.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include <QString>

namespace korvane {

std::optional<Json> lookupTargetRecord(StudioViewState& view, std::string_view id) {
  return lookupTargetRecord(view.store(), id);
}

std::optional<Json> lookupTargetRecord(const WorkspaceStore* store, std::string_view id) {
  const std::string trimmed = QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())).trimmed().toStdString();
  if (trimmed.empty()) return std::nullopt;

  // The live records.
  TargetRegistry& live = TargetRegistry::instance();
  // An id reserved while its node is being built has no record yet and also gives null, so the
  // search goes on.
  if (const Json* record = live.record(trimmed)) return *record;
  const std::string canonical = canonicalTargetId(trimmed);
  if (const Json* record = live.record(canonical)) return *record;

  // The stored registry; what it holds becomes live.
  const Json* stored = store ? find(store->pluginData, "uiTargetRegistry") : nullptr;
  if (!stored || !stored->is_object()) return std::nullopt;
  const Json* entry = find(*stored, trimmed);
  if (!entry) entry = find(*stored, canonical);
  if (!entry || !entry->is_object()) return std::nullopt;
  Json copy = *entry;
  const Json* key = find(copy, "targetId");
  // put may add the last known rectangle, but only to the live record: the returned copy can lack
  // `rect`. The next flush writes the live one to the store.
  live.put(key && !key->is_null() ? textForm(*key) : trimmed, copy);
  return copy;
}

}  // namespace korvane
