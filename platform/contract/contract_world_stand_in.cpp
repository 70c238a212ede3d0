// The contract's machine on Linux: the stand-ins over a host of two disks
// in a fresh state root, C: on disk 0 and D: on disk 1, in the Central
// European time zone, set up once for the whole program.
#include <filesystem>
#include <optional>
#include <vector>

#include "base/utf16.h"
#include "contract/contract_world.h"
#include "contract/contract_world_side.h"
#include "testing/scoped_state_root.h"
#include "testing/scoped_time_zone.h"
#include "vosk_platform.h"
#include "win32/host_admin.h"
#include "win32/host_disks.h"

namespace vosk::contract {
namespace {

std::filesystem::path BootVolumeData() { return win32::HostDisks().at(0).data_directory; }

class StandInHost final : public ::testing::Environment {
 public:
  void SetUp() override {
    root_.emplace();
    zone_.emplace("CET-1CEST,M3.5.0,M10.5.0/3");
    std::vector<win32::HostDisk> disks;
    for (std::uint32_t number = 0; number < 2; ++number) {
      const auto directory = root_->path() / "disks" / std::to_string(number);
      std::filesystem::create_directories(directory);
      disks.push_back({number, 0x600A0B0000000000ull + number, directory});
    }
    win32::SetHostDiskSource([disks] { return disks; });
    win32::MountVolume(win32::VolumeNameForDisk(disks[0].wwn), L"C:");
    win32::MountVolume(win32::VolumeNameForDisk(disks[1].wwn), L"D:");
  }
  void TearDown() override {
    win32::SetHostDiskSource(nullptr);
    zone_.reset();
    root_.reset();
  }

 private:
  std::optional<ScopedStateRoot> root_;
  std::optional<ScopedTimeZone> zone_;
};

[[maybe_unused]] ::testing::Environment* const kHost =
    ::testing::AddGlobalTestEnvironment(new StandInHost);

}  // namespace

Implementation Answering() { return Implementation::kStandIn; }

void SetProcessVariable(const std::wstring& name, const std::wstring& value) {
  win32::SetEnvironmentVariable(name, value);
}

std::optional<std::wstring> PlatformFromUtf8(std::string_view) { return std::nullopt; }
std::optional<std::string> PlatformToUtf8(std::wstring_view) { return std::nullopt; }

namespace side {

std::wstring NewScratchPath() {
  static int made = 0;
  return L"C:\\scratch-" + std::to_wstring(++made);
}

std::filesystem::path HostPath(const std::wstring& windows_path) {
  std::string relative = ToUtf8(windows_path.substr(3));  // after "C:\"
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return BootVolumeData() / relative;
}

// The host model hides a name that starts with a dot.
void Hide(const std::filesystem::path&) {}

}  // namespace side
}  // namespace vosk::contract
