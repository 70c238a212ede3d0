// The machine's fixed volumes, as the dialog's volume list and vvss's
// volumes listing both show them: each fixed drive, A to Z, with the unique
// name of its volume.
//
// Threading: any thread; the callbacks run on the calling thread.
#pragma once

#include <functional>
#include <string>

#include "client/engine/hresult_error.h"
#include "vosk_platform.h"

namespace vosk::client {

struct FixedVolume {
  std::wstring root;        // "X:\"
  std::wstring volumeName;  // its unique volume name; empty when the root has none
};

// Hands each fixed drive of `drives` (a GetLogicalDrives mask) to
// `onVolume`, its volume name looked up just before, so that each drive's
// lines follow the previous drive's. A drive whose look-up or `onVolume`
// raises HResultError goes to `onUnreadable` with the error and the listing
// goes on; without `onUnreadable` the error goes out and the listing ends.
void ForEachFixedVolume(DWORD drives, const std::function<void(const FixedVolume&)>& onVolume,
                        const std::function<void(const std::wstring& root,
                                                 const HResultError& error)>& onUnreadable = {});

}  // namespace vosk::client
