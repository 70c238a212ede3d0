// The contract's machine, the part both sides share: a missing drive letter
// and the scratch folders, over what each side gives (contract_world_side.h).
#include "contract/contract_world.h"

#include <fstream>

#include "contract/contract_world_side.h"
#include "vosk_platform.h"

namespace vosk::contract {

wchar_t MissingDriveLetter() {
  const DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    if ((drives & (1u << (letter - L'A'))) == 0) return letter;
  }
  return L'\0';
}

ScratchFolder::ScratchFolder() : path_(side::NewScratchPath()) {
  std::filesystem::create_directories(side::HostPath(path_));
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(side::HostPath(path_), ignored);
}

void ScratchFolder::MakeFolder(const std::wstring& relative) const {
  std::filesystem::create_directories(side::HostPath(Below(relative)));
}

void ScratchFolder::MakeFile(const std::wstring& relative, const std::string& text) const {
  std::ofstream(side::HostPath(Below(relative)), std::ios::binary) << text;
}

void ScratchFolder::MakeHiddenFile(const std::wstring& relative) const {
  MakeFile(relative, "");
  side::Hide(side::HostPath(Below(relative)));
}

}  // namespace vosk::contract
