/*
 * Builds the main dialog's two lists and routes its commands and private messages. Volume rows are
 * filled once, from the fixed drives. Each row's item data points at a VolumeItem owned by
 * m_volumes. Selecting a volume posts WM_REFRESH_SNAPSHOTS, which clears the snapshot rows and
 * queries a fresh VssClient. The engine then sends WM_SNAPSHOT_PROPERTIES for each shadow copy,
 * and the dialog keeps only those of the selected volume. The list rows, m_snapshotRows and
 * m_shownSnapshots must change together. HResultError from the engine is caught in OnCommand and
 * OnMessage and shown there.
 */
#include "client/ui/vvss_client_dlg.h"

#include <algorithm>
#include <array>

#include "client/engine/check.h"
#include "client/engine/fixed_volumes.h"
#include "client/engine/hresult_error.h"
#include "client/engine/provider_text.h"
#include "client/engine/trace.h"
#include "client/engine/vssclient.h"
#include "client/schedule/schedule_store.h"
#include "client/ui/about_dlg.h"
#include "client/ui/dialog_messages.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/raised_error.h"
#include "unique_hkey.h"

namespace vosk::client {
namespace {

// Each column is header text, alignment and width. Column 0 holds the row number that Delete
// quotes and RenumberSnapshotRows rewrites, and column 1 is the exposed name that updates rewrite.
const std::array<ui::ListColumn, 4> kSnapshotColumns = {{
    {L"No.", LVCFMT_CENTER, 35},
    {L"Exposed Name", LVCFMT_CENTER, 130},
    {L"Creation Time", LVCFMT_CENTER, 150},
    {L"Provider", LVCFMT_CENTER, 280},
}};

// Turns a null text into an empty string, so comparisons and list texts never read a null pointer.
std::wstring TextOrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

std::wstring ExposedNameText(const VSS_SNAPSHOT_PROP& prop) {
  // Without the exposed-locally attribute the column shows "N/A", even if a name pointer is set.
  if ((prop.m_lSnapshotAttributes & VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY) == 0) return L"N/A";
  return TextOrEmpty(prop.m_pwszExposedName);
}

// The product has always read these two values; nothing depends on them.
void ReadDebugSettings() {
  UniqueHkey key;
  const std::wstring path = std::wstring(kClientRegistryKey) + L"\\Debug";
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
    return;
  }
  for (const wchar_t* name : {L"TraceEnterExit", L"TraceToDebug"}) {
    DWORD value = 0;
    // The size is reset on each pass because RegQueryValueExW writes back the byte count it
    // stored.
    DWORD size = sizeof(value);
    (void)RegQueryValueExW(key.get(), name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value),
                           &size);
  }
}

}  // namespace

CVVSSClientDlg::CVVSSClientDlg(ui::Application& application, const ScheduleClock& clock)
    : m_application(application), m_clock(clock) {}

CVVSSClientDlg::~CVVSSClientDlg() = default;

ui::ListView& CVVSSClientDlg::Volumes() const { return m_dialog->List(IDC_VOLUME_LIST); }

ui::ListView& CVVSSClientDlg::Snapshots() const { return m_dialog->List(IDC_SNAPSHOT_LIST); }

// The item data is the pointer AddVolume stored. That VolumeItem lives in m_volumes until
// OnDestroy clears it.
VolumeItem* CVVSSClientDlg::VolumeAt(int row) const {
  return reinterpret_cast<VolumeItem*>(Volumes().ItemData(row));
}

// The item data is the pointer AppendSnapshotRow stored. The record is freed only after its list
// row is gone, by ClearSnapshotRows or DeleteSnapshotRow.
SnapshotRow* CVVSSClientDlg::SnapshotAt(int row) const {
  return reinterpret_cast<SnapshotRow*>(Snapshots().ItemData(row));
}

bool CVVSSClientDlg::OnInitDialog(ui::Dialog& dialog) {
  const std::wstring about = LoadResourceString(IDS_ABOUTBOX);
  // The About item is added only when the string resource loads as non-empty.
  if (!about.empty()) dialog.AppendSystemMenuItem(IDM_ABOUTBOX, about);
  dialog.SetIcon(IDR_MAINFRAME);
  // The VReplica command has no button; the volume list's menu gives it.
  dialog.AppendContextMenuItem(IDC_VOLUME_LIST, IDC_VREPLICA, L"Start VReplica");

  traceEnabled = true;
  VOSK_SCOPE_TRACE(L"CVVSSClientDlg::OnInitDialog");
  // The creation workers run in this apartment without joining one.
  if (!CheckCom(L"\"::CoInitializeEx(0, COINIT_MULTITHREADED)\"",
                [] { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); })) {
    // On a COM failure the dialog still opens, but without volumes, image list or snapshot
    // columns.
    return true;
  }
  // Sets process-wide COM security with packet privacy and identify-level impersonation. This must
  // follow CoInitializeEx and come before any engine call.
  if (!CheckCom(L"\"::CoInitializeSecurity( NULL, -1, NULL, NULL, "
                L"RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IDENTIFY, NULL, EOAC_NONE, "
                L"NULL)\"",
                [] {
                  return CoInitializeSecurity(nullptr, -1, nullptr, nullptr,
                                              RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                              RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
                })) {
    return true;
  }

  // These are the images that VolumeImage's indices 0 to 3 choose from.
  Volumes().SetSmallImages({IDB_VOLUMES, 16, 1, RGB(255, 0, 255)});
  // The volume rows must exist before row 0 is selected below, or there is nothing to select.
  FillVolumeList();

  // The grid lines and full-row selection are ORed into the current extended style, so the styles
  // already set are kept.
  Snapshots().SetExtendedStyle(Snapshots().ExtendedStyle() | LVS_EX_GRIDLINES |
                               LVS_EX_FULLROWSELECT);
  // The columns go in array order, so the indices match the SetItemText column numbers used later.
  for (std::size_t column = 0; column < kSnapshotColumns.size(); ++column) {
    Snapshots().InsertColumn(static_cast<int>(column), kSnapshotColumns[column]);
  }

  // The list answers with its selection notice, which posts the rebuild.
  Volumes().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ReadDebugSettings();
  return true;
}

void CVVSSClientDlg::FillVolumeList() {
  std::wstring leftOut;
  // Each drive that ForEachFixedVolume yields either becomes a row, in the order yielded, or lands
  // in leftOut.
  ForEachFixedVolume(
      GetLogicalDrives(), [this](const FixedVolume& volume) { AddVolume(volume); },
      [&leftOut](const std::wstring& root, const HResultError& error) {
        leftOut += L"\n" + root + L"  " + RaisedErrorText(error);
      });
  // One box for all of them: the dialog opens without those drives.
  if (!leftOut.empty()) {
    m_application.ShowMessageBox(
        L"These drives are left out of the list: their volumes could not be read.\n" + leftOut,
        MB_OK | MB_ICONWARNING);
  }
}

void CVVSSClientDlg::AddVolume(const FixedVolume& fixed) {
  auto volume = std::make_unique<VolumeItem>(m_application, m_clock);
  volume->volumeName = fixed.volumeName;
  volume->root = fixed.root;
  // The settings are read before the row is inserted, so the first image already shows the clock.
  volume->settings = ReadScheduleSettings(volume->volumeName);
  const bool enabled = volume->settings.enabled != 0;
  Volumes().InsertItem(Volumes().ItemCount(), fixed.root, VolumeImage(false, enabled),
                       reinterpret_cast<LPARAM>(volume.get()));
  VolumeItem& added = *m_volumes.emplace_back(std::move(volume));
  // Arming comes after the record is owned by m_volumes, so the schedule's lParam points into that
  // record.
  if (enabled) ArmSchedule(added);
}

void CVVSSClientDlg::ArmSchedule(VolumeItem& volume) {
  AimSchedule(volume);
  // A schedule that cannot be armed has said why in the trace.
  (void)volume.schedule.Start();
}

void CVVSSClientDlg::AimSchedule(VolumeItem& volume) {
  CSchedule& schedule = volume.schedule;
  schedule.m_message = WM_SCHEDULE_DUE;
  schedule.m_wParam = 0;
  // The due message's lParam is this string's address, and OnMessage reads it back as a
  // std::wstring. The VolumeItem must therefore outlive the timer, which OnDestroy ensures by
  // stopping each timer before it clears m_volumes.
  schedule.m_lParam = reinterpret_cast<LPARAM>(&volume.volumeName);
  schedule.m_kind = volume.settings.kind;
  schedule.m_days = volume.settings.days;
  schedule.m_start = volume.settings.start;
}

void CVVSSClientDlg::OnCommand(int id, int /*notifyCode*/) {
  // What the engine raises ends the command as a failed one.
  try {
    OnCommandRaising(id);
  } catch (const HResultError& error) {
    // Only HResultError is caught here; any other exception leaves OnCommand.
    ShowRaisedError(m_application, error);
  }
}

void CVVSSClientDlg::OnCommandRaising(int id) {
  switch (id) {
    case IDC_CREATE:
      return OnCreate(false);
    case IDC_VREPLICA:
      return OnCreate(true);
    case IDC_DELETE:
      return OnDelete();
    case IDC_EXPOSE:
      return OnExpose();
    case IDC_SCHEDULE:
      return OnSchedule();
    case IDC_EXIT:
    // Escape closes the way the Exit button does, so that a running
    // creation is asked about either way.
    case IDCANCEL:
      m_application.PostMessageToDialog(WM_CLOSE, 0, 0);
      return;
    default:
      return;
  }
}

void CVVSSClientDlg::OnItemChanged(int listId, const ui::ItemChange& change) {
  if (listId != IDC_VOLUME_LIST) return;
  // Only a row that moves from unselected to selected posts a rebuild; focus-only changes and
  // deselection do not.
  if ((change.oldState & LVIS_SELECTED) == 0 && (change.newState & LVIS_SELECTED) != 0) {
    m_application.PostMessageToDialog(WM_REFRESH_SNAPSHOTS, 0, change.item);
  }
}

LRESULT CVVSSClientDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  // What the engine raises ends the handler as a failed operation; nothing
  // may leave it into the dialog layer.
  try {
    switch (message) {
      case WM_REFRESH_SNAPSHOTS:
        return OnRefreshSnapshots();
      case WM_SNAPSHOT_PROPERTIES:
        // The properties are read only during this call, since the engine sends this message
        // synchronously.
        return OnSnapshotProperties(*reinterpret_cast<const VSS_SNAPSHOT_PROP*>(lParam));
      case WM_SCHEDULE_DUE:
        return OnSchedStart(*reinterpret_cast<const std::wstring*>(lParam));
      case WM_CREATE_FINISHED:
        // Ownership of the worker's CreateThreadArg is taken before the handler runs, so the arg
        // is freed even when the handler throws.
        return OnCreateSnapThreadFinished(
            std::unique_ptr<CreateThreadArg>(reinterpret_cast<CreateThreadArg*>(lParam)));
      default:
        return 0;
    }
  } catch (const HResultError& error) {
    ShowRaisedError(m_application, error);
    // A caught engine error makes the message result -1.
    return -1;
  }
}

LRESULT CVVSSClientDlg::OnRefreshSnapshots() {
  // The rows are cleared first, so every notice the query triggers adds a fresh row.
  ClearSnapshotRows();
  VssClient client;
  // If Initialize fails the list stays empty. Filtering by volume is done in OnSnapshotProperties,
  // not here.
  if (client.Initialize(VSS_CTX_ALL)) (void)client.QuerySnapshotSet(GUID_NULL);
  return 0;
}

LRESULT CVVSSClientDlg::OnSnapshotProperties(const VSS_SNAPSHOT_PROP& prop) {
  // With no volume selected, every shadow copy is accepted. A notice for another volume returns -1
  // and adds no row.
  const int selected = Volumes().NextItem(-1, LVNI_SELECTED);
  if (selected != -1 && VolumeAt(selected)->volumeName != TextOrEmpty(prop.m_pwszOriginalVolumeName)) {
    return -1;
  }
  // A shadow copy not shown yet, the rebuild's every row, is known at once:
  // looking through the rows shown, let alone asking the list view for
  // each, made a rebuild of many rows cost the square of their number.
  const auto shown = m_shownSnapshots.contains(prop.m_SnapshotId)
                         ? std::find_if(m_snapshotRows.begin(), m_snapshotRows.end(),
                                        [&](const auto& row) {
                                          return row->m_prop.m_SnapshotId == prop.m_SnapshotId;
                                        })
                         : m_snapshotRows.end();
  // Example: Expose asks again for a shadow copy that is already shown. Its record is replaced and
  // only column 1 is rewritten.
  if (shown != m_snapshotRows.end()) {
    **shown = SnapshotRow(prop);
    // The record's index in m_snapshotRows equals its list row, because both are appended and
    // deleted together. So index 2 is the row showing "3".
    Snapshots().SetItemText(static_cast<int>(shown - m_snapshotRows.begin()), 1,
                            ExposedNameText(prop));
    return 0;
  }
  AppendSnapshotRow(prop);
  return 0;
}

void CVVSSClientDlg::AppendSnapshotRow(const VSS_SNAPSHOT_PROP& prop) {
  const int count = Snapshots().ItemCount();
  // The record is stored, and its id marked as shown, before the row exists. The row's item data
  // points at the heap record, whose address does not change as the vector grows.
  const SnapshotRow& record = *m_snapshotRows.emplace_back(std::make_unique<SnapshotRow>(prop));
  m_shownSnapshots.insert(prop.m_SnapshotId);
  // The row number shown is one-based: the fourth row, with count 3, shows "4".
  const int row = Snapshots().InsertItem(count, std::to_wstring(count + 1), 0,
                                         reinterpret_cast<LPARAM>(&record));
  Snapshots().SetItemText(row, 1, ExposedNameText(prop));
  Snapshots().SetItemText(row, 2, FileTimeToLocalString(prop.m_tsCreationTimestamp));
  Snapshots().SetItemText(row, 3, ProviderDisplayText(prop.m_ProviderId));
}

void CVVSSClientDlg::ClearSnapshotRows() {
  // The list items go first, so no row is left pointing at a freed record.
  Snapshots().DeleteAllItems();
  m_snapshotRows.clear();
  m_shownSnapshots.clear();
}

void CVVSSClientDlg::OnSysCommand(UINT commandId) {
  // The low four bits of a system command are masked off before the id is compared.
  if ((commandId & 0xFFF0) != IDM_ABOUTBOX) return;
  CAboutDlg about;
  m_application.RunModal(kAboutDialogTemplate, about);
}

bool CVVSSClientDlg::OnPaint() {
  if (!m_dialog->IsIconic()) return false;
  const SIZE icon = m_dialog->SystemIconSize();
  const SIZE client = m_dialog->ClientSize();
  // The "+1" rounds the halving up. Example: a 33-pixel client and a 32-pixel icon give an offset
  // of (33-32+1)/2 = 1.
  m_dialog->DrawIconAt(IDR_MAINFRAME, (client.cx - icon.cx + 1) / 2,
                       (client.cy - icon.cy + 1) / 2);
  // Returns true only when it drew the minimized icon; otherwise painting is left to the dialog
  // layer.
  return true;
}

int CVVSSClientDlg::OnQueryDragIcon() { return IDR_MAINFRAME; }

void CVVSSClientDlg::OnDestroy() {
  CoUninitialize();
  // Every timer is stopped before the records are freed, so no due message arrives carrying the
  // address of a freed volume name.
  for (const auto& volume : m_volumes) (void)CSchedule::Stop(volume->schedule.m_timerId);
  m_volumes.clear();
  ClearSnapshotRows();
}

}  // namespace vosk::client
