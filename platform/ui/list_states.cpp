/*
 * Row states as pure value transforms: each function takes the states by value, applies a program
 * set or an operator click, and returns the new vector. StateChanges then compares a before and an
 * after vector to produce the notices. SetOne keeps focus, and in single-selection lists the
 * selection too, on one row at most.
 */
#include "ui/list_states.h"

#include <utility>

namespace vosk::ui {
namespace {

constexpr UINT kStates = LVIS_SELECTED | LVIS_FOCUSED;

bool IsRow(const RowStates& states, int item) {
  return item >= 0 && static_cast<std::size_t>(item) < states.size();
}

// Strips the exclusive bits being set from every other row before writing the masked bits. For
// example, setting LVIS_FOCUSED on row 2 clears it from row 0.
void SetOne(RowStates& states, std::size_t item, UINT state, UINT mask, bool singleSelection) {
  UINT exclusive = mask & state & LVIS_FOCUSED;
  if (singleSelection) exclusive |= mask & state & LVIS_SELECTED;
  for (std::size_t other = 0; other < states.size(); ++other) {
    if (other != item) states[other] &= ~exclusive;
  }
  states[item] = (states[item] & ~mask) | (state & mask);
}

}  // namespace

RowStates StatesAfterSet(RowStates states, int item, UINT state, UINT mask, bool singleSelection) {
  mask &= kStates;
  // Row -1 runs SetOne row by row, so the exclusive states end on the last row. For example,
  // {SELECTED,0,0} in a single-selection list ends as {0,0,both}.
  if (item == -1) {
    for (std::size_t each = 0; each < states.size(); ++each) {
      SetOne(states, each, state, mask, singleSelection);
    }
  } else if (IsRow(states, item)) {
    SetOne(states, static_cast<std::size_t>(item), state, mask, singleSelection);
  }
  return states;
}

RowStates StatesAfterClick(RowStates states, int item) {
  if (!IsRow(states, item)) return states;
  for (UINT& row : states) row &= ~kStates;
  states[static_cast<std::size_t>(item)] |= kStates;
  return states;
}

RowStates StatesAfterCtrlClick(RowStates states, int item, bool singleSelection) {
  if (singleSelection) return StatesAfterClick(std::move(states), item);
  if (!IsRow(states, item)) return states;
  // Flips only the selected bit. With the full mask, a row toggled off loses its selection while
  // still taking the focus.
  const UINT toggled = (states[static_cast<std::size_t>(item)] ^ LVIS_SELECTED) & LVIS_SELECTED;
  return StatesAfterSet(std::move(states), item, toggled | LVIS_FOCUSED, kStates, false);
}

RowStates StatesAfterClickEmpty(RowStates states) {
  for (UINT& row : states) row &= ~LVIS_SELECTED;
  return states;
}

std::vector<ItemChange> StateChanges(const RowStates& before, const RowStates& after) {
  std::vector<ItemChange> losing;
  std::vector<ItemChange> gaining;
  for (std::size_t row = 0; row < after.size(); ++row) {
    const UINT old = row < before.size() ? before[row] : 0;
    if (old == after[row]) continue;
    const ItemChange change{static_cast<int>(row), old, after[row]};
    ((old & ~after[row]) != 0 ? losing : gaining).push_back(change);
  }
  losing.insert(losing.end(), gaining.begin(), gaining.end());
  return losing;
}

}  // namespace vosk::ui
