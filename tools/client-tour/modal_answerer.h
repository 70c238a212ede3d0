// Answers the client's modal windows as an operator would during the tour:
// each message box and folder picker that opens takes the next planned
// answer, after its text is written to the transcript and its picture
// saved. It looks for them from a timer, as they run in event loops of
// their own; a worker's box, modal to nothing, is looked for among the
// windows.
//
// Threading: the GUI thread.
#pragma once

#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vosk::tour {

class Transcript;

struct PlannedAnswer {
  enum class Kind { kBox, kFolderPicker } kind;
  // A box: the text of the button to press ("&Yes", "OK"); a picker: the
  // text to type in its "Folder name" field before "Select".
  std::wstring answer;
  std::string screenshot;  // file name, or empty for none
};

class ModalAnswerer {
 public:
  explicit ModalAnswerer(Transcript& transcript);
  void Plan(PlannedAnswer answer);
  // Whether every planned answer was given.
  bool Done() const { return m_planned.empty(); }
  // Modal windows that came without a plan, which the tour counts as failures.
  int unplanned() const { return m_unplanned; }

 private:
  void Look();

  Transcript& m_transcript;
  std::deque<PlannedAnswer> m_planned;
  QTimer m_timer;
  // Windows answered already: a picker stays up while what its Select
  // started runs, boxes included, and must not be answered twice.
  std::vector<QPointer<QWidget>> m_answered;
  int m_unplanned = 0;
};

}  // namespace vosk::tour
