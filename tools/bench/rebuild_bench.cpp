// rebuild_bench [COUNT...]: the main dialog's rebuild of its snapshot list
// with many shadow copies of the selected volume in the catalogue: one real
// set made through the stand-in service and the VoskVss provider, copied in
// the catalogue to COUNT shadow copies (default 100, 1,000 and 10,000),
// then the dialog over the scripted backend lists them, each new row
// looking up its provider on a fresh engine. Prints the time of each of
// three rebuilds, then how the cost of a row changes with the count;
// tracing is on, as the dialog always has it.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/com_ptr.h"
#include "base/unique_fd.h"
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

// The median cost of a row over three rebuilds of `count` rows, in ms.
std::optional<double> Run(int count) {
  ScopedStateRoot root;
  const std::string drive = (root.path() / "C").string();
  std::filesystem::create_directories(drive);
  ::setenv("SystemDrive", drive.c_str(), 1);
  if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) != S_OK) return std::nullopt;
  bench::BuildWorld(emulator::CurrentArrayEmulator(), 1, 1);
  const auto coordinator = std::make_unique<vss::CoordinatorRegistration>();
  if (!RegisterProvider()) {
    std::fprintf(stderr, "rebuild_bench: the provider did not register\n");
    return std::nullopt;
  }
  emulator::EmulatedScsiHost host;
  scsi::ScopedScsiHostOverride host_override(host);
  win32::SetHostDiskSource(emulator::EmulatedHostDisks);
  const std::wstring volume = win32::HostView::Now().FindVolumeOfDisk(0)->name;
  win32::MountVolume(volume, L"D:");
  if (!MakeShadowCopy(volume)) {
    std::fprintf(stderr, "rebuild_bench: the shadow copy was not made\n");
    return std::nullopt;
  }
  bench::CopyInCatalogue(count - 1);

  int rows = 0;
  std::vector<double> per_row;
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
      std::printf("  run %d: %d rows in %.0f ms (%.3f ms a row)\n", run, rows, took.count(),
                  took.count() / rows);
      per_row.push_back(took.count() / rows);
    }
  }
  win32::SetHostDiskSource(nullptr);
  CoUninitialize();
  if (rows != count) return std::nullopt;
  std::sort(per_row.begin(), per_row.end());
  return per_row[per_row.size() / 2];
}

// Run(count) in a process of its own: the dialog sets the process's COM
// security as it opens, which a process does once.
std::optional<double> RunAlone(int count) {
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    const auto cost = Run(count);
    std::fflush(stdout);
    const bool told = cost && ::write(writing.get(), &*cost, sizeof *cost) == sizeof *cost;
    ::_exit(told ? 0 : 1);
  }
  writing.Reset();
  double cost = 0;
  const bool read = ::read(reading.get(), &cost, sizeof cost) == sizeof cost;
  int status = 0;
  const bool ended =
      ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!read || !ended) return std::nullopt;
  return cost;
}

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {100, 1000, 10000};
  if (std::any_of(counts.begin(), counts.end(), [](int count) { return count < 1; })) {
    std::fprintf(stderr, "usage: rebuild_bench [COUNT...]   (default 100 1000 10000)\n");
    return 2;
  }
  std::vector<double> per_row;
  for (const int count : counts) {
    const auto cost = vosk::RunAlone(count);
    if (!cost) return 1;
    per_row.push_back(*cost);
  }
  const auto [cheapest, dearest] = std::minmax_element(per_row.begin(), per_row.end());
  std::printf("a row costs %.3f to %.3f ms (medians) from %d to %d rows: %.2fx\n", *cheapest,
              *dearest, *std::min_element(counts.begin(), counts.end()),
              *std::max_element(counts.begin(), counts.end()), *dearest / *cheapest);
  return 0;
}
