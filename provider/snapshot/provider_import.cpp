// Snapshot LUNs after the set: attaching them to the host, recognising them
// when they arrive as disks, and deleting a snapshot whose LUN is empty.
#include "provider/snapshot/lun_info.h"
#include "provider/snapshot/provider_events.h"
#include "provider/snapshot/provider_messages.h"
#include "provider/snapshot/provider_trace_points.h"
#include "provider/snapshot/vosk_provider.h"

using vosk::provider::NoteFailure;
using vosk::provider::ReportedCall;

// A record counts only if its state is SNAPINFO_EXPORTED and both the array id and the snapshot id
// match; prepared or taken records never match.
bool CVoskProvider::IsSnapshotExported(std::uint64_t ullSystemId, std::uint32_t nSnapId) {
  for (const SnapshotInfo& info : m_vSnapshotInfo) {
    if (info.nState == SNAPINFO_EXPORTED && info.ullSystemId == ullSystemId &&
        info.nSnapId == nSnapId) {
      return true;
    }
  }
  return false;
}

// Uses the same match as IsSnapshotExported, but also hands back the first matching record's
// source LUN id. A null pnLunId only tests whether a match exists.
bool CVoskProvider::GetSourceLun(std::uint64_t ullSystemId, std::uint32_t nSnapId,
                                 std::uint32_t* pnLunId) {
  for (std::size_t i = 0; i < m_vSnapshotInfo.size(); ++i) {
    const SnapshotInfo& info = m_vSnapshotInfo[i];
    PTRACE_FULL("GetSourceLun", "m_vSnapshotInfo[%d] = (state=%x, systemId=%llx, snapId=%x)\n",
                static_cast<int>(i), info.nState, static_cast<unsigned long long>(info.ullSystemId),
                info.nSnapId);
    if (info.nState == SNAPINFO_EXPORTED && info.ullSystemId == ullSystemId &&
        info.nSnapId == nSnapId) {
      if (pnLunId != nullptr) *pnLunId = info.nLunId;
      return true;
    }
  }
  return false;
}

// Returns false when no link is known for the array, and also when the attach returns anything but
// RSCC_OK.
bool CVoskProvider::AttachAddress(std::uint64_t ullSystemId, std::uint32_t nSnapId) {
  rscc_link link = LookupLink(ullSystemId);
  if (link == nullptr) {
    PTRACE("AttachAddress", "can't find link %x%08x\n", SYSTEM_ID_HALVES(ullSystemId));
    return false;
  }
  return RSCC_attach_address(link, nSnapId) == RSCC_OK;
}

// As the event tests show, a failure returned from this body appears as one event naming
// "LocateLuns", carrying the kind given to NoteFailure.
HRESULT CVoskProvider::LocateLuns(LONG lLunCount, VDS_LUN_INFORMATION* rgSourceLuns) {
  return ReportedCall(m_eventSource, "LocateLuns", [&]() -> HRESULT {
    // m_cs serialises this call with the provider's other calls, all of which read or change
    // m_vSnapshotInfo.
    std::lock_guard lock(m_cs);
    // The count is checked before the pointer, so a count of zero with a null array still
    // succeeds.
    if (lLunCount <= 0) return S_OK;
    if (rgSourceLuns == nullptr) return E_POINTER;
    // The loop stops at the first LUN that fails. Earlier LUNs stay attached; the call does not
    // detach them.
    for (LONG i = 0; i < lLunCount; ++i) {
      std::uint32_t snapId = 0;
      std::uint64_t system = 0;
      if (!GetLunId(rgSourceLuns[i], snapId, &system)) {
        PTRACE("LocateLuns", "can't get LUN IDs\n");
        // The LUN could not be identified, so no array or LUN is passed to the event.
        NoteFailure(MSG_LUN_NOT_IDENTIFIED);
        return VSS_E_PROVIDER_VETO;
      }
      // A LUN qualifies if this object exported it. Failing that, a durable record from an earlier
      // set, object or process also qualifies.
      if (!IsSnapshotExported(system, snapId) && !FindDurable("LocateLuns", system, snapId)) {
        PTRACE("LocateLuns", "can't get snapshot ID, %08x\n", snapId);
        NoteFailure(MSG_LUN_NOT_IDENTIFIED, system, snapId);
        return VSS_E_PROVIDER_VETO;
      }
      if (!AttachAddress(system, snapId)) {
        PTRACE("LocateLuns", "failed to attach address, %08x\n", snapId);
        NoteFailure(MSG_ARRAY_COMMAND_FAILED, system, snapId);
        return VSS_E_PROVIDER_VETO;
      }
      PTRACE_FULL("LocateLuns", "success to attaching address (SystemId=%llx, LunId=%x)\n",
                  static_cast<unsigned long long>(system), snapId);
    }
    return S_OK;
  });
}

// Any disk FillIn cannot identify comes back with S_OK and *pbIsSupported FALSE; VSS then leaves
// that disk alone.
HRESULT CVoskProvider::FillInLunInfo(VSS_PWSZ, VDS_LUN_INFORMATION* pLunInfo, BOOL* pbIsSupported) {
  return ReportedCall(m_eventSource, "FillInLunInfo", [&]() -> HRESULT {
    PTRACE_FULL("FillInLunInfo", "start\n");
    std::lock_guard lock(m_cs);
    // Both pointers are checked before anything is written, so a null argument changes nothing.
    if (pLunInfo == nullptr || pbIsSupported == nullptr) return E_POINTER;
    *pbIsSupported = FALSE;
    return FillIn(*pLunInfo, *pbIsSupported);
  });
}

// The record is rewritten only when the LUN ids parse, an exported or durable record names the
// snapshot, and the array returns its properties. Otherwise the record is returned untouched with
// S_OK.
HRESULT CVoskProvider::FillIn(VDS_LUN_INFORMATION& info, BOOL& supported) {
  std::uint32_t snapId = 0;
  std::uint64_t system = 0;
  if (!GetLunId(info, snapId, &system)) {
    PTRACE("FillInLunInfo", "can't get LUN IDs\n");
    return S_OK;
  }
  PTRACE_WORDED(
      "FillInLunInfo",
      ("ullSystemId=%llx, nSnapId=%08x\n", static_cast<unsigned long long>(system), snapId),
      ("LUN: %08x\n", snapId));
  if (!GetSourceLun(system, snapId, nullptr) && !FindDurable("FillInLunInfo", system, snapId)) {
    PTRACE("FillInLunInfo", "can't get source LUN, %08x\n", snapId);
    return S_OK;
  }
  std::uint8_t lunProp[RSCC_LUN_PROP_SIZE] = {};
  if (!GetLunProp(system, snapId, lunProp)) {
    PTRACE("FillInLunInfo", "can't snapshot prop, %08x\n", snapId);
    return S_OK;
  }
  // The identity rules go first: when the allocator cannot hold the new
  // serial number they leave the record as VSS passed it.
  if (!vosk::provider::ApplySnapshotIdentity(info, snapId, lunProp,
                                             vosk::provider::IdentityCaller::kFillInLunInfo,
                                             "CVoskProvider::FillInLunInfo")) {
    // The return comes before supported is set, so a full allocator leaves the disk reported as
    // unsupported and its record unchanged.
    return E_OUTOFMEMORY;
  }
  info.m_version = VER_VDS_LUN_INFORMATION;
  info.m_DeviceType = 0;
  info.m_DeviceTypeModifier = 0;
  info.m_bCommandQueueing = TRUE;
  info.m_diskSignature = GUID_NULL;
  // Each interconnect's port and address buffers are freed before the array itself. The null check
  // guards against a nonzero count with no array. The count is then zeroed, so the disk goes back
  // with no interconnects.
  for (std::uint32_t i = 0; info.m_rgInterconnects != nullptr && i < info.m_cInterconnects; ++i) {
    CoTaskMemFree(info.m_rgInterconnects[i].m_pbPort);
    CoTaskMemFree(info.m_rgInterconnects[i].m_pbAddress);
  }
  CoTaskMemFree(info.m_rgInterconnects);
  info.m_rgInterconnects = nullptr;
  info.m_cInterconnects = 0;
  supported = TRUE;
  PTRACE_FULL("FillInLunInfo", "end\n");
  return S_OK;
}

// The in-memory exported record is tried first; the durable store is consulted only when this
// object has no such record.
HRESULT CVoskProvider::OnLunEmpty(VSS_PWSZ, VDS_LUN_INFORMATION* pInformation) {
  return ReportedCall(m_eventSource, "OnLunEmpty", [&]() -> HRESULT {
    std::lock_guard lock(m_cs);
    std::uint32_t snapId = 0, lun = 0;
    std::uint64_t system = 0;
    // A null record is treated exactly like one whose ids cannot be read.
    if (pInformation == nullptr || !GetLunId(*pInformation, snapId, &system)) {
      PTRACE("OnLunEmpty", "can't get LUN IDs\n");
      NoteFailure(MSG_LUN_NOT_IDENTIFIED);
      return VSS_E_PROVIDER_VETO;
    }
    if (!GetSourceLun(system, snapId, &lun)) {
      // A snapshot of an earlier set, object or process.
      if (const auto durable = FindDurable("OnLunEmpty", system, snapId)) {
        // The durable path's result goes straight back to VSS, with no NoteFailure of its own
        // here.
        return DeleteDurable(*durable);
      }
      PTRACE("OnLunEmpty", "can't get source LUN, %08x\n", snapId);
      NoteFailure(MSG_LUN_NOT_IDENTIFIED, system, snapId);
      return VSS_E_PROVIDER_VETO;
    }
    // The delete is addressed by array and source LUN. The tests show that afterwards the record
    // returns to SNAPINFO_PREPARED, even when the delete fails, so a second OnLunEmpty for the
    // same disk no longer finds it.
    if (!DeleteSnapshot(system, lun)) {
      PTRACE("OnLunEmpty", "failed to delete snapshot, %08x\n", lun);
      NoteFailure(MSG_SNAPSHOT_NOT_DELETED, system, snapId);
      return VSS_E_PROVIDER_VETO;
    }
    return S_OK;
  });
}
