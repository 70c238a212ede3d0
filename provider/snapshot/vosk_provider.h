// CVoskProvider, the hardware snapshot provider that VSS loads: it checks
// that LUNs are the Vosk array's, prepares them, takes, exports and attaches
// one array snapshot per LUN, recognises snapshot LUNs when they arrive, and
// cleans up an aborted set. One object builds one snapshot set at a time and
// remembers its LUNs in memory; each snapshot it exports is also recorded
// durably (snapshot_store.h), so that a later set, object or process finds
// it again by its snapshot LUN.
//
// Threading: VSS may call from several threads. Every method except OnLoad
// and the final-commit pair holds m_cs, a recursive mutex, for its whole
// run, array commands and waits included. The reference count is atomic:
// VSS may add and release references on several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "provider/array/rscc.h"
#include "provider/snapshot/snapshot_store.h"
#include "vosk_platform.h"

// {EDAB3BFF-2A8A-49D2-A67A-536512E2CDB9}: the provider's own interface,
// with no methods of its own.
constexpr IID IID_IVoskProvider = {
    0xedab3bff, 0x2a8a, 0x49d2, {0xa6, 0x7a, 0x53, 0x65, 0x12, 0xe2, 0xcd, 0xb9}};

struct IVoskProvider : public IUnknown {};

// The VSS context bit of a snapshot set that goes to VReplica.
constexpr std::uint32_t kVReplicaFlag = 0x00040000;

enum SnapshotInfoState : std::uint32_t {
  SNAPINFO_PREPARED = 1,
  SNAPINFO_SYNCED = 2,
  SNAPINFO_TAKEN = 3,
  SNAPINFO_EXPORTED = 4,
};

// One LUN of the current snapshot set.
struct SnapshotInfo {
  std::uint64_t ullSystemId;
  std::uint32_t nLunId;
  std::uint32_t nTaskId;
  std::uint32_t nSnapTag;
  std::uint32_t nSnapId;
  std::uint32_t nVReplica;
  std::uint32_t nState;
};

// One open link to an array: its descriptor as discovery found it, and the
// link handle.
struct SubsystemLink {
  std::uint8_t desc[RSCC_DESC_SIZE];
  rscc_link hLink;
};

// The records' key and event source of a provider made without them (the
// tests').
inline constexpr wchar_t kDefaultRecordsKey[] = L"SOFTWARE\\VoskVss\\Snapshots";
inline constexpr wchar_t kDefaultEventSource[] = L"Vosk VSS Hardware Provider";

class CVoskProvider final : public IVoskProvider,
                            public IVssHardwareSnapshotProvider,
                            public IVssProviderCreateSnapshotSet,
                            public IVssProviderNotifications {
 public:
  // `moduleLocks`, when given, counts this object as a lock on its module
  // for as long as it lives.
  // `recordsKey`: where, under HKLM, the provider keeps the durable records
  // of the snapshots it exported (snapshot_store.h).
  // `eventSource`: the source of its events in the Application log
  // (provider_events.h).
  explicit CVoskProvider(std::atomic<LONG>* moduleLocks = nullptr,
                         std::wstring recordsKey = kDefaultRecordsKey,
                         std::wstring eventSource = kDefaultEventSource);
  ~CVoskProvider();
  CVoskProvider(const CVoskProvider&) = delete;
  CVoskProvider& operator=(const CVoskProvider&) = delete;

  // IUnknown: answers IUnknown, IVoskProvider and the three VSS interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IVssHardwareSnapshotProvider.
  HRESULT STDMETHODCALLTYPE AreLunsSupported(LONG lLunCount, LONG lContext, VSS_PWSZ* rgwszDevices,
                                             VDS_LUN_INFORMATION* pLunInformation,
                                             BOOL* pbIsSupported) override;
  HRESULT STDMETHODCALLTYPE FillInLunInfo(VSS_PWSZ wszDeviceName, VDS_LUN_INFORMATION* pLunInfo,
                                          BOOL* pbIsSupported) override;
  HRESULT STDMETHODCALLTYPE BeginPrepareSnapshot(VSS_ID SnapshotSetId, VSS_ID SnapshotId,
                                                 LONG lContext, LONG lLunCount,
                                                 VSS_PWSZ* rgDeviceNames,
                                                 VDS_LUN_INFORMATION* rgLunInformation) override;
  HRESULT STDMETHODCALLTYPE GetTargetLuns(LONG lLunCount, VSS_PWSZ* rgDeviceNames,
                                          VDS_LUN_INFORMATION* rgSourceLuns,
                                          VDS_LUN_INFORMATION* rgDestinationLuns) override;
  HRESULT STDMETHODCALLTYPE LocateLuns(LONG lLunCount, VDS_LUN_INFORMATION* rgSourceLuns) override;
  HRESULT STDMETHODCALLTYPE OnLunEmpty(VSS_PWSZ wszDeviceName,
                                       VDS_LUN_INFORMATION* pInformation) override;

  // IVssProviderCreateSnapshotSet.
  HRESULT STDMETHODCALLTYPE EndPrepareSnapshots(VSS_ID SnapshotSetId) override;
  HRESULT STDMETHODCALLTYPE PreCommitSnapshots(VSS_ID SnapshotSetId) override;
  HRESULT STDMETHODCALLTYPE CommitSnapshots(VSS_ID SnapshotSetId) override;
  HRESULT STDMETHODCALLTYPE PostCommitSnapshots(VSS_ID SnapshotSetId,
                                                LONG lSnapshotsCount) override;
  HRESULT STDMETHODCALLTYPE PreFinalCommitSnapshots(VSS_ID SnapshotSetId) override;
  HRESULT STDMETHODCALLTYPE PostFinalCommitSnapshots(VSS_ID SnapshotSetId) override;
  HRESULT STDMETHODCALLTYPE AbortSnapshots(VSS_ID SnapshotSetId) override;

  // IVssProviderNotifications.
  HRESULT STDMETHODCALLTYPE OnLoad(IUnknown* pCallback) override;
  HRESULT STDMETHODCALLTYPE OnUnload(BOOL bForceUnload) override;

  // The snapshot set's state and records, as they are now: for diagnostics
  // and tests.
  LONG SnapshotSetState();
  std::vector<SnapshotInfo> SnapshotRecords();

 private:
  // The state gate of EndPrepareSnapshots to PostCommitSnapshots: true when
  // m_state is `required` and the set id is m_snapshotSetId; otherwise the
  // set is aborted (state 13). REQUIRES: m_cs held.
  [[nodiscard]] bool PassStateGate(const char* scope, LONG required, const VSS_ID& SnapshotSetId);

  // REQUIRES: m_cs held, for every operation below.
  [[nodiscard]] bool GetLunId(const VDS_LUN_INFORMATION& info, std::uint32_t& nLunId,
                              std::uint64_t* pullSystemId);
  void DeleteAbortedSnapshots();
  [[nodiscard]] bool DeleteSnapshot(std::uint64_t ullSystemId, std::uint32_t nLunId);
  rscc_link LookupLink(std::uint64_t ullSystemId);
  [[nodiscard]] bool DiscoverSubsystem(std::optional<std::uint64_t> wantedSystemId,
                                       std::uint8_t* subsystemProp);
  void DisconnectSubsystem();
  [[nodiscard]] bool GetLunProp(std::uint64_t ullSystemId, std::uint32_t nLunId,
                                std::uint8_t* lunProp);
  [[nodiscard]] bool IsLunIncluded(std::uint64_t ullSystemId, std::uint32_t nLunId);
  [[nodiscard]] bool PrepareSnapshotSpace(std::uint64_t ullSystemId, std::uint32_t nLunId);
  [[nodiscard]] bool IsMaxSnapshotsReached(std::uint64_t ullSystemId, std::uint32_t nLunId);
  [[nodiscard]] bool SynchronizeLunCache(std::uint64_t ullSystemId, std::uint32_t nLunId,
                                         std::uint32_t& nTaskId);
  [[nodiscard]] bool IsCacheSynchronized(const SnapshotInfo& info);
  [[nodiscard]] bool TakeSnapshot(std::uint64_t ullSystemId, std::uint32_t nLunId,
                                  std::uint32_t& nSnapTag, std::uint32_t& nTaskId);
  void HandToReplication(const SnapshotInfo& info, HRESULT& result);
  [[nodiscard]] std::uint32_t IsSnapshotDone(std::uint64_t ullSystemId, std::uint32_t nLunId);
  [[nodiscard]] bool WaitForSnapshot(std::uint64_t ullSystemId, std::uint32_t nLunId);
  [[nodiscard]] bool ExportSnapshot(std::uint64_t ullSystemId, std::uint32_t nLunId);
  [[nodiscard]] bool GetSnapshotId(std::uint64_t ullSystemId, std::uint32_t nLunId,
                                   std::uint32_t& nSnapId);
  [[nodiscard]] HRESULT DescribeTarget(const VDS_LUN_INFORMATION& source,
                                       VDS_LUN_INFORMATION& destination);
  SnapshotInfo* FindRecord(std::uint64_t ullSystemId, std::uint32_t nLunId);
  [[nodiscard]] bool IsSnapshotExported(std::uint64_t ullSystemId, std::uint32_t nSnapId);
  [[nodiscard]] bool GetSourceLun(std::uint64_t ullSystemId, std::uint32_t nSnapId,
                                  std::uint32_t* pnLunId);
  [[nodiscard]] bool AttachAddress(std::uint64_t ullSystemId, std::uint32_t nSnapId);
  [[nodiscard]] HRESULT FillIn(VDS_LUN_INFORMATION& info, BOOL& supported);
  void Unload();

  // The durable records, for snapshot LUNs of an earlier set or process.
  void RecordExport(const SnapshotInfo& info);
  // The durable record of the snapshot LUN, with a link to its array; none
  // (after a trace line) when there is none to trust or no link.
  [[nodiscard]] std::optional<vosk::provider::DurableSnapshot> FindDurable(
      const char* scope, std::uint64_t ullSystemId, std::uint32_t nSnapId);
  [[nodiscard]] HRESULT DeleteDurable(const vosk::provider::DurableSnapshot& snapshot);

  VSS_ID m_snapshotSetId;
  std::atomic<LONG> m_state;  // also read before m_cs is taken, by AbortSnapshots
  std::recursive_mutex m_cs;
  std::vector<SnapshotInfo> m_vSnapshotInfo;
  std::vector<SubsystemLink> m_vLinks;
  const vosk::provider::SnapshotStore m_store;
  const std::wstring m_eventSource;
  std::atomic<ULONG> m_refCount{0};
  std::atomic<LONG>* m_moduleLocks;
};
