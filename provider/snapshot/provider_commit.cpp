// Taking the snapshots of a set, handing VReplica snapshots to replication,
// and exporting and describing the snapshot LUNs.
#include <cstring>

#include "base/byte_order.h"
#include "com/lun_information.h"
#include "provider/snapshot/lun_info.h"
#include "provider/snapshot/provider_clock.h"
#include "provider/snapshot/provider_events.h"
#include "provider/snapshot/provider_messages.h"
#include "provider/snapshot/provider_trace_points.h"
#include "provider/snapshot/snapshot_name.h"
#include "provider/snapshot/vosk_provider.h"

using vosk::provider::NoteFailure;
using vosk::provider::ReportedCall;

namespace {

// Each check follows a one-second sleep, so 299 checks wait just under five minutes. After that
// the snapshot is handed over anyway.
constexpr std::uint32_t kReplicationCheckMilliseconds = 1000;
constexpr int kMaxReplicationChecks = 299;
constexpr std::uint32_t kSnapshotPollMilliseconds = 10;
// A snapshot task that has not finished after this many tests (a minute) is
// taken as lost, so that an array that stops answering cannot hold the
// provider's lock for ever.
constexpr int kMaxSnapshotPolls = 6000;

}  // namespace

// Returns the first record whose array and LUN both match, or null when the set holds no such LUN.
SnapshotInfo* CVoskProvider::FindRecord(std::uint64_t ullSystemId, std::uint32_t nLunId) {
  for (SnapshotInfo& info : m_vSnapshotInfo) {
    if (info.ullSystemId == ullSystemId && info.nLunId == nLunId) return &info;
  }
  return nullptr;
}

// The snapshot is named from the current clock's seconds, so a test clock fixes the name. The out
// parameters are written only on success.
bool CVoskProvider::TakeSnapshot(std::uint64_t ullSystemId, std::uint32_t nLunId,
                                 std::uint32_t& nSnapTag, std::uint32_t& nTaskId) {
  rscc_link link = LookupLink(ullSystemId);
  if (link == nullptr) {
    PTRACE("TakeSnapshot", "can't find link %x%08x\n", SYSTEM_ID_HALVES(ullSystemId));
    return false;
  }
  const std::string name =
      vosk::provider::SnapshotName(vosk::provider::CurrentProviderClock().NowSeconds());
  std::uint32_t tag = 0, task = 0;
  if (RSCC_take_snapshot(link, nLunId, name.c_str(), &tag, &task) != RSCC_OK) return false;
  nSnapTag = tag;
  nTaskId = task;
  return true;
}

// Polling stops at the first answer other than not-ready, error answers included. After the last
// check, only a trace line marks the timeout, and the replicate-and-delete command is sent
// regardless. Only a refused command changes result, to E_OUTOFMEMORY; on success result keeps the
// caller's value.
void CVoskProvider::HandToReplication(const SnapshotInfo& info, HRESULT& result) {
  rscc_link link = LookupLink(info.ullSystemId);
  auto& clock = vosk::provider::CurrentProviderClock();
  for (int attempt = 1; attempt <= kMaxReplicationChecks; ++attempt) {
    clock.Sleep(kReplicationCheckMilliseconds);
    if (RSCC_replicate_check(link, info.nLunId, info.nSnapTag) != RSCC_E_NOT_READY) break;
    if (attempt == kMaxReplicationChecks) PTRACE("CommitSnapshots", "snap timeout\n");
  }
  if (RSCC_replicate_delete(link, info.nLunId, info.nSnapTag) != RSCC_OK) {
    PTRACE("CommitSnapshots", "There is not support Replicate and delete snapshot\n");
    result = E_OUTOFMEMORY;
    return;
  }
  PTRACE("CommitSnapshots", "snapshot %08x / %08x exported from LUN %08x, tag %08x\n",
         SYSTEM_ID_HALVES(info.ullSystemId), info.nLunId, info.nSnapTag);
}

// Only a precommitted set passes the gate. Records are taken in order, and the first failure
// vetoes the whole set and leaves the later records untaken.
HRESULT CVoskProvider::CommitSnapshots(VSS_ID SnapshotSetId) {
  return ReportedCall(m_eventSource, "CommitSnapshots", [&]() -> HRESULT {
    std::lock_guard lock(m_cs);
    if (!PassStateGate("CVoskProvider::CommitSnapshots", VSS_SS_PRECOMMITTED, SnapshotSetId)) {
      return VSS_E_PROVIDER_VETO;
    }
    m_state = VSS_SS_COMMITTED;
    // The writes are held: the take commands alone go to the arrays, and
    // the trace file is written once they are done. A VReplica snapshot is
    // handed to replication when it is exported, after the writes are let go.
    HOLD_TRACE_LINES();
    for (SnapshotInfo& info : m_vSnapshotInfo) {
      if (!TakeSnapshot(info.ullSystemId, info.nLunId, info.nSnapTag, info.nTaskId)) {
        PTRACE("CommitSnapshots", "take snapshot failed, %08x\n", info.nLunId);
        NoteFailure(MSG_ARRAY_COMMAND_FAILED, info.ullSystemId, info.nLunId);
        return VSS_E_PROVIDER_VETO;
      }
      PTRACE("CommitSnapshots", "take snapshot done, tag %08x, LUN %08x\n", info.nSnapTag,
             info.nLunId);
      // IsSnapshotDone and ExportSnapshot act only on records in this state.
      info.nState = SNAPINFO_TAKEN;
    }
    return S_OK;
  });
}

// A missing link answers finished, so waiting stops and the export then fails on the same missing
// link. A missing or untaken record answers running, which WaitForSnapshot turns into an immediate
// return.
std::uint32_t CVoskProvider::IsSnapshotDone(std::uint64_t ullSystemId, std::uint32_t nLunId) {
  rscc_link link = LookupLink(ullSystemId);
  if (link == nullptr) {
    PTRACE("IsSnapshotDone", "can't find link %x%08x\n", SYSTEM_ID_HALVES(ullSystemId));
    return RSCC_TASK_FINISHED;
  }
  const SnapshotInfo* record = FindRecord(ullSystemId, nLunId);
  if (record == nullptr) {
    PTRACE("IsSnapshotDone", "can't match LUN %08x\n", nLunId);
    return RSCC_TASK_RUNNING;
  }
  if (record->nState != SNAPINFO_TAKEN) return RSCC_TASK_RUNNING;
  return RSCC_task_done(link, record->nTaskId);
}

// Polls until the snapshot of the LUN has finished. A LUN without a taken
// record has nothing to wait for (its export then fails), and a snapshot
// that does not finish within the bound is given up.
bool CVoskProvider::WaitForSnapshot(std::uint64_t ullSystemId, std::uint32_t nLunId) {
  auto& clock = vosk::provider::CurrentProviderClock();
  // Each running answer counts as one poll. The bound is tested before the sleep, so the 6000th
  // poll gives up without sleeping again.
  for (int poll = 1; IsSnapshotDone(ullSystemId, nLunId) == RSCC_TASK_RUNNING; ++poll) {
    const SnapshotInfo* record = FindRecord(ullSystemId, nLunId);
    if (record == nullptr || record->nState != SNAPINFO_TAKEN) return true;
    if (poll == kMaxSnapshotPolls) {
      PTRACE("GetTargetLuns", "snapshot not finished in time, %08x\n", nLunId);
      return false;
    }
    clock.Sleep(kSnapshotPollMilliseconds);
  }
  return true;
}

// Only a taken record can be exported. Success moves it to exported, so a second export of the
// same LUN fails on its state.
bool CVoskProvider::ExportSnapshot(std::uint64_t ullSystemId, std::uint32_t nLunId) {
  rscc_link link = LookupLink(ullSystemId);
  if (link == nullptr) {
    PTRACE("ExportSnapshot", "can't find link %x%08x\n", SYSTEM_ID_HALVES(ullSystemId));
    return false;
  }
  SnapshotInfo* record = FindRecord(ullSystemId, nLunId);
  if (record == nullptr) {
    PTRACE("ExportSnapshot", "can't match LUN %08x\n", nLunId);
    return false;
  }
  if (record->nState != SNAPINFO_TAKEN) {
    PTRACE("ExportSnapshot", "invalid state %d of LUN %08x\n", static_cast<int>(record->nState),
           nLunId);
    return false;
  }
  std::uint32_t snapId = 0;
  if (RSCC_export_snapshot(link, nLunId, record->nSnapTag, &snapId) != RSCC_OK) return false;
  record->nSnapId = snapId;
  record->nState = SNAPINFO_EXPORTED;
  PTRACE("ExportSnapshot", "snapshot %08x exported from LUN %08x, tag %08x\n", snapId, nLunId,
         record->nSnapTag);
  RecordExport(*record);
  return true;
}

// Matches only exported records, so it succeeds only after ExportSnapshot has.
bool CVoskProvider::GetSnapshotId(std::uint64_t ullSystemId, std::uint32_t nLunId,
                                  std::uint32_t& nSnapId) {
  for (const SnapshotInfo& info : m_vSnapshotInfo) {
    if (info.ullSystemId == ullSystemId && info.nLunId == nLunId &&
        info.nState == SNAPINFO_EXPORTED) {
      nSnapId = info.nSnapId;
      return true;
    }
  }
  return false;
}

// One index of GetTargetLuns: exports the source's snapshot and describes
// its LUN in `destination`.
HRESULT CVoskProvider::DescribeTarget(const VDS_LUN_INFORMATION& source,
                                      VDS_LUN_INFORMATION& destination) {
  // Steps for one LUN, each of which can end it: identify the source from its vendor identifier,
  // and wait for its snapshot. Hand a VReplica snapshot to replication, then export the snapshot
  // and read its id and property record. Finally, copy the source description and give it the
  // snapshot's identity.
  std::uint32_t lun = 0;
  std::uint64_t system = 0;
  if (!GetLunId(source, lun, &system)) {
    PTRACE("GetTargetLuns", "can't get LUN IDs\n");
    NoteFailure(MSG_LUN_NOT_IDENTIFIED);
    return VSS_E_PROVIDER_VETO;
  }
  PTRACE("GetTargetLuns", "check snapshot, ullSystemId=%llx, nLunId=%08x\n",
         static_cast<unsigned long long>(system), lun);
  if (!WaitForSnapshot(system, lun)) {
    NoteFailure(MSG_SNAPSHOT_NOT_FINISHED, system, lun);
    return VSS_E_PROVIDER_VETO;
  }
  // Only records whose nVReplica has the kVReplicaFlag bit set go through replication before
  // export.
  if (const SnapshotInfo* record = FindRecord(system, lun);
      record != nullptr && (record->nVReplica & kVReplicaFlag) != 0) {
    HRESULT handed = S_OK;
    HandToReplication(*record, handed);
    if (FAILED(handed)) {
      // The set is given up once it is made, where an abort deletes nothing:
      // the snapshot the array would not take goes now.
      (void)DeleteSnapshot(system, lun);
      NoteFailure(MSG_REPLICATION_REFUSED, system, lun);
      return handed;
    }
  }
  if (!ExportSnapshot(system, lun)) {
    PTRACE("GetTargetLuns", "can't export snapshot, %08x\n", lun);
    NoteFailure(MSG_ARRAY_COMMAND_FAILED, system, lun);
    return VSS_E_PROVIDER_VETO;
  }
  std::uint32_t snapId = 0;
  if (!GetSnapshotId(system, lun, snapId)) {
    PTRACE("GetTargetLuns", "can't get snapshot ID, %08x\n", lun);
    NoteFailure(MSG_ARRAY_COMMAND_FAILED, system, lun);
    return VSS_E_PROVIDER_VETO;
  }
  PTRACE("GetTargetLuns", "nLunId=%08x, snapshot ID: %08x\n", lun, snapId);
  std::uint8_t lunProp[RSCC_LUN_PROP_SIZE] = {};
  if (!GetLunProp(system, snapId, lunProp)) {
    PTRACE("GetTargetLuns", "can't snapshot prop, %08x\n", snapId);
    NoteFailure(MSG_ARRAY_COMMAND_FAILED, system, snapId);
    return VSS_E_PROVIDER_VETO;
  }
  PTRACE_FULL("GetTargetLuns", "LUN %x prop (vd_id=%u, wwn=%llx, vd_name=%.*s)\n", snapId,
              vosk::ReadLe32(lunProp + RSCC_LUN_PROP_VD_ID),
              static_cast<unsigned long long>(vosk::ReadLe64(lunProp + RSCC_LUN_PROP_WWN)),
              FIELD_TEXT(lunProp, RSCC_LUN_PROP_VD_NAME, RSCC_LUN_PROP_VD_NAME_SIZE));
  // Interconnects are left out of the copy. The version and disk signature are then set
  // independently of the source's, and ApplySnapshotIdentity rewrites the identifiers and the
  // serial.
  if (!vosk::CopyLunInformation(destination, source, vosk::Interconnects::kLeaveOut)) {
    PTRACE("GetTargetLuns", "failed to copy LUN info, %08x\n", lun);
    return E_OUTOFMEMORY;
  }
  destination.m_version = VER_VDS_LUN_INFORMATION;
  destination.m_diskSignature = GUID_NULL;
  if (!vosk::provider::ApplySnapshotIdentity(destination, snapId, lunProp,
                                             vosk::provider::IdentityCaller::kGetTargetLuns,
                                             "CVoskProvider::GetTargetLuns")) {
    PTRACE("GetTargetLuns", "failed to copy LUN info, %08x\n", lun);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The path array is never read. A count of zero or less succeeds before the pointers are checked.
HRESULT CVoskProvider::GetTargetLuns(LONG lLunCount, VSS_PWSZ*, VDS_LUN_INFORMATION* rgSourceLuns,
                                     VDS_LUN_INFORMATION* rgDestinationLuns) {
  return ReportedCall(m_eventSource, "GetTargetLuns", [&]() -> HRESULT {
    std::lock_guard lock(m_cs);
    if (lLunCount <= 0) return S_OK;
    if (rgSourceLuns == nullptr || rgDestinationLuns == nullptr) return E_POINTER;
    // Destination i is filled from source i, and the first result other than S_OK stops the loop.
    for (LONG i = 0; i < lLunCount; ++i) {
      const HRESULT result = DescribeTarget(rgSourceLuns[i], rgDestinationLuns[i]);
      if (result != S_OK) {
        PTRACE("GetTargetLuns", "failed ..\n");
        // On failure every destination entry up to lLunCount is freed, including those not yet
        // reached, so the caller never receives a partial result.
        for (LONG j = 0; j < lLunCount; ++j) vosk::FreeLunInformation(rgDestinationLuns[j]);
        return result;
      }
    }
    return S_OK;
  });
}
