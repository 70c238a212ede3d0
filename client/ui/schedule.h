// CSchedule: one volume's schedule armed as a one-shot thread timer. When
// it fires, the schedule is disarmed, told (OnFire), and its message is
// posted to the main dialog, which starts the creation and re-arms the
// schedule when the creation has finished. The armed schedules are kept in
// one process-wide list, because a timer's procedure learns only its id.
//
// Threading: the dialog thread only (the timers fire there), so neither a
// schedule nor the list needs a lock.
#pragma once

#include <cstdint>
#include <functional>

#include "client/schedule/schedule_clock.h"
#include "client/schedule/schedule_settings.h"
#include "ui/dialog_thread.h"

namespace vosk::client {

class CSchedule {
 public:
  // Due schedules post their message through `dialog`; the due time is
  // reckoned on `clock`.
  explicit CSchedule(ui::DialogThread& dialog, const ScheduleClock& clock = SystemScheduleClock());
  // Disarms.
  virtual ~CSchedule();
  CSchedule(const CSchedule&) = delete;
  CSchedule& operator=(const CSchedule&) = delete;

  // Arms a timer for the next due time, disarming first when armed. False
  // when no timer could be made, or when the schedule is never due (a
  // weekly one without days, or of an unknown kind), which a debugger line
  // says.
  [[nodiscard]] bool Start();

  // Disarms the armed schedule that holds `timerId`; false when none does
  // (0 never matches) or the timer cannot be removed.
  static bool Stop(UINT_PTR timerId);

  // The procedure of every schedule's timer.
  static void TimerProc(UINT_PTR timerId);

  // Called when the schedule fires, before its message is posted: calls
  // the callback, when one is set, with the schedule.
  virtual void OnFire();

  UINT_PTR m_timerId = 0;
  std::int32_t m_kind = kScheduleDaily;
  std::uint32_t m_days = 0;
  std::int64_t m_start = 0;
  UINT m_message = 0;
  WPARAM m_wParam = 0;
  LPARAM m_lParam = 0;
  std::function<void(CSchedule&)> m_callback;

 private:
  ui::DialogThread& m_dialog;
  const ScheduleClock& m_clock;
};

}  // namespace vosk::client
