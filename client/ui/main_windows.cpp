// VVSSClient on Windows: the client program over the dialog layer's Win32
// backend, on this machine's VSS, disks and volumes. The common controls
// (list views, the date-time picker) are registered before any dialog is
// made from its template.
//
// Threading: the main thread is the dialog thread.
#include "client/ui/vvss_client_app.h"
#include "ui/win32/win32_application.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);
  vosk::ui::Win32Application application(instance);
  (void)vosk::client::CVVSSClientApp(application).InitInstance();
  return 0;
}
