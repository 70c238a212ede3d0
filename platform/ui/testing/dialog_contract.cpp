// The dialog layer's contract, run on each backend that instantiates it:
// controls by id, list states and the notices they send, thread timers,
// messages from other threads, and message boxes from the dialog thread
// and from a worker, on the tests' template of one control of each kind.
#include "ui/testing/dialog_contract.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ui/testing/kinds_template.h"
#include "ui/list_states.h"
#include "ui/testing/recording_handler.h"

namespace vosk::ui {

// Found by argument-dependent lookup, so beside ItemChange.
bool operator==(const ItemChange& a, const ItemChange& b) {
  // Two changes are equal only when row, old state and new state all match, so a notice with the
  // right row but other states fails EXPECT_EQ.
  return a.item == b.item && a.oldState == b.oldState && a.newState == b.newState;
}

// A notice of row 2 going from nothing to both states prints as {row 2: 0 -> 3}, since
// LVIS_FOCUSED is 1 and LVIS_SELECTED is 2.
void PrintTo(const ItemChange& change, std::ostream* out) {
  *out << "{row " << change.item << ": " << change.oldState << " -> " << change.newState << "}";
}

namespace {

constexpr UINT kBoth = LVIS_SELECTED | LVIS_FOCUSED;
// How long the dialog thread waits for what other threads and timers do.
constexpr std::chrono::seconds kPatience(20);
// RecordingHandler answers kAsk with twice its wParam, and kEnd ends the dialog with its wParam.
constexpr UINT kAsk = RecordingHandler::kAsk;
constexpr UINT kEnd = RecordingHandler::kEnd;
// kMenuCommand is used only as a menu command id, and kNoSuchId names no control of the kinds
// template.
constexpr int kMenuCommand = 40, kNoSuchId = 999;

using namespace kinds;

TEST_P(DialogContractTest, ControlsHoldTheirTemplateStateAndWhatTheProgramSets) {
  RecordingHandler handler;
  backend->Run(kTemplate, handler, [&](Dialog& dialog) {
    // The dialog refers back to the very template it was run with, not to a copy.
    EXPECT_EQ(&dialog.Template(), &kTemplate);
    EXPECT_EQ(dialog.ControlText(kButton), L"&Create");
    // ControlText answers the template text unchanged, doubled ampersand included.
    EXPECT_EQ(dialog.ControlText(kStatic), L"&Volume && path:");
    EXPECT_EQ(dialog.ControlText(kEdit), L"");
    EXPECT_TRUE(dialog.IsControlEnabled(kButton));
    EXPECT_FALSE(dialog.IsControlEnabled(kDisabled));
    EXPECT_FALSE(dialog.IsChecked(kCheck));
    // A combo box with entries but no selection answers CB_ERR.
    EXPECT_EQ(dialog.ComboSelection(kCombo), CB_ERR);

    for (int id : {kButton, kCheck, kGroup, kStatic, kEdit}) {
      SCOPED_TRACE(id);
      const std::wstring text = L"T&ext " + std::to_wstring(id);
      dialog.SetControlText(id, text);
      EXPECT_EQ(dialog.ControlText(id), text);
    }
    dialog.EnableControl(kDisabled, true);
    dialog.EnableControl(kButton, false);
    EXPECT_TRUE(dialog.IsControlEnabled(kDisabled));
    EXPECT_FALSE(dialog.IsControlEnabled(kButton));
    dialog.SetChecked(kCheck, true);
    EXPECT_TRUE(dialog.IsChecked(kCheck));

    // The entries are sorted regardless of case.
    const std::array<std::wstring, 3> sorted = {L"daily", L"Monthly", L"Weekly"};
    for (int index = 0; index < 3; ++index) {
      SCOPED_TRACE(index);
      // With CBS_SORT an index counts in sorted order: the template lists Weekly, daily, Monthly,
      // so index 0 is daily and index 2 is Weekly.
      dialog.SetComboSelection(kCombo, index);
      EXPECT_EQ(dialog.ComboSelection(kCombo), index);
      EXPECT_EQ(dialog.ControlText(kCombo), sorted[static_cast<size_t>(index)]);
    }
    // Index 3 is past the three entries, and it leaves the combo with no selection at all rather
    // than keeping the last one.
    dialog.SetComboSelection(kCombo, 3);
    EXPECT_EQ(dialog.ComboSelection(kCombo), CB_ERR);

    dialog.SetTimePickerFormat(kPicker, L" hh : mm  tt");
    // The initializer follows SYSTEMTIME's field order, so the tie compares year, month, day of
    // week, day, hour and minute; seconds and milliseconds go unchecked.
    dialog.SetTimePickerTime(kPicker, {2024, 3, 2, 5, 13, 45, 0, 0});
    const SYSTEMTIME shown = dialog.TimePickerTime(kPicker);
    EXPECT_EQ(std::tie(shown.wYear, shown.wMonth, shown.wDayOfWeek, shown.wDay, shown.wHour,
                       shown.wMinute),
              std::make_tuple(2024, 3, 2, 5, 13, 45));

    EXPECT_TRUE(handler.commands.empty()) << "the program's changes are no commands";
    dialog.EndDialog(IDOK);
  });
}

TEST_P(DialogContractTest, AnIdOfNoSuchControlOrKindDoesNothingAndAnswersTheEmptyValue) {
  RecordingHandler handler;
  backend->Run(kTemplate, handler, [&](Dialog& dialog) {
    dialog.EnableControl(kNoSuchId, true);
    EXPECT_FALSE(dialog.IsControlEnabled(kNoSuchId));
    dialog.SetControlText(kNoSuchId, L"text");
    EXPECT_EQ(dialog.ControlText(kNoSuchId), L"");
    // A check state set on a push button is neither stored nor reported.
    dialog.SetChecked(kButton, true);
    EXPECT_FALSE(dialog.IsChecked(kButton));
    EXPECT_FALSE(dialog.IsChecked(kNoSuchId));
    dialog.SetControlText(kEdit, L"C:\\");
    // A combo call on an edit control leaves the edit's text as it was and reports no selection.
    dialog.SetComboSelection(kEdit, 0);
    EXPECT_EQ(dialog.ComboSelection(kEdit), CB_ERR);
    EXPECT_EQ(dialog.ControlText(kEdit), L"C:\\");
    dialog.SetTimePickerTime(kCombo, {2024, 3, 2, 5, 13, 45, 0, 0});
    EXPECT_EQ(dialog.TimePickerTime(kNoSuchId).wYear, 0);
    // Adding a menu item for an absent control must not make its command id look like a control.
    dialog.AppendContextMenuItem(kNoSuchId, kMenuCommand, L"&Properties");
    EXPECT_FALSE(dialog.IsControlEnabled(kMenuCommand));

    for (int id : {kButton, kNoSuchId}) {
      SCOPED_TRACE(id);
      // List on a button or on an absent id still gives a ListView to call. Every call on it does
      // nothing and answers -1 or 0.
      ListView& absent = dialog.List(id);
      EXPECT_EQ(absent.InsertItem(0, L"x", 0, 7), -1);
      absent.InsertColumn(0, {L"Heading", LVCFMT_LEFT, 50});
      EXPECT_EQ(absent.ItemCount(), 0);
      EXPECT_EQ(absent.ColumnCount(), 0);
      EXPECT_EQ(absent.NextItem(-1, LVNI_ALL), -1);
    }
    // The real list, by contrast, takes the row at index 0 and keeps its item data.
    EXPECT_EQ(dialog.List(kList).InsertItem(0, L"x", 0, 7), 0);
    EXPECT_EQ(dialog.List(kList).ItemData(0), 7);
    EXPECT_TRUE(handler.commands.empty());
    dialog.EndDialog(IDOK);
  });
}

TEST_P(DialogContractTest, OperatorClicksAreCommandsAndADisabledControlTakesNone) {
  RecordingHandler handler;
  backend->Run(kTemplate, handler, [&](Dialog& dialog) {
    // The clicks go in as check box, push button, then the disabled button, so only the last one
    // must be missing from the two commands.
    backend->Click(dialog, kCheck);
    backend->Click(dialog, kButton);
    backend->Click(dialog, kDisabled);
    dialog.EndDialog(IDOK);
  });
  ASSERT_EQ(handler.commands.size(), 2u);
  EXPECT_EQ(handler.commands[0].id, kCheck);
  EXPECT_EQ(handler.commands[0].notifyCode, BN_CLICKED);
  EXPECT_TRUE(handler.commands[0].checkedThen) << "the box toggles before the command";
  EXPECT_EQ(handler.commands[1].id, kButton);
  EXPECT_EQ(handler.commands[1].notifyCode, BN_CLICKED);
}

// A step on a list: the program's SetItemState, or the operator's click.
struct ListStep {
  // state and mask are read only for kSet; the click steps leave them at 0.
  enum Act { kSet, kClick, kCtrlClick } act;
  int item;
  UINT state = 0;
  UINT mask = 0;
};

ListStep Set(int item, UINT state, UINT mask) { return {ListStep::kSet, item, state, mask}; }
ListStep Click(int item) { return {ListStep::kClick, item}; }
ListStep CtrlClick(int item) { return {ListStep::kCtrlClick, item}; }

// Each case runs its own dialog with a fresh handler and inserts four rows into the chosen list.
// It replays the before steps, then checks the notices of the steps alone. It also checks the
// final row states, read back in several ways.
TEST_P(DialogContractTest, ListStatesChangeAndAreNoticedInThePlatformsOrder) {
  struct ListCase {
    const char* name;
    int listId;
    std::vector<ListStep> before;  // their notices are not checked
    std::vector<ListStep> steps;
    std::vector<ItemChange> notices;
    RowStates after;  // of four rows
  };
  // A trace of the second case: row 2 holds both states. Selecting row 0 first notices row 2
  // losing its selection, {2, kBoth, LVIS_FOCUSED}, then row 0 gaining it, {0, 0, LVIS_SELECTED},
  // while the focus stays on row 2.
  const ListCase cases[] = {
      {"single: a row takes both states",
       kSingle,
       {},
       {Set(2, kBoth, kBoth)},
       {{2, 0, kBoth}},
       {0, 0, kBoth, 0}},
      {"single: selecting another row takes the selection, not the focus",
       kSingle,
       {Set(2, kBoth, kBoth)},
       {Set(0, LVIS_SELECTED, LVIS_SELECTED)},
       {{2, kBoth, LVIS_FOCUSED}, {0, 0, LVIS_SELECTED}},
       {LVIS_SELECTED, 0, LVIS_FOCUSED, 0}},
      {"single: a click takes both from the rows that had them, losers first",
       kSingle,
       {Set(2, kBoth, kBoth), Set(0, LVIS_SELECTED, LVIS_SELECTED)},
       {Click(1)},
       {{0, LVIS_SELECTED, 0}, {2, LVIS_FOCUSED, 0}, {1, 0, kBoth}},
       {0, kBoth, 0, 0}},
      {"single: a state the row has already is no change",
       kSingle,
       {Click(1)},
       {Set(1, kBoth, kBoth)},
       {},
       {0, kBoth, 0, 0}},
      {"single: focusing a row leaves the selection where it is",
       kSingle,
       {Click(0)},
       {Set(2, LVIS_FOCUSED, LVIS_FOCUSED)},
       {{0, kBoth, LVIS_SELECTED}, {2, 0, LVIS_FOCUSED}},
       {LVIS_SELECTED, 0, LVIS_FOCUSED, 0}},
      {"single: a ctrl-click is a click",
       kSingle,
       {Click(0)},
       {CtrlClick(2)},
       {{0, kBoth, 0}, {2, 0, kBoth}},
       {0, 0, kBoth, 0}},
      {"single: the row losing a state is noticed first, whatever its place",
       kSingle,
       {Set(1, LVIS_SELECTED, LVIS_SELECTED), Set(0, LVIS_FOCUSED, LVIS_FOCUSED)},
       {Set(0, LVIS_SELECTED, LVIS_SELECTED)},
       {{1, LVIS_SELECTED, 0}, {0, LVIS_FOCUSED, kBoth}},
       {kBoth, 0, 0, 0}},
      {"single: a row past the end changes nothing",
       kSingle,
       {Click(1)},
       {Set(5, 0, kBoth)},
       {},
       {0, kBoth, 0, 0}},
      {"multiple: only the selected and focused states are the list's",
       kList,
       {},
       {Set(1, LVIS_SELECTED | 0x0100u, ~0u)},
       {{1, 0, LVIS_SELECTED}},
       {0, LVIS_SELECTED, 0, 0}},
      {"multiple: each row keeps its own selection",
       kList,
       {},
       {Set(0, LVIS_SELECTED, LVIS_SELECTED), Set(2, LVIS_SELECTED, LVIS_SELECTED)},
       {{0, 0, LVIS_SELECTED}, {2, 0, LVIS_SELECTED}},
       {LVIS_SELECTED, 0, LVIS_SELECTED, 0}},
      {"multiple: row -1 is every row",
       kList,
       {Set(0, LVIS_SELECTED, LVIS_SELECTED), Set(2, LVIS_SELECTED, LVIS_SELECTED)},
       {Set(-1, 0, LVIS_SELECTED)},
       {{0, LVIS_SELECTED, 0}, {2, LVIS_SELECTED, 0}},
       {0, 0, 0, 0}},
      {"multiple: a ctrl-click adds a row and takes the focus",
       kList,
       {},
       {Click(1), CtrlClick(3)},
       {{1, 0, kBoth}, {1, kBoth, LVIS_SELECTED}, {3, 0, kBoth}},
       {0, LVIS_SELECTED, 0, kBoth}},
      {"multiple: a ctrl-click on a selected row deselects it",
       kList,
       {Click(0), CtrlClick(2)},
       {CtrlClick(0)},
       {{0, LVIS_SELECTED, LVIS_FOCUSED}, {2, kBoth, LVIS_SELECTED}},
       {LVIS_FOCUSED, 0, LVIS_SELECTED, 0}},
  };
  for (const ListCase& row : cases) {
    SCOPED_TRACE(row.name);
    RecordingHandler handler;
    backend->Run(kTemplate, handler, [&](Dialog& dialog) {
      ListView& list = dialog.List(row.listId);
      // Each row's item data is its own index.
      for (int item = 0; item < 4; ++item) list.InsertItem(item, L"row", 0, item);
      const auto act = [&](const ListStep& step) {
        switch (step.act) {
          case ListStep::kSet:
            return list.SetItemState(step.item, step.state, step.mask);
          case ListStep::kClick:
            return backend->ClickRow(dialog, row.listId, step.item);
          case ListStep::kCtrlClick:
            return backend->CtrlClickRow(dialog, row.listId, step.item);
        }
      };
      for (const ListStep& step : row.before) act(step);
      // The notices of the setup steps are dropped here, so only those of the steps are compared.
      handler.notices.clear();
      for (const ListStep& step : row.steps) act(step);

      EXPECT_EQ(handler.NoticesOf(row.listId), row.notices);
      // Matching the count of all notices against this list's notices shows that the other list
      // sent none.
      EXPECT_EQ(handler.notices.size(), row.notices.size()) << "the other list sent none";
      RowStates states;
      // ItemState with mask kBoth reads only the two states the list owns, which is how after is
      // written.
      for (int item = 0; item < 4; ++item) states.push_back(list.ItemState(item, kBoth));
      EXPECT_EQ(states, row.after);
      // The count, the walk over the selected rows and the focused row must all agree with after,
      // not only ItemState.
      EXPECT_EQ(list.SelectedCount(), std::ranges::count_if(row.after, [](UINT state) {
                  return (state & LVIS_SELECTED) != 0;
                }));
      std::vector<int> selected;
      // A walk from -1 starts at row 0 and stops at the first -1.
      for (int item = list.NextItem(-1, LVNI_SELECTED); item != -1;
           item = list.NextItem(item, LVNI_SELECTED)) {
        selected.push_back(item);
      }
      std::vector<int> expectedSelected;
      for (int item = 0; item < 4; ++item) {
        if (row.after[static_cast<size_t>(item)] & LVIS_SELECTED) expectedSelected.push_back(item);
      }
      EXPECT_EQ(selected, expectedSelected);
      const auto focused =
          std::ranges::find_if(row.after, [](UINT state) { return (state & LVIS_FOCUSED) != 0; });
      // This is the index of the first focused row in after, or -1 when no row has the focus.
      EXPECT_EQ(list.NextItem(-1, LVNI_FOCUSED),
                focused != row.after.end() ? static_cast<int>(focused - row.after.begin()) : -1);
      dialog.EndDialog(IDOK);
    });
  }
}

// Rows carry their states with them through inserts and deletes, and neither operation sends
// notices.
TEST_P(DialogContractTest, InsertingAndDeletingRowsSendNoNotices) {
  RecordingHandler handler;
  backend->Run(kTemplate, handler, [&](Dialog& dialog) {
    ListView& list = dialog.List(kList);
    for (int item = 0; item < 4; ++item) list.InsertItem(item, L"row", 0, item);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(3, kBoth, kBoth);
    handler.notices.clear();

    // Inserting at 0 shifts every row down by one: the selected row 1 moves to 2, and row 3,
    // holding both states, moves to 4. Deleting index 2 then brings that row back to 3, leaving
    // four rows with one selected.
    list.InsertItem(0, L"first", 0, 100);
    EXPECT_TRUE(list.DeleteItem(2));  // the selected row 1, now at 2
    // Index 9 is past the end, so this delete fails.
    EXPECT_FALSE(list.DeleteItem(9));
    EXPECT_TRUE(handler.notices.empty());
    EXPECT_EQ(list.ItemCount(), 4);
    EXPECT_EQ(list.SelectedCount(), 1);
    EXPECT_EQ(list.NextItem(-1, LVNI_SELECTED | LVNI_FOCUSED), 3);
    EXPECT_EQ(list.ItemData(3), 3);
    EXPECT_EQ(list.ItemData(0), 100);

    // Later changes are reported against the states as they are now.
    list.SetItemState(3, 0, LVIS_SELECTED);
    // The notice starts from kBoth, which shows that row 3 carried its states through the shifts.
    EXPECT_EQ(handler.NoticesOf(kList), (std::vector<ItemChange>{{3, kBoth, LVIS_FOCUSED}}));
    handler.notices.clear();

    // Clearing the list empties it without notices, even though row 3 still held the focus.
    list.DeleteAllItems();
    EXPECT_TRUE(handler.notices.empty());
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(list.NextItem(-1, LVNI_ALL), -1);
    dialog.EndDialog(IDOK);
  });
}

// Timer procs are plain functions, so what they see is kept here.
struct TimerLog {
  // Statics outlive each test, so the timer test resets them first. application is what the
  // self-killing proc kills its timer through.
  static inline Application* application = nullptr;
  static inline std::vector<UINT_PTR> ticks;
  static inline bool killedItself = false;

  static long Count(UINT_PTR timerId) { return std::ranges::count(ticks, timerId); }
};

void CountTick(UINT_PTR timerId) { TimerLog::ticks.push_back(timerId); }

// Kills its own timer from inside its third tick and keeps whether that kill succeeded.
void TickThenKillOnThird(UINT_PTR timerId) {
  CountTick(timerId);
  if (TimerLog::Count(timerId) == 3) {
    TimerLog::killedItself = TimerLog::application->KillThreadTimer(timerId);
  }
}

TEST_P(DialogContractTest, ThreadTimersRepeatUntilKilledEvenFromTheirOwnTick) {
  Application& application = backend->application();
  TimerLog::application = &application;
  TimerLog::ticks.clear();
  TimerLog::killedItself = false;
  RecordingHandler handler;
  UINT_PTR selfKilling = 0;
  UINT_PTR counting = 0;
  backend->Run(kTemplate, handler, [&](Dialog& dialog) {
    selfKilling = application.SetThreadTimer(0, TickThenKillOnThird);
    counting = application.SetThreadTimer(0, CountTick);
    // Until the counting timer has ticked well past the other's end.
    EXPECT_TRUE(
        backend->HandleEventsUntil([&] { return TimerLog::Count(counting) >= 10; }, kPatience));
    // The counting timer is killed inside the dialog, before EndDialog.
    EXPECT_TRUE(application.KillThreadTimer(counting));
    dialog.EndDialog(IDOK);
  });
  // Zero means no timer, and the two timers must have different ids.
  EXPECT_NE(selfKilling, 0u);
  EXPECT_NE(counting, 0u);
  EXPECT_NE(counting, selfKilling);
  EXPECT_TRUE(TimerLog::killedItself);
  // Exactly three ticks: no tick came after the kill made from within the tick.
  EXPECT_EQ(TimerLog::Count(selfKilling), 3);
  // A second kill of an id already killed fails.
  EXPECT_FALSE(application.KillThreadTimer(selfKilling));
  EXPECT_FALSE(application.KillThreadTimer(counting));
  // A killed timer stays silent however long the loop runs on.
  const size_t ticksAfterKill = TimerLog::ticks.size();
  EXPECT_FALSE(backend->HandleEventsUntil([] { return false; }, std::chrono::milliseconds(50)));
  EXPECT_EQ(TimerLog::ticks.size(), ticksAfterKill);
}

TEST_P(DialogContractTest, ASendFromAWorkerWaitsForTheHandlersAnswerOnTheDialogThread) {
  RecordingHandler handler;
  std::thread worker;
  LRESULT answer = 0;
  size_t handledWhenAnswered = 0;
  const int result = backend->Run(kTemplate, handler, [&](Dialog&) {
    worker = std::thread([&] {
      // The send blocks the worker until the handler answers 21 * 2 = 42 on the dialog thread. At
      // that moment only kAsk has been handled, which handledWhenAnswered records.
      answer = backend->application().SendMessageToDialog(kAsk, 21, 0);
      handledWhenAnswered = handler.messages.size();
      // The handler ends the dialog on this kEnd with IDOK, the result Run then returns.
      backend->application().PostMessageToDialog(kEnd, IDOK, 0);
    });
    // Drive does not call EndDialog itself: it waits until both messages are handled, and the
    // second one has ended the dialog.
    EXPECT_TRUE(
        backend->HandleEventsUntil([&] { return handler.messages.size() == 2; }, kPatience));
  });
  // The worker is joined after Run returns; its last act was the post, which has already been
  // handled.
  worker.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(handledWhenAnswered, 1u);
  EXPECT_EQ(handler.messages, (std::vector<UINT>{kAsk, kEnd}));
  // Both messages ran on the thread that built the handler, the suite's dialog thread, even though
  // the worker sent and posted them.
  EXPECT_EQ(handler.onDialogThread, (std::vector<bool>{true, true}));
}

TEST_P(DialogContractTest, WithoutAMainDialogASendAnswersZero) {
  // With no dialog running, a send answers 0 both from this thread and from a worker, and the
  // worker's send returns so the join completes.
  EXPECT_EQ(backend->application().SendMessageToDialog(kAsk, 21, 0), 0);
  LRESULT fromWorker = -1;
  std::thread([&] { fromWorker = backend->application().SendMessageToDialog(kAsk, 21, 0); }).join();
  EXPECT_EQ(fromWorker, 0);
}

TEST_P(DialogContractTest, ABoxAnswersItsButtonAndAClosedOneItsEscapeButton) {
  struct BoxCase {
    const char* name;
    bool fromWorker;
    UINT type;
    int operatorAnswer;  // 0: closes the box
    int answer;
  };
  // A closed box answers its escape button from either thread: IDOK for an OK box, IDNO for yes/no
  // and IDCANCEL for OK/Cancel.
  const BoxCase cases[] = {
      {"dialog thread: yes", false, MB_YESNO | MB_ICONQUESTION, IDYES, IDYES},
      {"dialog thread: closed OK box", false, MB_OK | MB_ICONERROR, 0, IDOK},
      {"dialog thread: closed yes/no box", false, MB_YESNO | MB_ICONQUESTION, 0, IDNO},
      {"dialog thread: closed OK/cancel box", false, MB_OKCANCEL, 0, IDCANCEL},
      {"worker: no", true, MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
      {"worker: closed OK box", true, MB_OK, 0, IDOK},
      {"worker: closed yes/no box", true, MB_YESNO | MB_ICONQUESTION, 0, IDNO},
  };
  for (const BoxCase& row : cases) {
    SCOPED_TRACE(row.name);
    RecordingHandler handler;
    // The worker writes this value, and the test reads it here after the join.
    std::atomic<int> answer = 0;
    std::thread worker;
    backend->Run(kTemplate, handler, [&](Dialog& dialog) {
      // The answer is queued before the box can open, whichever thread opens it.
      backend->AnswerNextBox(row.operatorAnswer);
      if (!row.fromWorker) {
        answer = backend->application().ShowMessageBox(L"Closed or answered", row.type);
        // On the dialog thread the box has already returned by this line, so drive ends the dialog
        // itself.
        dialog.EndDialog(IDOK);
        return;
      }
      // The worker alone waits for the box; the dialog thread goes on with
      // its events meanwhile, the worker's message after the box included.
      worker = std::thread([&] {
        answer = backend->application().ShowMessageBox(L"Closed or answered", row.type);
        backend->application().PostMessageToDialog(kEnd, IDOK, 0);
      });
      // Only the worker's kEnd, posted after its box returns, reaches the handler, and it ends the
      // dialog with IDOK.
      EXPECT_TRUE(backend->HandleEventsUntil([&] { return !handler.messages.empty(); }, kPatience));
    });
    // Only the worker cases started a thread that needs joining.
    if (worker.joinable()) worker.join();
    EXPECT_EQ(answer, row.answer);
  }
}

}  // namespace
}  // namespace vosk::ui
