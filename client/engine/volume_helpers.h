// From a path to the unique name of its volume, and from that name to the
// one an operator knows it by. Re-entrant.
#pragma once

#include <string>

namespace vosk::client {

// The unique volume name ("\\?\Volume{GUID}\") of the volume holding
// `path`. Raises HResultError when the path is on no volume; an empty text
// when its root has no volume name.
std::wstring GetUniqueVolumeNameForPath(const std::wstring& path);

// The shortest mount point of the volume (a drive root or a folder), else
// the unique name itself.
std::wstring GetDisplayNameForVolume(const std::wstring& volumeName);

}  // namespace vosk::client
