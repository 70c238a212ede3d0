/*
 * Forwards the engine's message boxes and shadow copy notices to the running dialog application.
 */
#include "client/ui/dialog_engine_front.h"

#include "client/ui/dialog_messages.h"

namespace vosk::client {

int DialogEngineFront::ShowMessageBox(const std::wstring& text, UINT type) {
  return m_application.ShowMessageBox(text, type);
}

void DialogEngineFront::OnSnapshotProperties(const VSS_SNAPSHOT_PROP& prop) {
  // This is a send, not a post, so the prop's address stays valid until the dialog has handled it.
  m_application.SendMessageToDialog(WM_SNAPSHOT_PROPERTIES, 0,
                                    reinterpret_cast<LPARAM>(&prop));
}

}  // namespace vosk::client
