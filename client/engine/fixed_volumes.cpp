/*
 * Walks a logical-drive mask from A to Z and hands each fixed drive, with its unique volume name,
 * to a callback. An HResultError goes to the optional handler or, without one, out to the caller.
 */
#include "client/engine/fixed_volumes.h"

#include "client/engine/volume_helpers.h"

namespace vosk::client {

void ForEachFixedVolume(
    DWORD drives, const std::function<void(const FixedVolume&)>& onVolume,
    const std::function<void(const std::wstring& root, const HResultError& error)>& onUnreadable) {
  for (int bit = 0; bit < 26; ++bit) {
    if ((drives & (1u << bit)) == 0) continue;
    const std::wstring root = {static_cast<wchar_t>(L'A' + bit), L':', L'\\'};
    if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED) continue;
    try {
      onVolume({root, GetUniqueVolumeNameForPath(root)});
    } catch (const HResultError& error) {
      if (!onUnreadable) throw;
      onUnreadable(root, error);
    }
  }
}

}  // namespace vosk::client
