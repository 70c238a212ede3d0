/*
 * Implements the VssClient steps shown here: creating and setting up the backup-components object,
 * waiting on a VSS asynchronous call and judging its outcome, and naming writer states. Each VSS
 * call runs through CheckCom, which reports a failing call and answers false. A method therefore
 * returns false at the first failed step and keeps what the earlier steps did. Initialize must
 * succeed before the object is waited on or used by the other steps.
 */
#include "client/engine/vssclient.h"

#include <cstdint>

#include "base/owned_bstr.h"
#include "client/engine/check.h"
#include "client/engine/engine_front.h"
#include "client/engine/hresult_error.h"
#include "client/engine/hresult_name.h"
#include "client/engine/trace.h"

namespace vosk::client {
namespace {

// The order follows VSS_WRITER_STATE from its value 1 upward, because index status - 1 picks the
// name; a reordering would name states wrongly.
constexpr const wchar_t* kWriterStatusNames[] = {
    L"VSS_WS_STABLE",
    L"VSS_WS_WAITING_FOR_FREEZE",
    L"VSS_WS_WAITING_FOR_THAW",
    L"VSS_WS_WAITING_FOR_POST_SNAPSHOT",
    L"VSS_WS_WAITING_FOR_BACKUP_COMPLETE",
    L"VSS_WS_FAILED_AT_IDENTIFY",
    L"VSS_WS_FAILED_AT_PREPARE_BACKUP",
    L"VSS_WS_FAILED_AT_PREPARE_SNAPSHOT",
    L"VSS_WS_FAILED_AT_FREEZE",
    L"VSS_WS_FAILED_AT_THAW",
    L"VSS_WS_FAILED_AT_POST_SNAPSHOT",
    L"VSS_WS_FAILED_AT_BACKUP_COMPLETE",
    L"VSS_WS_FAILED_AT_PRE_RESTORE",
    L"VSS_WS_FAILED_AT_POST_RESTORE",
};

}  // namespace

VssClient::~VssClient() { m_pVssObject.reset(); }

bool VssClient::Initialize(DWORD dwContext, const std::wstring& xmlDoc) {
  VOSK_SCOPE_TRACE(L"VssClient::Initialize");

  if (!CheckCom(L"\"CreateVssBackupComponents(&m_pVssObject)\"",
                [&] { return CreateVssBackupComponents(m_pVssObject.put()); })) {
    return false;
  }

  // An empty document initialises a fresh backup with nullptr; otherwise the text is passed as a
  // BSTR.
  if (xmlDoc.empty()) {
    if (!CheckCom(L"\"m_pVssObject->InitializeForBackup()\"",
                  [&] { return m_pVssObject->InitializeForBackup(nullptr); })) {
      return false;
    }
  } else {
    const OwnedBstr document(xmlDoc.c_str());
    // A null BSTR means the allocation failed, so out of memory is raised instead of false being
    // returned.
    if (!document) throw HResultError(E_OUTOFMEMORY);
    if (!CheckCom(L"\"m_pVssObject->InitializeForBackup(CComBSTR(xmlDoc.c_str()))\"",
                  [&] { return m_pVssObject->InitializeForBackup(document.get()); })) {
      return false;
    }
  }

  // VSS_CTX_BACKUP is VSS's default, so it is left as it is.
  if (dwContext != 0) {
    ScopeTrace::Print(L"- Setting the VSS context to: 0x%08lx",
                      static_cast<unsigned long>(dwContext));
    if (!CheckCom(L"\"m_pVssObject->SetContext(dwContext)\"",
                  [&] { return m_pVssObject->SetContext(static_cast<LONG>(dwContext)); })) {
      return false;
    }
  }
  // Stored only after any needed SetContext succeeded; 0 stands for the default context.
  m_context = dwContext;

  // The arguments ask for selected components, the bootable system state included, a full backup
  // and no partial files.
  return CheckCom(L"\"m_pVssObject->SetBackupState(true, true, VSS_BT_FULL, false)\"",
                  [&] { return m_pVssObject->SetBackupState(true, true, VSS_BT_FULL, false); });
}

bool VssClient::WaitAndCheckForAsyncOperation(IVssAsync* pAsync) {
  VOSK_SCOPE_TRACE(L"VssClient::WaitAndCheckForAsyncOperation");

  ScopeTrace::Print(L"(Waiting for the asynchronous operation to finish...)");
  // The front is told before the blocking wait and told again inside the lambda once Wait returns,
  // whatever its result, so the two notices stay paired.
  CurrentEngineFront().OnWaiting(CallingStep());
  const bool waited = CheckCom(L"\"pAsync->Wait()\"", [&] {
    const HRESULT hr = pAsync->Wait(INFINITE);
    CurrentEngineFront().OnWaitOver();
    return hr;
  });
  // A failed Wait or QueryStatus returns false before the operation's own outcome is read.
  if (!waited) return false;

  HRESULT hrReturned = S_OK;
  // hrReturned receives the operation's outcome, which is separate from QueryStatus's own result.
  if (!CheckCom(L"\"pAsync->QueryStatus(&hrReturned, NULL)\"",
                [&] { return pAsync->QueryStatus(&hrReturned, nullptr); })) {
    return false;
  }

  // Every failure code is reported to the front together with the calling step.
  if (FAILED(hrReturned)) ReportFailure(CallingStep(), hrReturned);
  // The provider refuses a replication the array cannot carry out with
  // this code, whatever step it comes from.
  if (hrReturned == E_OUTOFMEMORY) {
    // Out of memory also shows a box, then falls through to the error lines and false.
    CurrentEngineFront().ShowMessageBox(
        L"VReplica task can not be performed due to internal errors.\n", MB_OK);
  } else if (SUCCEEDED(hrReturned)) {
    return true;
  }

  // Reached for every failing hrReturned; success codes have already returned true.
  ScopeTrace::Print(L"Error during the last asynchronous operation.");
  ScopeTrace::Print(L"- Returned HRESULT = 0x%08lx",
                    static_cast<unsigned long>(static_cast<std::uint32_t>(hrReturned)));
  ScopeTrace::Print(L"- Error text: %ls", HResultName(hrReturned).c_str());
  PrintRerunAdvice();
  return false;
}

std::wstring VssClient::GetStringFromWriterStatus(VSS_WRITER_STATE eWriterStatus) {
  VOSK_SCOPE_TRACE(L"VssClient::GetStringFromWriterStatus");

  const int status = static_cast<int>(eWriterStatus);
  VOSK_TRACE_AT(L"Interpreting constant %d", status);
  // With 14 names, the values 1 to 14 are named. Example: VSS_WS_STABLE (1) picks index 0, while 0
  // and anything above 14 become "Undefined".
  constexpr int kNamed = static_cast<int>(std::size(kWriterStatusNames));
  if (status >= 1 && status <= kNamed) return kWriterStatusNames[status - 1];
  ScopeTrace::Print(L"Unknown constant: %d", status);
  return L"Undefined";
}

}  // namespace vosk::client
