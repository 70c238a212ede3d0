// The emulated host's state file, host.json: ParseHostState over the
// fuzzer's text, and when it parses, the Win32 calls the client makes that
// read it (drives and their types, volume path names and mount points,
// environment expansion, the reported version), over three disks. A state
// that parses must write back to text that reads as the same state.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_root.h"
#include "vosk_platform.h"
#include "win32/host_disks.h"
#include "win32/host_state.h"

namespace {

using vosk::win32::HostDisk;

// The disks of the host fixture of the Win32 tests: their volume names are
// the ones the seeds use.
std::vector<HostDisk> MakeDisks() {
  std::vector<HostDisk> disks;
  for (std::uint32_t number = 0; number < 3; ++number) {
    const auto directory = vosk::fuzz::ScratchRoot() / "disks" / std::to_string(number);
    std::filesystem::create_directories(directory / "mnt" / "data");
    disks.push_back({number, 0x600A0B0000000000ull + number, directory});
  }
  return disks;
}

void ReadThroughWin32(const vosk::win32::HostState& state, const std::vector<HostDisk>& disks) {
  (void)GetLogicalDrives();
  std::vector<wchar_t> buffer(4096);
  const auto capacity = static_cast<DWORD>(buffer.size());
  for (const HostDisk& disk : disks) {
    const std::wstring volume = vosk::win32::VolumeNameForDisk(disk.wwn);
    DWORD needed = 0;
    if (GetVolumePathNamesForVolumeNameW(volume.c_str(), buffer.data(), capacity, &needed) &&
        needed > capacity) {
      __builtin_trap();
    }
    (void)GetDriveTypeW(volume.c_str());
  }
  for (const auto& [letter, volume] : state.drive_letters) {
    const std::wstring root{letter, L':', L'\\'};
    (void)GetDriveTypeW(root.c_str());
    (void)GetVolumeNameForVolumeMountPointW(root.c_str(), buffer.data(), capacity);
    (void)GetVolumePathNameW((root + L"mnt\\data\\file.txt").c_str(), buffer.data(), capacity);
    (void)QueryDosDeviceW(root.substr(0, 2).c_str(), buffer.data(), capacity);
  }
  for (const auto& mount : state.folder_mounts) {
    (void)GetVolumePathNameW((mount.folder + L"\\x").c_str(), buffer.data(), capacity);
  }
  for (const auto& [name, value] : state.environment) {
    (void)ExpandEnvironmentStringsW((L"%" + name + L"%\\x").c_str(), buffer.data(), capacity);
  }
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  (void)GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<HostDisk> disks = [] {
    auto made = MakeDisks();
    vosk::win32::SetHostDiskSource([made] { return made; });
    return made;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vosk::win32::HostState state;
  try {
    state = vosk::win32::ParseHostState(text);
  } catch (const vosk::win32::HostStateError&) {
    return 0;
  }
  const std::string written = vosk::win32::FormatHostState(state);
  if (vosk::win32::FormatHostState(vosk::win32::ParseHostState(written)) != written) {
    __builtin_trap();
  }
  vosk::fuzz::PutFile("host.json", {data, size});
  ReadThroughWin32(state, disks);
  return 0;
}
