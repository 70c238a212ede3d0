// client-tour DIRECTORY: VVSSClient, the real program over the Qt backend,
// driven through a whole visit of the host the state root configures (the
// main job's world: C:, D: and E:), saving a picture of each step and a
// transcript in DIRECTORY. Exits 0 when every step did what it should, 1
// otherwise, 2 for bad use. Meant for Qt's offscreen platform.
//
// Threading: the main thread is the dialog thread.
#include <QApplication>
#include <cstdio>

#include "client/ui/dialog_templates.h"
#include "client/ui/vvss_client_app.h"
#include "emulator/configured_host.h"
#include "emulator/host_disk_source.h"
#include "tools/client-tour/modal_answerer.h"
#include "tools/client-tour/tour_script.h"
#include "tools/client-tour/transcript.h"
#include "ui/qt/qt_application.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: client-tour DIRECTORY\n");
    return 2;
  }
  QApplication qt(argc, argv);
  vosk::emulator::UseConfiguredScsiHost();
  vosk::emulator::UseConfiguredHostDisks();

  vosk::tour::Transcript transcript(argv[1]);
  vosk::tour::ModalAnswerer answerer(transcript);
  vosk::tour::TourScript script(transcript, answerer);
  vosk::ui::QtApplication application(L"VVSSClient");
  application.SetDialogShownHook(
      [&](const vosk::ui::DialogTemplate& shown, vosk::ui::Dialog& dialog, QWidget& window) {
        if (shown.id == IDD_VVSSCLIENT_DIALOG) {
          script.RunOnMainDialog(dialog, window);
        } else if (shown.id == IDD_SCHEDULE) {
          script.RunOnScheduleDialog(dialog, window);
        } else {
          dialog.EndDialog(IDCANCEL);
        }
      });
  (void)vosk::client::CVVSSClientApp(application).InitInstance();

  const bool succeeded = script.succeeded() && answerer.unplanned() == 0;
  transcript.Line(L"");
  transcript.Line(succeeded ? L"the visit went as planned" : L"the visit did NOT go as planned");
  return succeeded ? 0 : 1;
}
