#pragma once
// Before a command runs, the text of every live bound input is written into its bind path, so the
// command sees what is on the screen; commands also receive `uiState`, the values the inputs and
// bound targets show. Secret inputs (API key fields, obscured inputs) never enter it.

#include "core/json.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace korvane {

class StudioViewState;

// Writes one bind path; the bound-value writer of the renderer replaces the default, which writes
// the active request's fields (only when the text differs).
using BoundValueWriter = std::function<void(StudioViewState& view, const std::string& bind, const std::string& text)>;
void setBoundValueWriter(BoundValueWriter writer);

void flushBoundInputs(StudioViewState& view);

// {urlInput, methodDropdown, requestNameInput, bodyEditor} plus live inputs, bound targets and the
// variable importer's paste draft; with `onlyIds`, inputs and targets outside the set are left out.
Json buildUiStateSnapshot(StudioViewState& view, const std::optional<std::set<std::string>>& onlyIds = std::nullopt);

// Input ids whose text is secret, and the test the snapshot and the payload resolution use.
void markSecretInput(const std::string& inputId);
bool isSecretInput(const std::string& inputId, const std::string& bind = {});
// A target registry without what secret targets show: their records keep no `value` or `text`.
Json withoutSecretValues(Json registry);

}  // namespace korvane
