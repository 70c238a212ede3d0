// The in-memory dialog template the platform's dialog manager reads: one
// DialogTemplate written out as a DLGTEMPLATEEX header followed by a
// DLGITEMTEMPLATEEX per control, each DWORD-aligned, so a dialog can be run
// with DialogBoxIndirectParamW without a resource script.
//
// Threading: pure function.
#pragma once

#include <vector>

#include "ui/dialog_template.h"

namespace vosk::ui {

// The template's bytes as 16-bit words; the vector's storage is suitably
// aligned for the dialog manager (it asks for DWORD alignment).
std::vector<WORD> DialogTemplateBytes(const DialogTemplate& dialogTemplate);

}  // namespace vosk::ui
