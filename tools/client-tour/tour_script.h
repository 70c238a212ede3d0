// The visit itself: once the main dialog is shown, D: is selected, a shadow
// copy of it made, exposed under C:\old-d (the folder made on the way) and
// its old file read there beside the changed one, the volume scheduled,
// and the shadow copy deleted; every step's picture and every box go to
// the transcript.
//
// Threading: the GUI thread, from the main dialog's shown hook.
#pragma once

#include <QWidget>

#include "tools/client-tour/modal_answerer.h"
#include "tools/client-tour/transcript.h"
#include "ui/dialog.h"

namespace vosk::tour {

class TourScript {
 public:
  TourScript(Transcript& transcript, ModalAnswerer& answerer)
      : m_transcript(transcript), m_answerer(answerer) {}

  // Drives the main dialog through the visit and ends it with Exit.
  void RunOnMainDialog(ui::Dialog& dialog, QWidget& window);
  // The schedule dialog's part: a daily schedule enabled, then OK.
  void RunOnScheduleDialog(ui::Dialog& dialog, QWidget& window);

  // Whether every step did what it should.
  bool succeeded() const { return m_failures == 0 && m_answerer.Done(); }

 private:
  void Step(const std::wstring& what);
  void Check(bool holds, const std::wstring& what);
  void Click(ui::Dialog& dialog, int id);
  // Lets queued work and the workers' messages run until `done` holds (a
  // minute at most).
  bool WaitUntil(const std::function<bool()>& done);
  void ShowSnapshotList(ui::Dialog& dialog);

  Transcript& m_transcript;
  ModalAnswerer& m_answerer;
  int m_step = 0;
  int m_failures = 0;
};

}  // namespace vosk::tour
