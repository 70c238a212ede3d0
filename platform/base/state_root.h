// The directory under which the Linux target keeps everything it stores
// (registry store, array state, shadow copy catalogue, trace log):
// $VOSK_ROOT when set, else ~/.local/state/vosk. Thread-safe.
#pragma once

#include <filesystem>

namespace vosk {

// Returns the state root, creating it the first time it is asked for (a
// root removed while the process runs is not made again). Throws
// std::runtime_error naming the directory when it cannot be created.
std::filesystem::path StateRoot();

}  // namespace vosk
