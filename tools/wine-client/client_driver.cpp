// client_driver.exe CLIENT PICTURES: starts the client, VVSSClient.exe at
// CLIENT, and goes through it as an operator would on a machine without
// VSS: the box of the failed first listing, the main dialog, the About box,
// a new volume selection and its listing's box, the schedule dialog, and
// Exit. It prints what each window shows, checks it against the dialogs'
// templates and the client's texts, and saves a picture of each window in
// the folder PICTURES. Exits 0 when every check passed, 1 otherwise.
//
// Threading: one thread; the client runs in its own process and every wait
// for it is bounded.
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "child_controls.h"
#include "expected_dialogs.h"
#include "process_windows.h"
#include "remote_controls.h"
#include "window_picture.h"

namespace vosk::wineclient {
namespace {

// The system's message for the code, line end included, as the client's
// error boxes show it.
std::wstring SystemText(HRESULT code) {
  wchar_t text[512] = {};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                     static_cast<DWORD>(std::size(text)), nullptr);
  return std::wstring(text, length);
}

class Lane {
 public:
  Lane(ClientProcess& client, std::wstring pictures)
      : m_client(client), m_pictures(std::move(pictures)) {}

  // Walks the client; 0 when every check passed.
  int Run();

 private:
  // Each step answers false when the lane cannot go on after it.
  bool NoVssBox(const wchar_t* picture);
  bool MainDialog();
  bool AboutBox();
  bool SelectVolume();
  bool ScheduleDialog();
  bool Exit();

  void CheckScheduleStates(const std::vector<ChildControl>& controls);

  void Check(bool ok, const char* what) {
    if (ok) return;
    std::printf("FAILED: %s\n", what);
    ++m_faults;
  }
  // The visible dialog with this caption, or nullptr after a failure line.
  HWND Dialog(std::wstring_view caption);
  void Picture(HWND window, const wchar_t* name) {
    // The client has painted what it shows once it waits for input again.
    WaitForInputIdle(m_client.Handle(), kWaitMs);
    if (!SaveWindowPicture(window, m_pictures + L"\\" + name + L".bmp")) ++m_faults;
  }
  // Presses the button the way a click does, without waiting for what the
  // click opens.
  bool Click(HWND dialog, int buttonId);
  // Presses the button and waits for the dialog to go.
  bool Close(HWND dialog, int buttonId);

  ClientProcess& m_client;
  std::wstring m_pictures;
  HWND m_main = nullptr;
  int m_faults = 0;
};

int Lane::Run() {
  const bool walked = NoVssBox(L"1-no-vss-box") && MainDialog() && AboutBox() && SelectVolume() &&
                      ScheduleDialog() && Exit();
  if (!walked) {
    PrintTopWindows(m_client.Id());
    // A step that stopped the walk has printed why.
    if (m_faults == 0) ++m_faults;
  }
  std::printf("%s\n", m_faults == 0 ? "client lane: all checks passed" : "client lane: FAILED");
  return m_faults == 0 ? 0 : 1;
}

HWND Lane::Dialog(std::wstring_view caption) {
  HWND dialog = WaitForDialog(m_client.Id(), std::wstring(caption));
  if (dialog == nullptr) {
    std::printf("FAILED: no dialog captioned \"%ls\" within %lu s\n", std::wstring(caption).c_str(),
                kWaitMs / 1000);
    ++m_faults;
  }
  return dialog;
}

bool Lane::Click(HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  const bool posted = button != nullptr && PostMessageW(button, BM_CLICK, 0, 0);
  if (!posted) {
    std::printf("FAILED: no button %d to click\n", buttonId);
    ++m_faults;
  }
  return posted;
}

bool Lane::Close(HWND dialog, int buttonId) {
  if (!Click(dialog, buttonId)) return false;
  const bool gone = WaitUntilGone(dialog);
  if (!gone) {
    std::printf("FAILED: the dialog stayed after button %d\n", buttonId);
    ++m_faults;
  }
  return gone;
}

bool Lane::NoVssBox(const wchar_t* picture) {
  HWND box = Dialog(kProgramTitle);
  if (box == nullptr) return false;
  const std::vector<ChildControl> controls = ChildControlsOf(box);
  const std::wstring expected = SystemText(E_NOTIMPL);
  std::wstring text;
  std::wstring buttons;
  bool icon = false;
  for (const ChildControl& control : controls) {
    if (!control.visible) continue;
    if (control.className == L"Button") buttons += L"[" + control.text + L"]";
    if (control.className != L"Static") continue;
    if (!control.text.empty()) text = control.text;
    icon = icon || Ask(control.window, STM_GETICON, 0, 0).value_or(0) != 0;
  }
  std::printf("message box \"%ls\": \"%ls\" (the system's text for E_NOTIMPL: \"%ls\")\n",
              Escaped(TextOf(box)).c_str(), Escaped(text).c_str(), Escaped(expected).c_str());
  PrintControls(controls);
  Check(!expected.empty() && text == expected,
        "the box does not give the system's text for E_NOTIMPL");
  Check(buttons == L"[OK]", "the box has other buttons than OK");
  Check(!icon, "the box shows an icon");
  if (picture != nullptr) Picture(box, picture);
  return Close(box, IDOK);
}

bool Lane::MainDialog() {
  m_main = Dialog(kMainCaption);
  if (m_main == nullptr) return false;
  const std::vector<ChildControl> controls = ChildControlsOf(m_main);
  std::printf("main dialog \"%ls\":\n", Escaped(TextOf(m_main)).c_str());
  PrintControls(controls);
  m_faults += CheckControls(controls, MainDialogControls());

  const RemoteListView volumes(ControlWindow(controls, kVolumeListId), m_client.Handle());
  const int rows = volumes.ItemCount();
  std::printf("volume list: %d rows, row %d selected\n", rows, volumes.SelectedItem());
  bool hasC = false;
  for (int row = 0; row < rows; ++row) {
    const std::wstring root = volumes.ItemText(row, 0).value_or(L"(unreadable)");
    std::printf("  row %d: \"%ls\"\n", row, Escaped(root).c_str());
    hasC = hasC || root == L"C:\\";
    Check(root.size() == 3 && root.substr(1) == L":\\", "a volume row is not a drive root");
  }
  Check(hasC, "the volume list has no row C:\\");
  Check(volumes.SelectedItem() == 0, "the first volume is not selected");

  const RemoteListView snapshots(ControlWindow(controls, kSnapshotListId), m_client.Handle());
  const auto headings = snapshots.ColumnHeadings();
  std::printf("snapshot list: %d rows; columns:", snapshots.ItemCount());
  for (const std::wstring& heading : headings.value_or(std::vector<std::wstring>{})) {
    std::printf(" \"%ls\"", Escaped(heading).c_str());
  }
  std::printf("\n");
  const auto columns = SnapshotColumns();
  Check(headings && std::equal(headings->begin(), headings->end(), columns.begin(), columns.end()),
        "the snapshot list's columns are not No., Exposed Name, Creation Time, Provider");
  Check(snapshots.ItemCount() == 0, "the snapshot list has rows although there is no VSS");
  Picture(m_main, L"2-main-dialog");
  return true;
}

bool Lane::AboutBox() {
  // The system menu's About item, as the operator picks it.
  if (!PostMessageW(m_main, WM_SYSCOMMAND, kAboutCommand, 0)) {
    Check(false, "WM_SYSCOMMAND could not be posted");
    return false;
  }
  HWND about = Dialog(kAboutCaption);
  if (about == nullptr) return false;
  const std::vector<ChildControl> controls = ChildControlsOf(about);
  std::printf("About box \"%ls\":\n", Escaped(TextOf(about)).c_str());
  PrintControls(controls);
  m_faults += CheckControls(controls, AboutControls());
  Picture(about, L"3-about-box");
  return Close(about, IDOK);
}

bool Lane::SelectVolume() {
  // A click on the empty part of the list, then on the first volume: a new
  // selection, whose notice makes the dialog list the volume's shadow
  // copies again, which fails on this machine with the same box.
  RemoteListView volumes(GetDlgItem(m_main, kVolumeListId), m_client.Handle());
  constexpr UINT kPicked = LVIS_SELECTED | LVIS_FOCUSED;
  if (!volumes.SetItemState(-1, 0, LVIS_SELECTED) || !volumes.SetItemState(0, kPicked, kPicked)) {
    Check(false, "the volume list did not take the selection");
    return false;
  }
  std::printf("selected volume row %d; the new listing's box:\n", volumes.SelectedItem());
  return NoVssBox(nullptr);
}

bool Lane::ScheduleDialog() {
  if (!Click(m_main, kScheduleButtonId)) return false;
  HWND schedule = Dialog(kScheduleCaption);
  if (schedule == nullptr) return false;
  const std::vector<ChildControl> controls = ChildControlsOf(schedule);
  std::printf("schedule dialog \"%ls\":\n", Escaped(TextOf(schedule)).c_str());
  PrintControls(controls);
  m_faults += CheckControls(controls, UnscheduledScheduleControls());
  CheckScheduleStates(controls);
  Picture(schedule, L"4-schedule-dialog");
  return Close(schedule, IDCANCEL);
}

// A volume without a stored schedule: nothing checked, Daily of Daily and
// Weekly, and midnight.
void Lane::CheckScheduleStates(const std::vector<ChildControl>& controls) {
  constexpr std::array kBoxes = {kEnableScheduleId, kSundayId,     kSundayId + 1, kSundayId + 2,
                                 kSundayId + 3,     kSundayId + 4, kSundayId + 5, kSundayId + 6};
  for (const int id : kBoxes) {
    HWND box = ControlWindow(controls, id);
    const LRESULT check = box != nullptr ? Ask(box, BM_GETCHECK, 0, 0).value_or(-1) : -1;
    std::printf("  check box %d: %s\n", id, check == BST_CHECKED ? "checked" : "unchecked");
    Check(check == BST_UNCHECKED, "a check box of an unscheduled volume is checked");
  }

  HWND kinds = ControlWindow(controls, kScheduleKindId);
  const int count =
      kinds != nullptr ? static_cast<int>(Ask(kinds, CB_GETCOUNT, 0, 0).value_or(0)) : 0;
  std::wstring items;
  for (int item = 0; item < count; ++item) {
    wchar_t text[64] = {};
    const LRESULT length = Ask(kinds, CB_GETLBTEXTLEN, item, 0).value_or(CB_ERR);
    if (length >= 0 && length < static_cast<LRESULT>(std::size(text))) {
      (void)Ask(kinds, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text));
    }
    items += L"\"" + std::wstring(text) + L"\" ";
  }
  const LRESULT selected =
      kinds != nullptr ? Ask(kinds, CB_GETCURSEL, 0, 0).value_or(CB_ERR) : CB_ERR;
  std::printf("  combo box items: %ls, selected %ld\n", Escaped(items).c_str(),
              static_cast<long>(selected));
  Check(items == L"\"Daily\" \"Weekly\" ", "the combo box does not hold Daily and Weekly");
  Check(selected == 0, "Daily is not selected");

  const std::optional<SYSTEMTIME> start =
      RemoteTimePickerTime(ControlWindow(controls, kStartTimeId), m_client.Handle());
  if (start) {
    std::printf("  start time: %04u-%02u-%02u %02u:%02u:%02u\n", start->wYear, start->wMonth,
                start->wDay, start->wHour, start->wMinute, start->wSecond);
  }
  Check(start && start->wHour == 0 && start->wMinute == 0 && start->wSecond == 0,
        "the time picker does not hold midnight for an unscheduled volume");
}

bool Lane::Exit() {
  if (!Click(m_main, kExitButtonId)) return false;
  DWORD code = 0;
  if (!m_client.WaitForExit(code)) {
    Check(false, "the client did not end after Exit");
    return false;
  }
  std::printf("the client ended with exit code %lu\n", code);
  Check(code == 0, "the client's exit code is not 0");
  return true;
}

}  // namespace
}  // namespace vosk::wineclient

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::printf("usage: client_driver CLIENT PICTURES\n");
    return 2;
  }
  vosk::wineclient::ClientProcess client;
  if (!client.Start(argv[1])) return 1;
  return vosk::wineclient::Lane(client, argv[2]).Run();
}
