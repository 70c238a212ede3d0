// The scripted backend's dialog thread, for logic tests: it records every
// timer and posted message, fires a timer when the test says so, and can
// be told to refuse new timers or to refuse to remove them. Single-threaded,
// like the dialog thread it stands for.
#pragma once

#include <map>
#include <vector>

#include "ui/dialog_thread.h"

namespace vosk::ui {

struct PostedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class ScriptedDialogThread final : public DialogThread {
 public:
  struct Timer {
    UINT elapseMs;
    TimerProc proc;
  };

  UINT_PTR SetThreadTimer(UINT elapseMs, TimerProc proc) override {
    if (refuseTimers) return 0;
    timers[++lastTimerId] = {elapseMs, proc};
    return lastTimerId;
  }
  bool KillThreadTimer(UINT_PTR timerId) override {
    return !refuseKills && timers.erase(timerId) != 0;
  }
  bool PostMessageToDialog(UINT message, WPARAM wParam, LPARAM lParam) override {
    posted.push_back({message, wParam, lParam});
    return true;
  }

  // A tick of a live timer, as the message loop would deliver it.
  void Fire(UINT_PTR timerId) {
    const auto timer = timers.find(timerId);
    if (timer != timers.end()) timer->second.proc(timerId);
  }

  std::map<UINT_PTR, Timer> timers;
  std::vector<PostedMessage> posted;
  UINT_PTR lastTimerId = 0;
  bool refuseTimers = false;
  bool refuseKills = false;
};

}  // namespace vosk::ui
