// VVSSClient on Linux: the client program over the dialog layer's Qt
// backend, serving the host the state root configures (the emulated one by
// default). With a display the window opens there; Qt's offscreen platform
// runs it without one.
//
// Threading: the main thread is the dialog thread.
#include <QApplication>

#include "client/ui/vvss_client_app.h"
#include "emulator/configured_host.h"
#include "emulator/host_disk_source.h"
#include "ui/qt/qt_application.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  vosk::emulator::UseConfiguredScsiHost();
  vosk::emulator::UseConfiguredHostDisks();
  vosk::ui::QtApplication application(L"VVSSClient");
  (void)vosk::client::CVVSSClientApp(application).InitInstance();
  return 0;
}
