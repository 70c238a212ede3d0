// Exposing one shadow copy on this machine.
#include "base/co_task_mem.h"
#include "base/unique_handle.h"
#include "client/engine/check.h"
#include "client/engine/engine_front.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/string_helpers.h"
#include "client/engine/trace.h"
#include "client/engine/vssclient.h"

namespace vosk::client {
namespace {

// Each refusal is a line for the trace and a box for the operator.
bool Refuse(const std::wstring& line, const std::wstring& box) {
  // The trace line comes before the modal box. Callers return this false directly, so each refusal
  // ends the exposure before anything is changed.
  ScopeTrace::Print(L"%ls", line.c_str());
  CurrentEngineFront().ShowMessageBox(box, MB_OK | MB_ICONERROR);
  return false;
}

// Only a two-character text with a colon second counts, so "E:" is a drive letter while "E:\" is
// not; the first character is not checked.
bool IsDriveLetter(const std::wstring& path) { return path.size() == 2 && path[1] == L':'; }

// Whether the directory holds nothing but "." and "..". A search that finds
// nothing at all, as on an empty volume root, which has neither, counts as
// empty. Raises HResultError when the directory cannot be searched.
bool IsEmptyDirectory(const std::wstring& directory) {
  // The "*" is appended directly, so the directory must already end in a backslash, as
  // ExposeSnapshotLocally ensures before calling.
  const std::wstring pattern = directory + L"*";
  WIN32_FIND_DATAW entry{};
  UniqueFindHandle search;
  search.reset(FindFirstFileW(pattern.c_str(), &entry));
  // This is tested before CheckWin32 so that ERROR_FILE_NOT_FOUND reads as empty instead of
  // raising.
  if (search.get() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  CheckWin32(L"L\"FindFirstFile\"", [&] { return search.get() != INVALID_HANDLE_VALUE; });
  for (;;) {
    const std::wstring name = entry.cFileName;
    // The first entry other than "." or ".." decides the answer at once; UniqueFindHandle closes
    // the search on every return.
    if (name != L"." && name != L"..") return false;
    if (FindNextFileW(search.get(), &entry)) continue;
    // ERROR_NO_MORE_FILES is the normal end of a search that found only the dot entries.
    if (GetLastError() == ERROR_NO_MORE_FILES) return true;
    CheckWin32(L"L\"FindNextFile\"", [] { return false; });
    return true;  // the fetch failed with no last error: nothing more to see
  }
}

}  // namespace

bool VssClient::ExposeSnapshotLocally(VSS_ID snapshotID, const std::wstring& path) {
  VOSK_SCOPE_TRACE(L"VssClient::ExposeSnapshotLocally");

  ScopeTrace::Print(L"- Exposing shadow copy " WSTR_GUID_FMT L" under the path '%ls'",
                    GUID_PRINTF_ARG(snapshotID), path.c_str());

  SnapshotProperties Snap;
  // The properties are fetched before anything else, so every refusal below happens with the
  // snapshot untouched.
  const HRESULT hr = m_pVssObject->GetSnapshotProperties(snapshotID, Snap.out());
  // A missing snapshot gets its own message instead of the generic COM failure report.
  if (hr == VSS_E_OBJECT_NOT_FOUND) {
    return Refuse(L"\nERROR: there is no snapshot with the given ID",
                  L"There is no snapshot with the given ID.");
  }
  if (FAILED(hr)) {
    ReportComFailure(L"\"m_pVssObject->GetSnapshotProperties(snapshotID, &Snap)\"", hr);
    return false;
  }
  if (Snap.get().m_lSnapshotAttributes & VSS_VOLSNAP_ATTR_CLIENT_ACCESSIBLE) {
    return Refuse(
        L"\nERROR: the snapshot ID identifies a Client Accessible snapshot which cannot be exposed",
        L"The snapshot ID identifies a Client Accessible snapshot which cannot be exposed.");
  }
  // A null pointer and an empty text both count as absent.
  const auto present = [](const wchar_t* text) { return text != nullptr && *text != L'\0'; };
  // Either an exposed name or an exposed path is enough to refuse.
  if (present(Snap.get().m_pwszExposedName) || present(Snap.get().m_pwszExposedPath)) {
    return Refuse(L"\nERROR: Client-accessible (SFSF) snapshots cannot be exposed.",
                  L"Client-accessible (SFSF) snapshots cannot be exposed.");
  }

  std::wstring target = path;
  if (IsDriveLetter(target)) {
    ScopeTrace::Print(L"- Checking if '%ls' is a valid drive letter ...", target.c_str());
    wchar_t device[MAX_PATH];
    // A nonzero result means the name already maps to a device. A zero result, whatever its cause,
    // lets the letter through to ExposeSnapshot.
    if (QueryDosDeviceW(target.c_str(), device, MAX_PATH) != 0) {
      return Refuse(L"\nERROR: the second parameter to -el [" + target +
                        L"] is a drive letter already in use!",
                    target + L" is a drive letter already in use!");
    }
  } else {
    // Directories get a trailing backslash, which IsEmptyDirectory's pattern needs and which is
    // also passed on to ExposeSnapshot.
    target = AppendBackslash(target);
    ScopeTrace::Print(L"- Checking if '%ls' is a valid empty directory ...", target.c_str());
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // INVALID_FILE_ATTRIBUTES covers a missing path, and the directory bit turns away a plain
    // file.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Refuse(
          L"\nERROR: the second parameter to -el [" + target + L"] is not a valid directory!",
          target + L" is not a valid directory!");
    }
    if (!IsEmptyDirectory(target)) {
      return Refuse(
          L"\nERROR: the second parameter to -el [" + target + L"] is not an empty directory!",
          target + L" is not an empty directory!");
    }
  }

  // The name VSS returns is held here, to be freed when this goes out of scope.
  CoTaskMemPtr<WCHAR> pwszExposed;
  if (!CheckCom(L"\"m_pVssObject->ExposeSnapshot(snapshotID, NULL, "
                L"VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, (VSS_PWSZ)path.c_str(), &pwszExposed)\"",
                [&] {
                  // It is target that is exposed: either the drive letter as given, or the
                  // directory with its appended backslash.
                  return m_pVssObject->ExposeSnapshot(snapshotID, nullptr,
                                                      VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY,
                                                      target.data(), pwszExposed.out());
                })) {
    return false;
  }
  // The trace shows the name VSS reports, which may differ from the text that was passed in.
  ScopeTrace::Print(L"- Shadow copy exposed as '%ls'", pwszExposed.get());
  return true;
}

}  // namespace vosk::client
