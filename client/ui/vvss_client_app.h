// CVVSSClientApp: the client program. It refuses a Windows version the
// client was not made for, then runs the main dialog modally over the
// dialog layer; the program ends with the dialog.
//
// Threading: the dialog thread.
#pragma once

#include "client/schedule/schedule_clock.h"
#include "ui/application.h"

namespace vosk::client {

class CVVSSClientApp {
 public:
  explicit CVVSSClientApp(ui::Application& application,
                          const ScheduleClock& clock = SystemScheduleClock())
      : m_application(application), m_clock(clock) {}

  // Runs the program; false, as nothing is left to run when the dialog ends.
  bool InitInstance();

 private:
  ui::Application& m_application;
  const ScheduleClock& m_clock;
};

}  // namespace vosk::client
