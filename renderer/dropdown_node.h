#pragma once
// The `dropdown` node: one text picked out of a list. It shows the value at its bind path (else its
// own `value`), and a choice is written back through the bind path and announced to the node's change
// command or `onChange` action map. The same combo box is kept across rebuilds and updated in place;
// only a user's choice reaches the change handler, and a search being typed into the searchable
// variant is left alone until its field loses the focus.

#include "core/json.h"

#include <QString>

namespace korvane {

// The text that takes the place of a dropdown without choices.
QString dropdownNoItemsText(const QString& idOrBind);

// Registers `buildDropdown` (the plain and the searchable picker) with the node dispatch; idempotent.
void registerDropdownNodeBuilder();

}  // namespace korvane
