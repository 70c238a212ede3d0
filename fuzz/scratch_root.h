// A state root of the fuzz target's own, for readers that take their bytes
// from a file under the root: a fresh directory (under $TMPDIR, else
// /dev/shm, where the stores' flushes cost little, else /tmp) that
// VOSK_ROOT names from the first call on, removed when the process exits
// normally. Files are put there by rename, as the stores replace them, so a
// reader that keeps what it last read notices each new input; unflushed, as
// the fuzzer needs no file to outlive a power loss. Not thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace vosk::fuzz {

const std::filesystem::path& ScratchRoot();

// Replaces `name` under the scratch root with `bytes`.
void PutFile(std::string_view name, std::span<const std::uint8_t> bytes);

// Removes `name` under the scratch root, if it is there.
void RemoveFile(std::string_view name);

}  // namespace vosk::fuzz
