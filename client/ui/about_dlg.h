// CAboutDlg: the About box (template 100), opened from the system menu.
//
// Threading: the dialog thread.
#pragma once

#include "ui/dialog.h"

namespace vosk::client {

class CAboutDlg final : public ui::DialogHandler {
 public:
  bool OnInitDialog(ui::Dialog& dialog) override;
};

// The About text: the product, and the build on its second line.
inline constexpr const wchar_t* kAboutText = L"Lumarra M3100 VSS Client\nBuild number 1.0.0.2";

}  // namespace vosk::client
