// Where the engine meets whoever drives it, without knowing who: the
// message boxes it shows and the shadow copies it hands on. The dialog
// connects the notice to WM_SNAPSHOT_PROPERTIES sent to its main window and
// the box to a modal message box; a command line connects both to the
// terminal; tests record them.
//
// Threading: the front is installed once, before any engine operation and
// any worker; its methods are then called on whichever thread runs the
// operation, and must be safe for that.
#pragma once

#include <string>

#include "vosk_platform.h"

namespace vosk::client {

class EngineFront {
 public:
  virtual ~EngineFront() = default;

  // A modal box with `text`, and the buttons and icon of `type` (MB_
  // values); blocks the calling thread until it is answered and returns
  // the button chosen (IDOK, ...).
  virtual int ShowMessageBox(const std::wstring& text, UINT type) = 0;

  // The shadow copy notice, synchronous: `prop` and its texts are valid only
  // during the call; keep copies.
  virtual void OnSnapshotProperties(const VSS_SNAPSHOT_PROP& prop) = 0;
};

// Installs the front for the whole process (nullptr: back to the fallback,
// which writes each box's text to standard error and drops notices).
void SetEngineFront(EngineFront* front);
EngineFront& CurrentEngineFront();

}  // namespace vosk::client
