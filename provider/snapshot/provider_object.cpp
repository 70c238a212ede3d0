// CVoskProvider's object, its snapshot-set state machine, the clean-up of an
// aborted set, and the notifications.
#include <cstring>

#include "provider/snapshot/provider_events.h"
#include "provider/snapshot/provider_messages.h"
#include "provider/snapshot/provider_trace_points.h"
#include "provider/snapshot/vosk_provider.h"

using vosk::provider::NoteFailure;
using vosk::provider::ReportedCall;

// The set starts with no ID and in VSS_SS_UNKNOWN, so the first BeginPrepareSnapshot only clears
// the (empty) records. When a module lock counter is given, it is raised here and lowered in the
// destructor, so the count covers each object's whole life.
CVoskProvider::CVoskProvider(std::atomic<LONG>* moduleLocks, std::wstring recordsKey,
                             std::wstring eventSource)
    : m_snapshotSetId(GUID_NULL),
      m_state(VSS_SS_UNKNOWN),
      m_store(std::move(recordsKey)),
      m_eventSource(std::move(eventSource)),
      m_moduleLocks(moduleLocks) {
  if (m_moduleLocks != nullptr) ++*m_moduleLocks;
}

// Unload runs before DisconnectSubsystem because deleting an unfinished set's snapshots needs the
// array links that DisconnectSubsystem closes. Unload takes m_cs itself and has released it before
// the lock below is taken.
CVoskProvider::~CVoskProvider() {
  try {
    Unload();
    std::lock_guard lock(m_cs);
    DisconnectSubsystem();
  } catch (...) {
    // The object goes all the same; there is nobody to report to.
  }
  // This lies outside the try block, so the module lock count is lowered even when clean-up
  // throws.
  if (m_moduleLocks != nullptr) --*m_moduleLocks;
}

HRESULT CVoskProvider::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  // IUnknown gets the same IVoskProvider pointer as IID_IVoskProvider, so every query for IUnknown
  // yields one identity. Only a successful match adds a reference, and an unknown IID leaves the
  // out pointer null.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVoskProvider)) {
    *ppvObject = static_cast<IVoskProvider*>(this);
  } else if (IsEqualIID(riid, IID_IVssHardwareSnapshotProvider)) {
    *ppvObject = static_cast<IVssHardwareSnapshotProvider*>(this);
  } else if (IsEqualIID(riid, IID_IVssProviderCreateSnapshotSet)) {
    *ppvObject = static_cast<IVssProviderCreateSnapshotSet*>(this);
  } else if (IsEqualIID(riid, IID_IVssProviderNotifications)) {
    *ppvObject = static_cast<IVssProviderNotifications*>(this);
  } else {
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CVoskProvider::AddRef() { return ++m_refCount; }

ULONG CVoskProvider::Release() {
  // The count is copied before any delete, so nothing of the freed object is read afterwards.
  const ULONG left = --m_refCount;
  if (left == 0) delete this;
  return left;
}

// Both accessors read under m_cs. SnapshotRecords returns a copy, which callers may keep while the
// provider goes on changing its records.
LONG CVoskProvider::SnapshotSetState() {
  std::lock_guard lock(m_cs);
  return m_state;
}

std::vector<SnapshotInfo> CVoskProvider::SnapshotRecords() {
  std::lock_guard lock(m_cs);
  return m_vSnapshotInfo;
}

// Callers hold m_cs. The check fails when the state is not the one the step expects, or when the
// set ID differs from the one BeginPrepareSnapshot stored. For example, EndPrepareSnapshots called
// twice finds VSS_SS_PREPARED instead of VSS_SS_PREPARING. In either case the whole set is
// aborted: taken snapshots are deleted, the records are cleared and the state becomes
// VSS_SS_ABORTED. The caller then only has to return the veto.
bool CVoskProvider::PassStateGate(const char* scope, LONG required, const VSS_ID& SnapshotSetId) {
  if (m_state != required) {
    TRACE_LINE(scope, "called out of order.\n");
  } else if (!IsEqualGUID(SnapshotSetId, m_snapshotSetId)) {
    TRACE_LINE(scope, "unexpected snapshot set ID.\n");
  } else {
    return true;
  }
  (void)scope;
  NoteFailure(MSG_CALL_OUT_OF_ORDER);
  DeleteAbortedSnapshots();
  m_state = VSS_SS_ABORTED;
  return false;
}

HRESULT CVoskProvider::PreCommitSnapshots(VSS_ID SnapshotSetId) {
  return ReportedCall(m_eventSource, "PreCommitSnapshots", [&]() -> HRESULT {
    std::lock_guard lock(m_cs);
    // The move from VSS_SS_PREPARED to VSS_SS_PRECOMMITTED happens only under the lock and after
    // the gate, so a step out of order aborts the set instead of advancing it.
    if (!PassStateGate("CVoskProvider::PreCommitSnapshots", VSS_SS_PREPARED, SnapshotSetId)) {
      return VSS_E_PROVIDER_VETO;
    }
    m_state = VSS_SS_PRECOMMITTED;
    return S_OK;
  });
}

HRESULT CVoskProvider::PostCommitSnapshots(VSS_ID SnapshotSetId, LONG) {
  return ReportedCall(m_eventSource, "PostCommitSnapshots", [&]() -> HRESULT {
    PTRACE("PostCommitSnapshots", "start\n");
    std::lock_guard lock(m_cs);
    // This step expects VSS_SS_COMMITTED and ends the set in VSS_SS_CREATED. Its snapshots are
    // then left in place by AbortSnapshots, Unload and the next BeginPrepareSnapshot.
    if (!PassStateGate("CVoskProvider::PostCommitSnapshots", VSS_SS_COMMITTED, SnapshotSetId)) {
      return VSS_E_PROVIDER_VETO;
    }
    m_state = VSS_SS_CREATED;
    return S_OK;
  });
}

// Neither final-commit notification reads or changes the set state.
HRESULT CVoskProvider::PreFinalCommitSnapshots(VSS_ID) {
  return ReportedCall(m_eventSource, "PreFinalCommitSnapshots", [&]() -> HRESULT {
    PTRACE("PreFinalCommitSnapshots", "\n");
    return S_OK;
  });
}

HRESULT CVoskProvider::PostFinalCommitSnapshots(VSS_ID) {
  return ReportedCall(m_eventSource, "PostFinalCommitSnapshots", [&]() -> HRESULT {
    PTRACE("PostFinalCommitSnapshots", "\n");
    return S_OK;
  });
}

HRESULT CVoskProvider::AbortSnapshots(VSS_ID) {
  return ReportedCall(m_eventSource, "AbortSnapshots", [&]() -> HRESULT {
    // The state is read through load() before the lock is taken, for the trace only.
    PTRACE("AbortSnapshots", "start m_state=%08x\n", static_cast<unsigned>(m_state.load()));
    std::lock_guard lock(m_cs);
    // The set ID is not compared. A created set keeps its snapshots, and any other state is
    // aborted. With no records left, as after an earlier abort, this only sets the state again.
    // The call answers S_OK in every case.
    if (m_state != VSS_SS_CREATED) {
      DeleteAbortedSnapshots();
      m_state = VSS_SS_ABORTED;
    }
    PTRACE("AbortSnapshots", "result %08x\n", 0u);
    return S_OK;
  });
}

HRESULT CVoskProvider::OnLoad(IUnknown*) {
  return ReportedCall(m_eventSource, "OnLoad", [&]() -> HRESULT {
    PTRACE("OnLoad", "\n");
    return S_OK;
  });
}

HRESULT CVoskProvider::OnUnload(BOOL) {
  return ReportedCall(m_eventSource, "OnUnload", [&]() -> HRESULT {
    Unload();
    return S_OK;
  });
}

void CVoskProvider::Unload() {
  std::lock_guard lock(m_cs);
  // In UNKNOWN and ABORTED there is nothing left to delete, and a CREATED set's snapshots are
  // kept. Whatever the state, the set returns to UNKNOWN, so the next preparation starts afresh.
  if (m_state != VSS_SS_UNKNOWN && m_state != VSS_SS_CREATED && m_state != VSS_SS_ABORTED) {
    DeleteAbortedSnapshots();
  }
  m_state = VSS_SS_UNKNOWN;
  PTRACE("OnUnload", "result %08x\n", 0u);
}

// The caller holds m_cs. Records that are neither taken nor exported are skipped inside
// DeleteSnapshot, so a set aborted during preparation sends no delete command. Delete failures are
// ignored, and the records are cleared whatever happened.
void CVoskProvider::DeleteAbortedSnapshots() {
  PTRACE("DeleteAbortedSnapshots", "start\n");
  for (const SnapshotInfo& info : m_vSnapshotInfo) {
    PTRACE("DeleteAbortedSnapshots",
           "handing snapshot (LunId=%08x, SnapTag=%08x, SnapId=%08x, VReplica=%08x)\n", info.nLunId,
           info.nSnapTag, info.nSnapId, info.nVReplica);
    // A VReplica snapshot is handed to the array's replicate-and-delete as
    // it is exported; one that was not is deleted like any other.
    const bool handed = (info.nVReplica & kVReplicaFlag) != 0 && info.nState == SNAPINFO_EXPORTED;
    if (!handed) (void)DeleteSnapshot(info.ullSystemId, info.nLunId);
  }
  m_vSnapshotInfo.clear();
}

// The system ID is copied out of the descriptor with memcpy because it may sit unaligned. The
// first matching link wins. After DisconnectSubsystem nothing matches, and the answer is nullptr.
rscc_link CVoskProvider::LookupLink(std::uint64_t ullSystemId) {
  for (const SubsystemLink& link : m_vLinks) {
    std::uint64_t id;
    std::memcpy(&id, link.desc + RSCC_DESC_SYSTEM_ID, sizeof id);
    if (id == ullSystemId) return link.hLink;
  }
  return nullptr;
}

// Only the first record with this system and LUN is used, and only when it is TAKEN or EXPORTED.
// Its state is set to PREPARED before the array command is sent. For an exported snapshot the
// stored record, keyed by nSnapId, is also removed. A failed removal is only traced, and the call
// still answers true.
bool CVoskProvider::DeleteSnapshot(std::uint64_t ullSystemId, std::uint32_t nLunId) {
  rscc_link link = LookupLink(ullSystemId);
  if (link == nullptr) {
    PTRACE("DeleteSnapshot", "can't find link %x%08x\n", SYSTEM_ID_HALVES(ullSystemId));
    return false;
  }
  SnapshotInfo* record = nullptr;
  for (SnapshotInfo& info : m_vSnapshotInfo) {
    if (info.ullSystemId == ullSystemId && info.nLunId == nLunId) {
      record = &info;
      break;
    }
  }
  if (record == nullptr) {
    PTRACE("DeleteSnapshot", "can't match LUN %08x\n", nLunId);
    return false;
  }
  if (record->nState != SNAPINFO_TAKEN && record->nState != SNAPINFO_EXPORTED) return false;
  const bool exported = record->nState == SNAPINFO_EXPORTED;
  record->nState = SNAPINFO_PREPARED;
  if (RSCC_delete_snapshot(link, nLunId, record->nSnapTag) == RSCC_OK) {
    PTRACE("DeleteSnapshot", "delete snapshot done, (LunId=%08x, SnapTag=%08x)\n", nLunId,
           record->nSnapTag);
    if (exported) {
      if (const LONG removed = m_store.Remove(ullSystemId, record->nSnapId);
          removed != ERROR_SUCCESS) {
        PTRACE("DeleteSnapshot", "record of snapshot LUN %08x not removed, error %ld\n",
               record->nSnapId, static_cast<long>(removed));
      }
    }
    return true;
  }
  PTRACE("DeleteSnapshot", "delete snapshot %08x of LUN %08x failed\n", record->nSnapTag, nLunId);
  return false;
}
