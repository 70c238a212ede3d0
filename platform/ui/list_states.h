// The selected and focused states of a list view's rows, and the rules by
// which they change: what a program's SetItemState and an operator's clicks
// leave, and which item-changed notices a change sends, in which order.
// The backends that keep or watch the states themselves (the scripted one
// and the Qt one) decide with these rules, so that the handlers see the
// same states and notices on each; the Win32 backend has the platform's
// control decide.
//
// Threading: pure functions.
#pragma once

#include <vector>

#include "ui/dialog.h"

namespace vosk::ui {

// One entry a row, LVIS_SELECTED and LVIS_FOCUSED bits.
using RowStates = std::vector<UINT>;

// What SetItemState(`item`, `state`, `mask`) leaves; `item` -1 is every row
// in turn, an item past the rows changes nothing. Only one row holds the
// focus, and in a single-selection list only one the selection: a row that
// gains it takes it from the row that had it.
RowStates StatesAfterSet(RowStates states, int item, UINT state, UINT mask, bool singleSelection);

// The operator clicks a row: it alone is selected and focused.
RowStates StatesAfterClick(RowStates states, int item);
// The operator ctrl-clicks a row: in a multiple-selection list its selection
// toggles and it takes the focus; in a single-selection one it is a click.
RowStates StatesAfterCtrlClick(RowStates states, int item, bool singleSelection);
// The operator clicks the list where no row is: every row is deselected,
// the focus stays.
RowStates StatesAfterClickEmpty(RowStates states);

// The notices of a change from `before` to `after` (rows past the end of
// `before` were unset): one per row whose state changed, rows that lose a
// state before rows that only gain one, each group in row order, as the
// platform's control sends them.
std::vector<ItemChange> StateChanges(const RowStates& before, const RowStates& after);

}  // namespace vosk::ui
