// CSchedDlg: the schedule dialog (template 131). The caller fills the four
// fields before running it and reads them back after OK; the dialog keeps
// its controls enabled as the choices allow and refuses a weekly schedule
// without a day.
//
// Threading: the dialog thread.
#pragma once

#include <cstdint>

#include "client/schedule/schedule_clock.h"
#include "ui/application.h"

namespace vosk::client {

class CSchedDlg final : public ui::DialogHandler {
 public:
  explicit CSchedDlg(ui::Application& application,
                     const ScheduleClock& clock = SystemScheduleClock())
      : m_application(application), m_clock(clock) {}

  bool OnInitDialog(ui::Dialog& dialog) override;
  void OnCommand(int id, int notifyCode) override;

  std::int32_t m_enabled = 0;
  std::uint32_t m_days = 0;
  std::int64_t m_start = 0;  // seconds since 1970-01-01 UTC; 0 none
  std::int32_t m_kind = 0;

 private:
  void OnOK();
  // The check box's state decides the rest; the day boxes follow Weekly.
  void EnableControls(bool enabled);

  ui::Application& m_application;
  const ScheduleClock& m_clock;
};

}  // namespace vosk::client
