// Listing shadow copies, one shadow copy's properties and provider lookup.
#include "base/com_ptr.h"
#include "client/engine/check.h"
#include "client/engine/engine_front.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/trace.h"
#include "client/engine/vssclient.h"

namespace vosk::client {
namespace {

// This is the label CheckComResult reports for every Next call made by FetchNext.
constexpr const wchar_t* kNextCall = L"L\"pIEnumSnapshots->Next( 1, &Prop, &ulFetched )\"";
constexpr const wchar_t* kProviderQueryCall =
    L"L\"m_pVssObject->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_PROVIDER, "
    L"&pIEnumSnapshots )\"";

// Fetches the next record into `record`; false after the failure's report.
// `fetched` is 0 at the end.
bool FetchNext(IVssEnumObject* enumerator, ObjectProperties& record, ULONG& fetched,
               std::source_location where = std::source_location::current()) {
  // Zeroed first, so a failed call cannot leave a count behind from an earlier fetch.
  fetched = 0;
  const HRESULT hr = enumerator->Next(1, record.out(), &fetched);
  // The caller's source location is passed on, so a failure report points at the loop that fetched
  // rather than at this helper.
  return CheckComResult(kNextCall, hr, where);
}

}  // namespace

bool VssClient::QuerySnapshotSet(VSS_ID snapshotSetID) {
  VOSK_SCOPE_TRACE(L"VssClient::QuerySnapshotSet");

  // GUID_NULL stands for no set filter: every shadow copy is listed.
  if (snapshotSetID == GUID_NULL) {
    ScopeTrace::Print(L"\nQuerying all shadow copies in the system ...\n");
  } else {
    ScopeTrace::Print(
        (L"\nQuerying all shadow copies with the SnapshotSetID " WSTR_GUID_FMT L" ...\n"),
        GUID_PRINTF_ARG(snapshotSetID));
  }

  ComPtr<IVssEnumObject> pIEnumSnapshots;
  // All snapshots are queried; the set filter is applied record by record while reading.
  const HRESULT hr =
      m_pVssObject->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT, pIEnumSnapshots.put());
  if (!CheckComResult(L"L\"m_pVssObject->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT, "
                      L"&pIEnumSnapshots )\"",
                      hr)) {
    return false;
  }
  // S_FALSE from Query means there is nothing to enumerate. It still counts as success, and the
  // "no shadow copies" line appears only in the unfiltered listing.
  if (hr == S_FALSE) {
    if (snapshotSetID == GUID_NULL) {
      ScopeTrace::Print(L"\nThere are no shadow copies in the system\n");
    }
    return true;
  }

  for (;;) {
    // The record is declared inside the loop, so each fetch starts with a new one.
    ObjectProperties record;
    ULONG ulFetched = 0;
    if (!FetchNext(pIEnumSnapshots.get(), record, ulFetched)) return false;
    // A fetch count of 0 is the normal end of the enumeration.
    if (ulFetched == 0) return true;
    const VSS_SNAPSHOT_PROP& snap = record.get().Obj.Snap;
    if (snapshotSetID == GUID_NULL || snapshotSetID == snap.m_SnapshotSetId) {
      // Each matching snapshot goes to the engine front as soon as it is read, in enumeration
      // order.
      CurrentEngineFront().OnSnapshotProperties(snap);
    }
  }
}

bool VssClient::GetSnapshotProperties(VSS_ID snapshotID) {
  VOSK_SCOPE_TRACE(L"VssClient::GetSnapshotProperties");

  SnapshotProperties Snap;
  // The snapshot is shown only after the call succeeds; on failure, CheckCom has already reported
  // it.
  if (!CheckCom(L"\"m_pVssObject->GetSnapshotProperties(snapshotID, &Snap)\"",
                [&] { return m_pVssObject->GetSnapshotProperties(snapshotID, Snap.out()); })) {
    return false;
  }
  CurrentEngineFront().OnSnapshotProperties(Snap.get());
  return true;
}

bool VssClient::GetProviderProperties(VSS_ID providerId, ProviderProperties& prop) {
  VOSK_SCOPE_TRACE(L"VssClient::GetProviderProperties");

  // GUID_NULL is refused without querying, so the result is false and nothing is reported.
  if (providerId == GUID_NULL) return false;

  ComPtr<IVssEnumObject> pIEnumSnapshots;
  const HRESULT hr =
      m_pVssObject->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_PROVIDER, pIEnumSnapshots.put());
  if (!CheckComResult(kProviderQueryCall, hr)) return false;
  // A query with no providers means no match, so the result is false.
  if (hr == S_FALSE) return false;

  for (;;) {
    ObjectProperties record;
    ULONG ulFetched = 0;
    if (!FetchNext(pIEnumSnapshots.get(), record, ulFetched)) return false;
    if (ulFetched == 0) return false;
    // The first provider whose id matches wins, and its record is handed to prop.
    if (record.get().Obj.Prov.m_ProviderId == providerId) {
      record.GiveProviderTo(prop);
      return true;
    }
  }
}

bool VssClient::QueryProviders(std::vector<ProviderSummary>& providers) {
  VOSK_SCOPE_TRACE(L"VssClient::QueryProviders");

  // The list is cleared first. After a failed fetch it holds only the providers read before that
  // failure.
  providers.clear();
  ComPtr<IVssEnumObject> pIEnumSnapshots;
  const HRESULT hr =
      m_pVssObject->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_PROVIDER, pIEnumSnapshots.put());
  if (!CheckComResult(kProviderQueryCall, hr)) return false;
  if (hr == S_FALSE) return true;
  for (;;) {
    ObjectProperties record;
    ULONG ulFetched = 0;
    if (!FetchNext(pIEnumSnapshots.get(), record, ulFetched)) return false;
    if (ulFetched == 0) return true;
    const VSS_PROVIDER_PROP& prov = record.get().Obj.Prov;
    // A null name or version becomes an empty text.
    providers.push_back({prov.m_ProviderId, prov.m_pwszProviderName ? prov.m_pwszProviderName : L"",
                         prov.m_pwszProviderVersion ? prov.m_pwszProviderVersion : L"",
                         prov.m_eProviderType});
  }
}

}  // namespace vosk::client
