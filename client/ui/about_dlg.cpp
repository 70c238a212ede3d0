/*
 * Puts the product and build text into the About box's text control when it opens.
 */
#include "client/ui/about_dlg.h"

#include "client/ui/dialog_templates.h"

namespace vosk::client {

bool CAboutDlg::OnInitDialog(ui::Dialog& dialog) {
  dialog.SetControlText(IDC_ABOUT_TEXT, kAboutText);
  return true;
}

}  // namespace vosk::client
