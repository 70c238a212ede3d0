// The list rules beyond what the contract's operator and program steps
// reach: every row at once in a single-selection list, and the order of
// notices when rows lose one state and gain another.
#include "ui/list_states.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vosk::ui {

bool operator==(const ItemChange& a, const ItemChange& b) {
  return a.item == b.item && a.oldState == b.oldState && a.newState == b.newState;
}

void PrintTo(const ItemChange& change, std::ostream* out) {
  *out << "{row " << change.item << ": " << change.oldState << " -> " << change.newState << "}";
}

namespace {

constexpr UINT kBoth = LVIS_SELECTED | LVIS_FOCUSED;

TEST(ListStatesTest, EveryRowAtOnceLeavesTheExclusiveStatesWithTheLastRow) {
  EXPECT_EQ(StatesAfterSet({LVIS_SELECTED, 0, 0}, -1, kBoth, kBoth, true),
            (RowStates{0, 0, kBoth}));
  EXPECT_EQ(StatesAfterSet({LVIS_SELECTED, 0, 0}, -1, kBoth, kBoth, false),
            (RowStates{LVIS_SELECTED, LVIS_SELECTED, kBoth}));
  EXPECT_EQ(StatesAfterSet({kBoth, 0}, 5, 0, kBoth, false), (RowStates{kBoth, 0}));
  EXPECT_EQ(StatesAfterSet({0, 0}, 1, LVIS_SELECTED | 0x0100u, ~0u, false),
            (RowStates{0, LVIS_SELECTED}))
      << "only the selected and focused states are the rules'";
}

TEST(ListStatesTest, RowsThatLoseAStateAreNoticedBeforeRowsThatOnlyGain) {
  // Row 0 gains the focus and loses the selection; row 1 only gains; row 3
  // is new.
  EXPECT_EQ(StateChanges({LVIS_SELECTED, 0, kBoth}, {LVIS_FOCUSED, LVIS_SELECTED, kBoth, kBoth}),
            (std::vector<ItemChange>{
                {0, LVIS_SELECTED, LVIS_FOCUSED}, {1, 0, LVIS_SELECTED}, {3, 0, kBoth}}));
  EXPECT_TRUE(StateChanges({kBoth, 0}, {kBoth}).empty()) << "a row gone sends nothing";
}

}  // namespace
}  // namespace vosk::ui
