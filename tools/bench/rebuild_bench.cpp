// The main dialog's rebuild of its snapshot list with many shadow copies of
// the selected volume in the catalogue: one real set made through the
// stand-in service and the VoskVss provider, copied in the catalogue to
// `count` shadow copies (default 1,000), then the dialog over the scripted
// backend lists them, each new row looking up its provider on a fresh
// engine. Prints the time of each of a few rebuilds; tracing is on, as the
// dialog always has it.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/com_ptr.h"
#include "client/ui/dialog_engine_front.h"
#include "client/ui/dialog_messages.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/vvss_client_dlg.h"
#include "emulator/emulated_host.h"
#include "emulator/host_disk_source.h"
#include "tools/bench/bench_world.h"
#include "tools/bench/catalogue_copies.h"
#include "ui/scripted_application.h"
#include "vss/vss_coordinator.h"
#include "win32/host_admin.h"
#include "win32/host_view.h"

namespace vosk {
namespace {

bool RegisterProvider() {
  void* library = ::dlopen(VOSKVSS_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  const auto registration = reinterpret_cast<HRESULT (*)()>(::dlsym(library, "DllRegisterServer"));
  const bool registered = registration != nullptr && registration() == S_OK;
  ::dlclose(library);
  return registered;
}

// `started_async` is read after `started` was made, whatever order the
// arguments were evaluated in.
bool Finished(HRESULT started, IVssAsync** started_async) {
  if (FAILED(started)) return false;
  IVssAsync* async = *started_async;
  ComPtr<IVssAsync> owned;
  *reinterpret_cast<IVssAsync**>(owned.put_void()) = async;
  HRESULT status = E_FAIL;
  return async->Wait(INFINITE) == S_OK && async->QueryStatus(&status, nullptr) == S_OK &&
         status == VSS_S_ASYNC_FINISHED;
}

// One persistent shadow copy of `volume`, made as a requestor makes it.
bool MakeShadowCopy(std::wstring volume) {
  ComPtr<IVssBackupComponents> backup;
  if (CreateVssBackupComponents(reinterpret_cast<IVssBackupComponents**>(backup.put_void())) !=
          S_OK ||
      backup->InitializeForBackup() != S_OK || backup->SetContext(VSS_CTX_APP_ROLLBACK) != S_OK ||
      backup->SetBackupState(true, true, VSS_BT_FULL, false) != S_OK) {
    return false;
  }
  VSS_ID set{};
  VSS_ID copy{};
  IVssAsync* async = nullptr;
  return backup->StartSnapshotSet(&set) == S_OK &&
         backup->AddToSnapshotSet(volume.data(), GUID_NULL, &copy) == S_OK &&
         Finished(backup->DoSnapshotSet(&async), &async);
}

int Run(int count) {
  ScopedStateRoot root;
  const std::string drive = (root.path() / "C").string();
  std::filesystem::create_directories(drive);
  ::setenv("SystemDrive", drive.c_str(), 1);
  if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) != S_OK) return 1;
  bench::BuildWorld(emulator::CurrentArrayEmulator(), 1, 1);
  const auto coordinator = std::make_unique<vss::CoordinatorRegistration>();
  if (!RegisterProvider()) {
    std::fprintf(stderr, "rebuild_bench: the provider did not register\n");
    return 1;
  }
  emulator::EmulatedScsiHost host;
  scsi::ScopedScsiHostOverride host_override(host);
  win32::SetHostDiskSource(emulator::EmulatedHostDisks);
  const std::wstring volume = win32::HostView::Now().FindVolumeOfDisk(0)->name;
  win32::MountVolume(volume, L"D:");
  if (!MakeShadowCopy(volume)) {
    std::fprintf(stderr, "rebuild_bench: the shadow copy was not made\n");
    return 1;
  }
  bench::CopyInCatalogue(count - 1);

  int rows = 0;
  {
    ui::ScriptedApplication ui;
    client::DialogEngineFront front(ui);
    const client::ScopedEngineFront installed(front);
    client::CVVSSClientDlg handler(ui);
    std::printf("rebuild of the snapshot list, %d shadow copies of the selected volume\n", count);
    const auto dialog = ui.Open(client::kMainDialogTemplate, handler);
    for (int run = 1; run <= 3; ++run) {
      if (run > 1) ui.PostMessageToDialog(client::WM_REFRESH_SNAPSHOTS, 0, 0);
      const auto start = std::chrono::steady_clock::now();
      ui.Pump();
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      rows = dialog->List(IDC_SNAPSHOT_LIST).ItemCount();
      std::printf("  run %d: %d rows in %.0f ms (%.2f ms a row)\n", run, rows, took.count(),
                  took.count() / rows);
    }
  }
  win32::SetHostDiskSource(nullptr);
  CoUninitialize();
  return rows == count ? 0 : 1;
}

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (argc > 2 || count < 1) {
    std::fprintf(stderr, "usage: rebuild_bench [COUNT]\n");
    return 2;
  }
  return vosk::Run(count);
}
