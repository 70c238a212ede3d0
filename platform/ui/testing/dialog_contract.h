// The dialog layer's contract as one suite of tests that every backend
// with a test program runs: what dialog.h and application.h promise the
// handlers (controls by id, list states and their notices, timers, posts
// and sends from other threads, message boxes), checked the same way on
// each. A backend joins by giving a DialogBackend, which runs dialogs and
// acts as the operator on them, and instantiating the suite with it:
//
//   INSTANTIATE_TEST_SUITE_P(Qt, DialogContractTest,
//                            testing::Values(BackendUnderTest{"Qt", &MakeQtBackend}));
//
// Threading: the suite runs on the dialog thread; workers it starts call
// only what application.h allows from any thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

#include "ui/application.h"

namespace vosk::ui {

// A backend under test, and the operator's hands on its dialogs.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;

  virtual Application& application() = 0;
  // Runs `dialogTemplate` modally with `handler` and calls `drive` on the
  // dialog thread once the dialog is up; `drive` ends the dialog. The
  // dialog's result.
  virtual int Run(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                  const std::function<void(Dialog&)>& drive) = 0;

  // The operator clicks control `id`, a row of list `listId`, or, holding
  // Ctrl, a row.
  virtual void Click(Dialog& dialog, int id) = 0;
  virtual void ClickRow(Dialog& dialog, int listId, int row) = 0;
  virtual void CtrlClickRow(Dialog& dialog, int listId, int row) = 0;
  // The operator answers the next message box that opens with `button`
  // (IDOK, IDYES, ...), or 0: closes it without a button.
  virtual void AnswerNextBox(int button) = 0;

  // The dialog thread handles its events (messages, timer ticks, other
  // threads' boxes) until `done` holds; false when it still fails after
  // `timeout`.
  virtual bool HandleEventsUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) = 0;
};

// A backend by its name, which is what the tests' names show of it (a
// function's printed value would be its address, new on every run).
struct BackendUnderTest {
  const char* name;
  std::unique_ptr<DialogBackend> (*make)();
};
inline void PrintTo(const BackendUnderTest& backend, std::ostream* out) { *out << backend.name; }

class DialogContractTest : public testing::TestWithParam<BackendUnderTest> {
 protected:
  std::unique_ptr<DialogBackend> backend = GetParam().make();
};

}  // namespace vosk::ui
