// The dialog thread's timers and message queue, as the client's schedules
// use them: thread timers that call back on the dialog thread, with ids,
// repeating until killed; and messages posted to the main dialog, handled
// later on its thread. Each backend of the dialog layer serves it (the
// Win32 one with SetTimer and KillTimer without a window and PostMessageW).
//
// Threading: timers are made, killed and fired on the dialog thread;
// PostMessageToDialog may be called from any thread.
#pragma once

#include "vosk_platform.h"

namespace vosk::ui {

// Called on the dialog thread with the id of the timer that fired.
using TimerProc = void (*)(UINT_PTR timerId);

class DialogThread {
 public:
  virtual ~DialogThread() = default;

  // A new timer calling `proc` every `elapseMs` milliseconds until it is
  // killed; its id, never 0, or 0 when no timer can be made.
  virtual UINT_PTR SetThreadTimer(UINT elapseMs, TimerProc proc) = 0;
  // False when no timer has that id.
  virtual bool KillThreadTimer(UINT_PTR timerId) = 0;
  // Queues the message for the main dialog; false when it cannot be queued.
  virtual bool PostMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

}  // namespace vosk::ui
