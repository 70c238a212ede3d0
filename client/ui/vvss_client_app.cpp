/*
 * Runs the client program. It refuses an unsupported Windows version, installs the engine front
 * for the dialog's lifetime, then runs the main dialog modally. It always returns false once the
 * dialog ends.
 */
#include "client/ui/vvss_client_app.h"

#include "client/ui/dialog_engine_front.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/vvss_client_dlg.h"

namespace vosk::client {
namespace {

// 5.2 (Server 2003) and every 6.x; a version that cannot be read passes.
bool IsSupportedWindows() {
  // Example: 5.1 fails because the minor version must be 2, while 6.1 passes on its major version
  // alone.
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version)) return true;
  return version.dwMajorVersion == 6 || (version.dwMajorVersion == 5 && version.dwMinorVersion == 2);
}

}  // namespace

bool CVVSSClientApp::InitInstance() {
  if (!IsSupportedWindows()) {
    m_application.ShowMessageBox(L"You have to run this program on Windows Server 2003 above.",
                                 MB_OK);
    return false;
  }
  // The scoped front lives until InitInstance returns, so it spans the whole RunModal call.
  DialogEngineFront front(m_application);
  const ScopedEngineFront installed(front);
  CVVSSClientDlg dialog(m_application, m_clock);
  m_application.RunModal(kMainDialogTemplate, dialog);
  return false;
}

}  // namespace vosk::client
