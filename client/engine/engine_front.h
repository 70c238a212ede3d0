// Where the engine meets whoever drives it, without knowing who: the
// message boxes it shows, the shadow copies it hands on and what made an
// operation fail. The dialog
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

// What made an engine operation fail: the step (the VSS or Win32 call, or
// the engine operation whose asynchronous part or writer check failed),
// the code, and what the code alone does not say (the writer and its
// state, the entry of a selection that cannot be honoured), else empty.
struct EngineFailure {
  std::wstring step;
  HRESULT code = S_OK;
  std::wstring detail;
};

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

  // Every failure as the engine meets it, after its trace lines and before
  // any box it shows; failures the operation goes on after are reported
  // too, so the last one before false comes back is the one that ended it.
  // The dialog shows only the boxes; a front whose operator has no trace
  // to read says the failure in words of its own.
  virtual void OnFailure(const EngineFailure& failure) = 0;

  // The operation waits for VSS to end the asynchronous part of `step`
  // (DoSnapshotSet, PrepareForBackup, ...), until OnWaitOver: a front
  // whose operator watches may say how long it takes. By default nothing.
  virtual void OnWaiting(const std::wstring& /*step*/) {}
  virtual void OnWaitOver() {}
};

// Installs the front for the whole process (nullptr: back to the fallback,
// which writes each box's text to standard error and drops notices).
void SetEngineFront(EngineFront* front);
EngineFront& CurrentEngineFront();

}  // namespace vosk::client
