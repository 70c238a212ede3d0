// For tests that drive the requestor interfaces end to end: a fixture with
// a fresh state root, an emulated array with two LUNs and a local disk, the
// VoskVss provider registered through its entry point, the host's disks
// from the emulator with C: and D: mounted on the two LUNs, and the
// helpers a requestor needs to make shadow copies.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/com_ptr.h"
#include "emulator/array_emulator.h"
#include "emulator/emulated_host.h"
#include "emulator/host_disk_source.h"
#include "emulator/world_setup.h"
#include "testing/scoped_state_root.h"
#include "vss/vss_coordinator.h"
#include "win32/host_admin.h"
#include "win32/host_view.h"

namespace vosk::vss {

constexpr std::uint64_t kArray = 0x1122334455667788;

class RequestorWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SystemDrive", (root_.path() / "system-drive").c_str(), 1);
    std::filesystem::create_directories(root_.path() / "system-drive");
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    coordinator_ = std::make_unique<CoordinatorRegistration>();
    emulator::CurrentArrayEmulator().Transact([](emulator::EmulatorState& state) {
      emulator::AddArray(state, {kArray, "Vosk-A", true, {}});
      emulator::AddVolumeGroup(state, kArray, 1, 4096);
      for (int i = 0; i < 2; ++i) {
        emulator::LunDefinition lun;
        lun.system_id = kArray;
        lun.volume_group = 1;
        lun.position = emulator::HostPosition{0, 0, 0, std::nullopt};
        emulator::AddLun(state, lun);
      }
      emulator::AddForeignDisk(state, {1, 0, 0, std::nullopt}, "ATA", "LOCAL DISK");
      return true;
    });
    void* library = ::dlopen(VOSKVSS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto registration = reinterpret_cast<HRESULT (*)()>(::dlsym(library, "DllRegisterServer"));
    ASSERT_EQ(registration(), S_OK);
    ::dlclose(library);
    win32::SetHostDiskSource(emulator::EmulatedHostDisks);
    win32::MountVolume(VolumeOfDisk(0), L"C:");
    win32::MountVolume(VolumeOfDisk(1), L"D:");
  }

  void TearDown() override {
    win32::SetHostDiskSource(nullptr);
    coordinator_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
    ::unsetenv("SystemDrive");
  }

  static std::wstring VolumeOfDisk(std::uint32_t disk) {
    return win32::HostView::Now().FindVolumeOfDisk(disk)->name;
  }

  static ComPtr<IVssBackupComponents> Initialized(LONG context) {
    ComPtr<IVssBackupComponents> backup;
    EXPECT_EQ(
        CreateVssBackupComponents(reinterpret_cast<IVssBackupComponents**>(backup.put_void())),
        S_OK);
    EXPECT_EQ(backup->InitializeForBackup(), S_OK);
    if (context != VSS_CTX_BACKUP) {
      EXPECT_EQ(backup->SetContext(context), S_OK);
    }
    EXPECT_EQ(backup->SetBackupState(true, true, VSS_BT_FULL, false), S_OK);
    return backup;
  }

  // Waits for an operation as a requestor does and answers its status.
  // `async` is read after `started` was made, whatever order the caller's
  // arguments were evaluated in.
  static HRESULT Finish(HRESULT started, IVssAsync** started_async) {
    if (FAILED(started)) return started;
    IVssAsync* async = *started_async;
    ComPtr<IVssAsync> owned;
    *reinterpret_cast<IVssAsync**>(owned.put_void()) = async;
    // A wait on an operation that failed answers its failure.
    const HRESULT waited = async->Wait(INFINITE);
    HRESULT status = E_FAIL;
    EXPECT_EQ(async->QueryStatus(&status, nullptr), S_OK);
    EXPECT_EQ(waited, FAILED(status) ? status : S_OK);
    return status;
  }

  // Starts a set on `backup` and adds `volumes`, VSS choosing the
  // providers; the shadow copy ids.
  static std::vector<VSS_ID> StartSet(IVssBackupComponents* backup,
                                      const std::vector<std::wstring>& volumes) {
    VSS_ID set_id{};
    EXPECT_EQ(backup->StartSnapshotSet(&set_id), S_OK);
    std::vector<VSS_ID> ids;
    for (std::wstring volume : volumes) {
      VSS_ID id{};
      EXPECT_EQ(backup->AddToSnapshotSet(volume.data(), GUID_NULL, &id), S_OK);
      ids.push_back(id);
    }
    return ids;
  }

  // The set of the shadow copy `id`.
  static VSS_ID SetOf(IVssBackupComponents* backup, const VSS_ID& id) {
    VSS_SNAPSHOT_PROP prop{};
    EXPECT_EQ(backup->GetSnapshotProperties(id, &prop), S_OK);
    const VSS_ID set_id = prop.m_SnapshotSetId;
    VssFreeSnapshotProperties(&prop);
    return set_id;
  }

  // A whole set of `volumes` on `backup`; the shadow copy ids.
  // With `prepare`, PrepareForBackup comes before DoSnapshotSet, as it
  // must once the writers' metadata was gathered.
  static std::vector<VSS_ID> MakeSet(IVssBackupComponents* backup,
                                     const std::vector<std::wstring>& volumes,
                                     bool prepare = false) {
    const std::vector<VSS_ID> ids = StartSet(backup, volumes);
    IVssAsync* async = nullptr;
    if (prepare) {
      EXPECT_EQ(backup->DoSnapshotSet(&async), VSS_E_BAD_STATE);
      EXPECT_EQ(Finish(backup->PrepareForBackup(&async), &async), VSS_S_ASYNC_FINISHED);
    }
    EXPECT_EQ(Finish(backup->DoSnapshotSet(&async), &async), VSS_S_ASYNC_FINISHED);
    return ids;
  }

  // Writes `text` to a file of the host through the Win32 calls.
  static void WriteHostFile(const std::wstring& path, const std::string& text) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    EXPECT_TRUE(CloseHandle(file));
  }

  // A host file's contents, or "(missing)".
  static std::string ReadHostFile(const std::wstring& path) {
    win32::WindowsPath parsed;
    win32::Location location;
    if (win32::ParseWindowsPath(path, parsed) != ERROR_SUCCESS ||
        win32::HostView::Now().Resolve(parsed, location) != ERROR_SUCCESS || !location.exists) {
      return "(missing)";
    }
    std::ifstream in(location.host_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScopedStateRoot root_;
  emulator::EmulatedScsiHost host_;
  scsi::ScopedScsiHostOverride host_override_{host_};
  std::unique_ptr<CoordinatorRegistration> coordinator_;
};

}  // namespace vosk::vss
