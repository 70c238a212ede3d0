#include "client/ui/schedule.h"

#include <algorithm>
#include <vector>

#include "client/engine/trace.h"
#include "client/schedule/schedule_delay.h"

namespace vosk::client {
namespace {

// The armed schedules, in the order they were armed. REQUIRES: the dialog
// thread.
std::vector<CSchedule*>& ArmedSchedules() {
  static std::vector<CSchedule*> armed;
  return armed;
}

}  // namespace

CSchedule::CSchedule(ui::DialogThread& dialog, const ScheduleClock& clock)
    : m_dialog(dialog), m_clock(clock) {}

CSchedule::~CSchedule() { Stop(m_timerId); }

bool CSchedule::Start() {
  if (m_timerId != 0) Stop(m_timerId);

  const std::optional<std::uint32_t> delay = NextDueDelay(m_kind, m_days, m_start, m_clock);
  if (!delay) {
    // At a delay of 0 it would fire at once, and again after every creation.
    ScopeTrace::Print(
        L"CSchedule::Start: a weekly schedule without days, or one of kind %d, is never due; "
        L"it is not armed\n",
        static_cast<int>(m_kind));
    return false;
  }
  m_timerId = m_dialog.SetThreadTimer(*delay * 1000u, &CSchedule::TimerProc);
  if (m_timerId == 0) return false;
  ArmedSchedules().push_back(this);
  return true;
}

bool CSchedule::Stop(UINT_PTR timerId) {
  std::vector<CSchedule*>& armed = ArmedSchedules();
  const auto found = std::find_if(armed.begin(), armed.end(), [&](const CSchedule* schedule) {
    return timerId != 0 && schedule->m_timerId == timerId;
  });
  if (found == armed.end()) return false;
  if (!(*found)->m_dialog.KillThreadTimer(timerId)) return false;
  (*found)->m_timerId = 0;
  armed.erase(found);
  return true;
}

void CSchedule::TimerProc(UINT_PTR timerId) {
  // A copy: each firing schedule leaves the list on the way.
  const std::vector<CSchedule*> armed = ArmedSchedules();
  for (CSchedule* schedule : armed) {
    if (schedule->m_timerId != timerId) continue;
    Stop(timerId);
    schedule->OnFire();
    schedule->m_dialog.PostMessageToDialog(schedule->m_message, schedule->m_wParam,
                                           schedule->m_lParam);
  }
}

void CSchedule::OnFire() {
  if (m_callback) m_callback(*this);
}

}  // namespace vosk::client
