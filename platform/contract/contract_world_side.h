// What each side of the contract's machine gives the shared part
// (contract_world.cpp): where a scratch folder goes, the host path a
// Windows path of it stands for, and how a file is hidden. Not thread-safe,
// as the machine is not.
#pragma once

#include <filesystem>
#include <string>

namespace vosk::contract::side {

// A fresh scratch folder's Windows path on C:, without a final backslash.
std::wstring NewScratchPath();

// The host's path of a Windows path of a scratch folder, for making and
// removing its content through the host rather than the calls under test.
std::filesystem::path HostPath(const std::wstring& windows_path);

// Marks a file the scratch folder just made as hidden, where a name
// starting with a dot is not enough.
void Hide(const std::filesystem::path& file);

}  // namespace vosk::contract::side
