// Gathering the writers' metadata and states from VSS, and the check that
// no writer taking part in the backup has failed. Runs on the engine's one
// thread.
#include <cstdint>
#include <functional>

#include "base/com_ptr.h"
#include "base/owned_bstr.h"
#include "client/engine/check.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/hresult_name.h"
#include "client/engine/trace.h"
#include "client/engine/vssclient.h"

namespace vosk::client {
namespace {

// VSS_WS_FAILED_AT_IDENTIFY and every later state up to the last failed
// one: the writer gave up at some step of the backup.
bool IsFailedState(VSS_WRITER_STATE state) {
  return state >= VSS_WS_FAILED_AT_IDENTIFY && state <= VSS_WS_FAILED_AT_BACKUPSHUTDOWN;
}

bool TakesPart(const std::vector<VssWriter>& writers, const std::wstring& instanceId) {
  for (const VssWriter& writer : writers) {
    if (!writer.isExcluded && writer.instanceId == instanceId) return true;
  }
  return false;
}

// One writer's entry of the gathered status; the name is freed with it.
struct WriterStatus {
  VSS_ID idInstance = GUID_NULL;
  VSS_ID idWriter = GUID_NULL;
  OwnedBstr bstrWriterName;
  VSS_WRITER_STATE eWriterStatus = VSS_WS_UNKNOWN;
  HRESULT hrWriterFailure = S_OK;
};

// Reads each writer's entry of the gathered status in turn; `visit`
// answers whether to go on. False when a read failed (it has been
// reported) or `visit` stopped.
bool VisitWriterStatus(IVssBackupComponents* backup,
                       const std::function<bool(const WriterStatus&)>& visit) {
  UINT cWriters = 0;
  if (!CheckCom(L"\"m_pVssObject->GetWriterStatusCount(&cWriters)\"",
                [&] { return backup->GetWriterStatusCount(&cWriters); })) {
    return false;
  }
  for (UINT iWriter = 0; iWriter < cWriters; ++iWriter) {
    WriterStatus status;
    if (!CheckCom(L"\"m_pVssObject->GetWriterStatus(iWriter, &idInstance, &idWriter, "
                  L"&bstrWriterName, &eWriterStatus, &hrWriterFailure)\"",
                  [&] {
                    return backup->GetWriterStatus(iWriter, &status.idInstance, &status.idWriter,
                                                   status.bstrWriterName.out(),
                                                   &status.eWriterStatus, &status.hrWriterFailure);
                  }) ||
        !visit(status)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool VssClient::GatherWriterMetadata() {
  VOSK_SCOPE_TRACE(L"VssClient::GatherWriterMetadata");

  ScopeTrace::Print(L"(Gathering writer metadata...)");
  ComPtr<IVssAsync> pAsync;
  if (!CheckCom(L"\"m_pVssObject->GatherWriterMetadata(&pAsync)\"",
                [&] { return m_pVssObject->GatherWriterMetadata(pAsync.put()); })) {
    return false;
  }
  if (!WaitAndCheckForAsyncOperation(pAsync.get())) return false;

  ScopeTrace::Print(L"Initialize writer metadata ...");
  return InitializeWriterMetadata();
}

bool VssClient::GatherWriterStatus() {
  VOSK_SCOPE_TRACE(L"VssClient::GatherWriterStatus");

  ComPtr<IVssAsync> pAsync;
  if (!CheckCom(L"\"m_pVssObject->GatherWriterStatus(&pAsync)\"",
                [&] { return m_pVssObject->GatherWriterStatus(pAsync.put()); })) {
    return false;
  }
  return WaitAndCheckForAsyncOperation(pAsync.get());
}

bool VssClient::InitializeWriterMetadata() {
  VOSK_SCOPE_TRACE(L"VssClient::InitializeWriterMetadata");

  UINT cWriters = 0;
  if (!CheckCom(L"\"m_pVssObject->GetWriterMetadataCount (&cWriters)\"",
                [&] { return m_pVssObject->GetWriterMetadataCount(&cWriters); })) {
    return false;
  }

  for (UINT iWriter = 0; iWriter < cWriters; ++iWriter) {
    VSS_ID idInstance = GUID_NULL;
    ComPtr<IVssExamineWriterMetadata> pMetadata;
    if (!CheckCom(L"\"m_pVssObject->GetWriterMetadata(iWriter, &idInstance, &pMetadata)\"", [&] {
          return m_pVssObject->GetWriterMetadata(iWriter, &idInstance, pMetadata.put());
        })) {
      return false;
    }
    VssWriter writer;
    // A writer whose metadata could not all be read has been reported; it
    // is kept with what was read, so that the selection can still leave
    // it out.
    static_cast<void>(writer.Initialize(pMetadata.get()));
    m_writers.push_back(std::move(writer));
  }
  return true;
}

bool VssClient::CheckSelectedWriterStatus() {
  VOSK_SCOPE_TRACE(L"VssClient::CheckSelectedWriterStatus");

  // A status that could not be gathered shows in the count below.
  static_cast<void>(GatherWriterStatus());

  return VisitWriterStatus(m_pVssObject.get(), [&](const WriterStatus& status) {
    if (!TakesPart(m_writers, Guid2WString(status.idInstance)) ||
        !IsFailedState(status.eWriterStatus)) {
      return true;
    }
    // The step that made the check fails (as with E_UNEXPECTED); the
    // operator learns why from the trace.
    const std::wstring stateName = GetStringFromWriterStatus(status.eWriterStatus);
    ScopeTrace::Print(
        L"\nERROR: Selected writer '%ls' is in failed state!\n"
        L"   - Status: %d (%ls)\n"
        L"   - Writer Failure code: 0x%08lx (%ls)\n"
        L"   - Writer ID: " WSTR_GUID_FMT L"\n"
        L"   - Instance ID: " WSTR_GUID_FMT L"\n",
        status.bstrWriterName.str().c_str(), static_cast<int>(status.eWriterStatus),
        stateName.c_str(),
        static_cast<unsigned long>(static_cast<std::uint32_t>(status.hrWriterFailure)),
        HResultName(status.hrWriterFailure).c_str(), GUID_PRINTF_ARG(status.idWriter),
        GUID_PRINTF_ARG(status.idInstance));
    ReportFailure(CallingStep(), status.hrWriterFailure,
                  L"writer \"" + status.bstrWriterName.str() + L"\" is " + stateName);
    return false;
  });
}

bool VssClient::WritersFailedAtIdentify(std::vector<FailedWriter>& writers) {
  VOSK_SCOPE_TRACE(L"VssClient::WritersFailedAtIdentify");

  return GatherWriterStatus() &&
         VisitWriterStatus(m_pVssObject.get(), [&](const WriterStatus& status) {
           if (status.eWriterStatus == VSS_WS_FAILED_AT_IDENTIFY) {
             writers.push_back({status.bstrWriterName.str(), status.hrWriterFailure});
           }
           return true;
         });
}

}  // namespace vosk::client
