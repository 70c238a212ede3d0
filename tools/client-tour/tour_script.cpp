/*
 * Runs the tour on the main dialog as a fixed series of numbered steps. Each step logs its
 * actions, checks each outcome as ok or FAILED and counts the failures, and saves pictures named
 * by the step number. Each box or picker a click will open gets its answer planned with the
 * ModalAnswerer before that click, in the order the windows come. RunOnScheduleDialog handles the
 * schedule dialog the Schedule step opens.
 */
#include "tools/client-tour/tour_script.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTableWidget>
#include <chrono>
#include <thread>

#include "base/utf16.h"
#include "client/ui/dialog_templates.h"
#include "tools/client-tour/host_files.h"
#include "ui/qt/qt_widget_access.h"
#include "vosk_platform.h"

namespace vosk::tour {
namespace {

using namespace vosk::client;

// Row indices rest on the volume list's order: C: first, D: second.
constexpr int kDriveC = 0;  // C:, D:, E: in the volume list
constexpr int kDriveD = 1;

// C:\old-d, or C:\old-d-2 and so on when an earlier visit left it: the
// folder is made on the way, so the picker asks about it.
std::wstring NewFolder() {
  std::wstring folder = L"C:\\old-d";
  // _waccess with mode 0 tests only existence: with C:\old-d present it tries C:\old-d-2, then -3,
  // until a name is free.
  for (int n = 2; _waccess(folder.c_str(), 0) == 0; ++n)
    folder = L"C:\\old-d-" + std::to_wstring(n);
  return folder;
}

std::string PictureName(int step, const char* what) {
  char name[64];
  // Step 3 and "creating" give "03-creating.png"; snprintf cuts a name longer than the 64-byte
  // buffer.
  std::snprintf(name, sizeof(name), "%02d-%s.png", step, what);
  return name;
}

}  // namespace

// The count goes up before it is written, so each picture taken afterwards carries the new step's
// number.
void TourScript::Step(const std::wstring& what) {
  ++m_step;
  m_transcript.Line(L"");
  m_transcript.Line(L"step " + std::to_wstring(m_step) + L": " + what);
}

void TourScript::Check(bool holds, const std::wstring& what) {
  m_transcript.Line((holds ? L"  ok: " : L"  FAILED: ") + what);
  if (!holds) ++m_failures;
}

void TourScript::Click(ui::Dialog& dialog, int id) {
  // A control that is no button counts as a failure, and nothing is pressed.
  auto* button = qobject_cast<QAbstractButton*>(ui::ControlWidget(dialog, id));
  if (button == nullptr) {
    Check(false, L"control " + std::to_wstring(id) + L" is a button");
    return;
  }
  m_transcript.Line(L"  pressed " + button->text().toStdWString());
  // If the click opens a modal window, click returns only once that window closes; the answerer's
  // timer answers it meanwhile.
  button->click();
}

bool TourScript::WaitUntil(const std::function<bool()>& done) {
  // Gives up after one minute and returns false. Each pass handles events for up to 20 ms, then
  // sleeps 5 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void TourScript::ShowSnapshotList(ui::Dialog& dialog) {
  ui::ListView& list = dialog.List(IDC_SNAPSHOT_LIST);
  for (int row = 0; row < list.ItemCount(); ++row) {
    m_transcript.Line(L"  row: " + list.ItemText(row, 0) + L" | " + list.ItemText(row, 1) + L" | " +
                      list.ItemText(row, 2) + L" | " + list.ItemText(row, 3));
  }
  if (list.ItemCount() == 0) m_transcript.Line(L"  (no shadow copies)");
}

void TourScript::RunOnMainDialog(ui::Dialog& dialog, QWidget& window) {
  ui::ListView& volumes = dialog.List(IDC_VOLUME_LIST);
  ui::ListView& snapshots = dialog.List(IDC_SNAPSHOT_LIST);
  auto* volumeTable = qobject_cast<QTableWidget*>(ui::ControlWidget(dialog, IDC_VOLUME_LIST));
  auto* snapshotTable = qobject_cast<QTableWidget*>(ui::ControlWidget(dialog, IDC_SNAPSHOT_LIST));
  // D: is row 1, so fewer than two volumes, or either list not a table, ends the dialog with a
  // failure.
  if (volumeTable == nullptr || snapshotTable == nullptr || volumes.ItemCount() < 2) {
    Check(false, L"the main dialog lists C:, D: and E:");
    dialog.EndDialog(IDCANCEL);
    return;
  }

  Step(L"the client opens with the fixed volumes; the first is selected");
  WaitUntil([] { return true; });
  for (int row = 0; row < volumes.ItemCount(); ++row) {
    m_transcript.Line(L"  volume: " + volumes.ItemText(row, 0));
  }
  m_transcript.Shot(window, PictureName(m_step, "opened"));

  Step(L"select D:");
  volumeTable->setCurrentCell(kDriveD, 0);
  WaitUntil([] { return true; });
  ShowSnapshotList(dialog);
  m_transcript.Shot(window, PictureName(m_step, "d-selected"));

  Step(L"Create: a shadow copy of D:, made on a worker thread");
  // The first draft is written before the creation so the shadow copy holds it, which the Expose
  // step checks.
  Check(WriteHostFile(L"D:\\reports\\q4.txt", "Q4 figures: first draft\n"),
        L"D:\\reports\\q4.txt holds the first draft");
  const int before = snapshots.ItemCount();
  m_answerer.Plan({PlannedAnswer::Kind::kBox, L"&Yes", PictureName(m_step, "create-question")});
  // An earlier visit may have left D: scheduled: the clock stays on.
  const int idle = volumes.ItemImage(kDriveD);
  Click(dialog, IDC_CREATE);
  Check(volumes.ItemImage(kDriveD) == idle + 2, L"D: shows a creation running (the yellow drive)");
  m_transcript.Shot(window, PictureName(m_step, "creating"));
  // Events are handled until the image is back at idle, the sign the worker's creation has ended.
  Check(WaitUntil([&] { return volumes.ItemImage(kDriveD) == idle; }), L"the creation ended");
  Check(snapshots.ItemCount() == before + 1, L"its row was added");
  ShowSnapshotList(dialog);
  m_transcript.Shot(window, PictureName(m_step, "created"));

  Step(L"D:\\reports\\q4.txt changes after the shadow copy was made");
  Check(WriteHostFile(L"D:\\reports\\q4.txt", "Q4 figures: final\n"), L"the file was rewritten");

  const std::wstring folder = NewFolder();
  Step(L"Expose the new shadow copy under " + folder + L", a folder made on the way");
  // The newest shadow copy is the last row; the check below reads that row's column 1, expecting
  // the folder with a trailing backslash.
  snapshotTable->setCurrentCell(snapshots.ItemCount() - 1, 0);
  // The picker's answer comes first and then the box asking to make the folder, since the answerer
  // only takes the front of its plan.
  m_answerer.Plan(
      {PlannedAnswer::Kind::kFolderPicker, folder, PictureName(m_step, "folder-picker")});
  m_answerer.Plan({PlannedAnswer::Kind::kBox, L"&Yes", PictureName(m_step, "create-folder")});
  Click(dialog, IDC_EXPOSE);
  WaitUntil([] { return true; });
  ShowSnapshotList(dialog);
  Check(snapshots.ItemText(snapshots.ItemCount() - 1, 1) == folder + L"\\",
        L"its row shows where it is exposed");
  m_transcript.Shot(window, PictureName(m_step, "exposed"));
  // The live file holds the final text while the exposed copy must still hold the first draft.
  const std::string now = ReadHostFile(L"D:\\reports\\q4.txt");
  const std::wstring copy = folder + L"\\reports\\q4.txt";
  const std::string then = ReadHostFile(copy);
  m_transcript.Line(L"  D:\\reports\\q4.txt now: " + FromUtf8(now));
  m_transcript.Line(L"  " + copy + L", the shadow copy's: " + FromUtf8(then));
  Check(then == "Q4 figures: first draft", L"the shadow copy keeps the first draft");

  Step(L"Schedule: a daily shadow copy of D:");
  Click(dialog, IDC_SCHEDULE);
  WaitUntil([] { return true; });
  // Unlike the creation check, this expects the image to be exactly 1, not an offset from idle.
  Check(volumes.ItemImage(kDriveD) == 1, L"D: shows its schedule (the clock)");
  m_transcript.Shot(window, PictureName(m_step, "scheduled"));

  Step(L"Delete the shadow copy");
  snapshotTable->setCurrentCell(snapshots.ItemCount() - 1, 0);
  m_answerer.Plan({PlannedAnswer::Kind::kBox, L"&Yes", PictureName(m_step, "delete-question")});
  // The row count before the delete is kept to check that exactly one row went.
  const int rows = snapshots.ItemCount();
  Click(dialog, IDC_DELETE);
  WaitUntil([] { return true; });
  Check(snapshots.ItemCount() == rows - 1, L"its row went");
  ShowSnapshotList(dialog);
  m_transcript.Shot(window, PictureName(m_step, "deleted"));

  Step(
      L"select C: and Create: the local disk, which no hardware provider supports, gets its "
      L"shadow copy from the system provider");
  volumeTable->setCurrentCell(kDriveC, 0);
  WaitUntil([] { return true; });
  const int local_before = snapshots.ItemCount();
  m_answerer.Plan({PlannedAnswer::Kind::kBox, L"&Yes", PictureName(m_step, "create-question")});
  const int local_idle = volumes.ItemImage(kDriveC);
  Click(dialog, IDC_CREATE);
  Check(WaitUntil([&] { return volumes.ItemImage(kDriveC) == local_idle; }), L"the creation ended");
  Check(snapshots.ItemCount() == local_before + 1, L"its row was added");
  bool from_system_provider = false;
  // The provider's name is sought in the last row's first four columns; the ItemCount guard keeps
  // an empty list from indexing row -1.
  for (int column = 0; column < 4 && snapshots.ItemCount() > 0; ++column) {
    from_system_provider =
        from_system_provider ||
        snapshots.ItemText(snapshots.ItemCount() - 1, column)
                .find(L"Microsoft Software Shadow Copy provider") != std::wstring::npos;
  }
  Check(from_system_provider, L"its row names the system provider");
  ShowSnapshotList(dialog);
  m_transcript.Shot(window, PictureName(m_step, "c-created"));

  Step(L"Exit");
  Click(dialog, IDC_EXIT);
}

void TourScript::RunOnScheduleDialog(ui::Dialog& dialog, QWidget& window) {
  m_transcript.Line(L"  the schedule dialog opened");
  // Clicking a check box toggles it, so it is clicked only when unchecked, and one already enabled
  // stays enabled.
  if (!dialog.IsChecked(IDC_ENABLE_SCHEDULE)) Click(dialog, IDC_ENABLE_SCHEDULE);
  m_transcript.Shot(window, PictureName(m_step, "schedule-dialog"));
  Click(dialog, IDOK);
}

}  // namespace vosk::tour
