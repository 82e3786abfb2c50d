/*
 * Passes each save request to the scheduler functions, for the one store given.
 */
#include "workspace/workspace_saving.h"

#include "workspace/save_scheduler.h"

namespace korvane {

void StoreSaving::scheduleSave() { korvane::scheduleSave(store_); }

QCoro::Task<> StoreSaving::saveNow() { return korvane::saveNow(store_); }

}  // namespace korvane
