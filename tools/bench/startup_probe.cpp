// startup_probe FD: VVSSClient's start-up as client/ui/main_linux.cpp makes
// it, which writes one line to the file descriptor FD the moment the main
// dialog is filled (its volumes listed and the first volume's shadow copies
// shown), then closes the dialog, which ends the program. The line holds
// the process's resident memory then (VmRSS, in kB), the main thread's
// heap in use (malloc's main arena and its mapped blocks, in kB), the
// volume rows and the snapshot rows. startup_bench starts it on Qt's
// offscreen platform.
//
// Threading: the main thread is the dialog thread.
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "client/ui/dialog_templates.h"
#include "client/ui/vvss_client_app.h"
#include "emulator/configured_host.h"
#include "emulator/host_disk_source.h"
#include "ui/qt/qt_application.h"

namespace {

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// What the dialog thread's allocations hold now, freed blocks left out:
// unlike the resident memory, it does not keep what a parse used and gave
// back.
long HeapKilobytes() {
  const struct mallinfo2 heap = ::mallinfo2();
  return static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
}

bool Report(int fd, vosk::ui::Dialog& dialog) {
  const std::string line = std::to_string(ResidentKilobytes()) + " " +
                           std::to_string(HeapKilobytes()) + " " +
                           std::to_string(dialog.List(IDC_VOLUME_LIST).ItemCount()) + " " +
                           std::to_string(dialog.List(IDC_SNAPSHOT_LIST).ItemCount()) + "\n";
  return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: startup_probe FD\n");
    return 2;
  }
  const int fd = std::atoi(argv[1]);
  QApplication qt(argc, argv);
  vosk::emulator::UseConfiguredScsiHost();
  vosk::emulator::UseConfiguredHostDisks();
  vosk::ui::QtApplication application(L"VVSSClient");
  bool reported = false;
  application.SetDialogShownHook(
      [&](const vosk::ui::DialogTemplate& shown, vosk::ui::Dialog& dialog, QWidget& window) {
        if (shown.id != IDD_VVSSCLIENT_DIALOG) return;
        // The dialog posted the first volume's rebuild while it initialised:
        // a call queued now runs once that rebuild has listed its rows.
        QMetaObject::invokeMethod(
            &window,
            [&] {
              reported = Report(fd, dialog);
              dialog.EndDialog(IDCANCEL);
            },
            Qt::QueuedConnection);
      });
  (void)vosk::client::CVVSSClientApp(application).InitInstance();
  return reported ? 0 : 1;
}
