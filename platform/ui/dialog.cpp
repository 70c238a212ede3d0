/*
 * Default handler behaviour: a click on IDOK or IDCANCEL ends the attached dialog with that id,
 * closing the window ends it with IDCANCEL, and every other event does nothing.
 */
#include "ui/dialog.h"

namespace vosk::ui {

void DialogHandler::OnCommand(int id, int notifyCode) {
  if (notifyCode == BN_CLICKED && (id == IDOK || id == IDCANCEL)) m_dialog->EndDialog(id);
}

void DialogHandler::OnItemChanged(int, const ItemChange&) {}

LRESULT DialogHandler::OnMessage(UINT, WPARAM, LPARAM) { return 0; }

void DialogHandler::OnSysCommand(UINT) {}

void DialogHandler::OnClose() { m_dialog->EndDialog(IDCANCEL); }

void DialogHandler::OnDestroy() {}

bool DialogHandler::OnPaint() { return false; }

int DialogHandler::OnQueryDragIcon() { return 0; }

}  // namespace vosk::ui
