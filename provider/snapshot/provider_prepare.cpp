// LUN support checks and preparation: discovery and links, LUN properties,
// snapshot space, the available-snapshot count, the cache synchronisation
// and the wait for it.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/byte_order.h"
#include "provider/snapshot/provider_clock.h"
#include "provider/snapshot/provider_events.h"
#include "provider/snapshot/provider_messages.h"
#include "provider/snapshot/provider_trace_points.h"
#include "provider/snapshot/vosk_provider.h"

using vosk::provider::NoteFailure;
using vosk::provider::ReportedCall;

namespace {

// The array reports LUN and volume group sizes in MiB, and this converts them to the byte count
// RSCC_set_snap_space takes.
constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint32_t kSyncPollMilliseconds = 100;
// A cache synchronisation that has not finished after this many tests (a
// minute) is taken as lost: the array stopped answering, or its task never
// ends, and VSS must not wait for ever with the provider's lock held.
constexpr int kMaxSyncPolls = 600;

// The enumeration cursor, which only the full trace set shows.
[[maybe_unused]] std::uint32_t ListCursor(rscc_list list) {
  std::uint32_t cursor;
  // The four bytes are copied in host order. memcpy is used because the offset into the list need
  // not be aligned.
  std::memcpy(&cursor, static_cast<const std::uint8_t*>(list) + RSCC_LIST_DESC_OFFSET, 4);
  return cursor;
}

std::uint64_t DescSystemId(const std::uint8_t* desc) {
  std::uint64_t id;
  std::memcpy(&id, desc + RSCC_DESC_SYSTEM_ID, sizeof id);
  return id;
}

// Makes room for one more element before anything is started that the
// element would own, so that the append itself cannot fail and nothing is
// left without an owner when memory runs out.
template <typename T>
[[nodiscard]] bool ReserveOneMore(std::vector<T>& records) {
  try {
    records.reserve(records.size() + 1);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// Every existing link is dropped first, so only the systems met in this walk stay linked. The walk
// reads descriptors until RSCC_enum_next fails, or until the wanted system has been met. With no
// wanted ID, every system is linked. subsystemProp is refilled by each new link, so afterwards it
// holds the properties of the last system linked in this walk. A failed reservation or link closes
// every link opened so far.
bool CVoskProvider::DiscoverSubsystem(std::optional<std::uint64_t> wantedSystemId,
                                      std::uint8_t* subsystemProp) {
  DisconnectSubsystem();
  rscc_list list = nullptr;
  std::uint32_t code = RSCC_discover_ex(0, &list);
  if (code != RSCC_OK) {
    PTRACE_WORDED("DiscoverSubsystem", ("failed, error code %u\n", code), ("failed\n"));
    DisconnectSubsystem();
    return false;
  }
  PTRACE_FULL("DiscoverSubsystem", "RSCC_discover_ex success\n");
  for (;;) {
    SubsystemLink link{};
    // RSCC_enum_next may change room, so it is reset to the full descriptor size on every pass.
    std::uint32_t room = RSCC_DESC_SIZE;
    code = RSCC_enum_next(list, link.desc, &room);
    if (code != RSCC_OK) {
      PTRACE_FULL(
          "DiscoverSubsystem", "RSCC_enum_next failed: desc_len=%d, desc_offset=%d\n",
          static_cast<int>(read_be32(static_cast<std::uint8_t*>(list) + RSCC_LIST_DESC_LEN)),
          static_cast<int>(ListCursor(list)));
      break;
    }
    const std::uint64_t systemId = DescSystemId(link.desc);
    // A system already linked in this walk, reported through a second path, is not opened twice.
    if (LookupLink(systemId) == nullptr) {
      if (!ReserveOneMore(m_vLinks)) {
        code = RSCC_E_NO_RESOURCES;
        PTRACE_WORDED("DiscoverSubsystem", ("failed, error code %u\n", code), ("failed\n"));
        (void)RSCC_close(list);
        DisconnectSubsystem();
        return false;
      }
      // The reservation above comes before this call, so the push_back below cannot throw while an
      // open link has no owner.
      const std::uint32_t open = RSCC_open_link(link.desc, subsystemProp, &link.hLink);
      if (open != RSCC_OK) {
        PTRACE("DiscoverSubsystem", "can't create link to system %x%08x\n",
               SYSTEM_ID_HALVES(systemId));
        PTRACE_WORDED("DiscoverSubsystem", ("failed, error code %u\n", open), ("failed\n"));
        (void)RSCC_close(list);
        DisconnectSubsystem();
        return false;
      }
      // The flags field is little-endian in the property block.
      const std::uint32_t flags = vosk::ReadLe32(subsystemProp + RSCC_SUBSYSTEM_PROP_FLAGS);
      PTRACE_WORDED(
          "DiscoverSubsystem",
          ("link to system %x%08x (name=%.*s, flags=%x)\n", SYSTEM_ID_HALVES(systemId),
           FIELD_TEXT(subsystemProp, RSCC_SUBSYSTEM_PROP_NAME, RSCC_SUBSYSTEM_PROP_NAME_SIZE),
           flags),
          ("link to system %x%08x\n", SYSTEM_ID_HALVES(systemId)));
      PTRACE("DiscoverSubsystem", "subsystem_propP.flags got, %08x\n", flags);
      (void)flags;  // read only by the trace
      m_vLinks.push_back(link);
    }
    PTRACE("DiscoverSubsystem", "Link and ullsys 0x%x 0x%x\n", static_cast<unsigned>(systemId),
           static_cast<unsigned>(wantedSystemId.value_or(0)));
    if (wantedSystemId && systemId == *wantedSystemId) {
      code = RSCC_OK;
      break;
    }
  }
  (void)RSCC_close(list);
  // This answers true when any link exists, even if the wanted system was never met. In that case
  // the LUN checks fail later, in GetLunProp.
  if (!m_vLinks.empty()) return true;
  PTRACE_WORDED("DiscoverSubsystem", ("failed, error code %u\n", code), ("failed\n"));
  DisconnectSubsystem();
  return false;
}

void CVoskProvider::DisconnectSubsystem() {
  for (const SubsystemLink& link : m_vLinks) {
    // A link that fails to close is traced and dropped from the list all the same.
    if (RSCC_close(link.hLink) != RSCC_OK) {
      PTRACE("DisconnectSubsystem", "failed to close link %x%08x\n",
             SYSTEM_ID_HALVES(DescSystemId(link.desc)));
    }
  }
  m_vLinks.clear();
}

bool CVoskProvider::GetLunProp(std::uint64_t ullSystemId, std::uint32_t nLunId,
                               std::uint8_t* lunProp) {
  rscc_link link = LookupLink(ullSystemId);
  if (link == nullptr) {
    PTRACE("GetLunProp", "can't even find a matched system, %x%08x\n",
           SYSTEM_ID_HALVES(ullSystemId));
    return false;
  }
  // room carries the buffer size in and the length returned by the array out. lunProp must hold
  // RSCC_LUN_PROP_SIZE bytes.
  std::uint32_t room = RSCC_LUN_PROP_SIZE;
  PTRACE_FULL("GetLunProp", "nPropLen = %u\n", room);
  const std::uint32_t code = RSCC_get_prop(link, RSCC_PROP_LUN, nLunId, lunProp, &room);
  if (code != RSCC_OK) {
    PTRACE_WORDED(
        "GetLunProp",
        ("can't get LUN prop, LunId = %08x, Error = %u, nPropLen = %u\n", nLunId, code, room),
        ("can't get LUN prop, %08x\n", nLunId));
    return false;
  }
  return true;
}

HRESULT CVoskProvider::AreLunsSupported(LONG lLunCount, LONG lContext, VSS_PWSZ*,
                                        VDS_LUN_INFORMATION* pLunInformation, BOOL* pbIsSupported) {
  return ReportedCall(m_eventSource, "AreLunsSupported", [&]() -> HRESULT {
    PTRACE_FULL("AreLunsSupported", "start (lLunCount=%d, lContext=%08x)\n",
                static_cast<int>(lLunCount), static_cast<unsigned>(lContext));
    std::lock_guard lock(m_cs);
    // *pbIsSupported is set to FALSE before any other check, so every early return and every
    // failed check below leaves it FALSE.
    if (pbIsSupported == nullptr) return E_POINTER;
    *pbIsSupported = FALSE;
    // A positive count with no LUN array is refused before any array command is sent.
    if (lLunCount > 0 && pLunInformation == nullptr) return E_POINTER;
    HRESULT result = S_OK;
    std::optional<std::uint64_t> wanted;
    std::uint32_t firstLun = 0;
    std::uint64_t firstSystem = 0;
    // Discovery can stop early at the first LUN's system only when that LUN carries an ID GetLunId
    // can read. Otherwise every attached array is linked.
    if (lLunCount >= 1 && pLunInformation != nullptr &&
        GetLunId(pLunInformation[0], firstLun, &firstSystem)) {
      wanted = firstSystem;
    }
    std::uint8_t subsystemProp[RSCC_SUBSYSTEM_PROP_SIZE] = {};
    bool supported = false;
    if (!DiscoverSubsystem(wanted, subsystemProp)) {
      PTRACE("AreLunsSupported", "discover subsystem %llx failed\n",
             static_cast<unsigned long long>(wanted.value_or(0)));
    } else {
      supported = true;
      // The loop stops at the first LUN that has no readable ID, no properties, or a type other
      // than RSCC_LUN_TYPE_SUPPORTED. A zero count checks no LUN and answers supported.
      for (LONG i = 0; supported && i < lLunCount; ++i) {
        std::uint32_t lun = 0;
        std::uint64_t system = 0;
        std::uint8_t lunProp[RSCC_LUN_PROP_SIZE] = {};
        if (!GetLunId(pLunInformation[i], lun, &system)) {
          supported = false;
        } else if (!GetLunProp(system, lun, lunProp)) {
          PTRACE_WORDED("AreLunsSupported", ("can't get LUN prop, LunId = %08x\n", lun),
                        ("can't get LUN prop, %08x\n", lun));
          supported = false;
        } else if (vosk::ReadLe32(lunProp + RSCC_LUN_PROP_TYPE) != RSCC_LUN_TYPE_SUPPORTED) {
          PTRACE("AreLunsSupported", "wrong LUN type, %08x\n", lun);
          supported = false;
        }
      }
    }
    if (supported) {
      *pbIsSupported = TRUE;
      // A VReplica context on an array without the replication flag makes the call answer
      // E_OUTOFMEMORY, while *pbIsSupported stays TRUE. The flags come from the last system linked
      // during discovery.
      if (static_cast<std::uint32_t>(lContext) & kVReplicaFlag) {
        result = E_OUTOFMEMORY;
        const std::uint32_t flags = vosk::ReadLe32(subsystemProp + RSCC_SUBSYSTEM_PROP_FLAGS);
        PTRACE("AreLunsSupported", "There is a V-flag\n");
        PTRACE("AreLunsSupported", "subsystem_propP.flags got, %08x\n", flags);
        if (flags & RSCC_FLAG_REPLICATION) {
          result = S_OK;
        } else {
          NoteFailure(MSG_REPLICATION_REFUSED, wanted, firstLun);
        }
      }
    }
    PTRACE_FULL("AreLunsSupported", "end (pbIsSupported=%d)\n", static_cast<int>(*pbIsSupported));
    // An unsupported set still answers S_OK. Only the out value says no.
    return result;
  });
}

bool CVoskProvider::IsLunIncluded(std::uint64_t ullSystemId, std::uint32_t nLunId) {
  // A LUN is the same only when both its system and its LUN ID match. A LUN shared by two volumes
  // is therefore prepared once.
  return std::any_of(m_vSnapshotInfo.begin(), m_vSnapshotInfo.end(), [&](const SnapshotInfo& info) {
    return info.ullSystemId == ullSystemId && info.nLunId == nLunId;
  });
}

// Space the array already has is kept as it is. When it is zero, the space is set to the smaller
// of the LUN size and its volume group size. For example, LUN 5000 MiB and group 6000 MiB give
// 5000 × 1048576 = 5242880000 bytes. The 32-bit minimum is widened to 64 bits by kMiB before the
// product can overflow.
bool CVoskProvider::PrepareSnapshotSpace(std::uint64_t ullSystemId, std::uint32_t nLunId) {
  rscc_link link = LookupLink(ullSystemId);
  if (link == nullptr) {
    PTRACE("PrepareSnapshotSpace", "can't find link %x%08x\n", SYSTEM_ID_HALVES(ullSystemId));
    return false;
  }
  std::uint64_t size = 0;
  if (RSCC_get_snap_space(link, nLunId, &size) != RSCC_OK) {
    PTRACE("PrepareSnapshotSpace", "get LUN snapspace failed, %08x\n", nLunId);
    return false;
  }
  if (size != 0) return true;
  std::uint8_t lunProp[RSCC_LUN_PROP_SIZE] = {};
  std::uint32_t room = RSCC_LUN_PROP_SIZE;
  if (RSCC_get_prop(link, RSCC_PROP_LUN, nLunId, lunProp, &room) != RSCC_OK) {
    PTRACE("PrepareSnapshotSpace", "get LUN property failed, %08x\n", nLunId);
    return false;
  }
  const std::uint32_t group = vosk::ReadLe32(lunProp + RSCC_LUN_PROP_VOLUME_GROUP);
  std::uint8_t groupProp[RSCC_VG_PROP_SIZE] = {};
  room = RSCC_VG_PROP_SIZE;
  if (RSCC_get_prop(link, RSCC_PROP_VOLUME_GROUP, group, groupProp, &room) != RSCC_OK) {
    PTRACE("PrepareSnapshotSpace", "get VG property failed, %08x\n", group);
    return false;
  }
  const std::uint64_t bytes = std::min(vosk::ReadLe32(lunProp + RSCC_LUN_PROP_SIZE_MIB),
                                       vosk::ReadLe32(groupProp + RSCC_VG_PROP_SIZE_MIB)) *
                              kMiB;
  if (RSCC_set_snap_space(link, nLunId, bytes) != RSCC_OK) {
    PTRACE("PrepareSnapshotSpace", "set LUN snapspace failed, %08x\n", nLunId);
    return false;
  }
  return true;
}

// A missing link counts as the limit reached, and a count of zero does too. A failed count query
// answers false, so the preparation goes on.
bool CVoskProvider::IsMaxSnapshotsReached(std::uint64_t ullSystemId, std::uint32_t nLunId) {
  rscc_link link = LookupLink(ullSystemId);
  if (link == nullptr) {
    PTRACE("IsMaxSnapshotsReached", "can't find link %x%08x\n", SYSTEM_ID_HALVES(ullSystemId));
    return true;
  }
  std::uint32_t count = 0;
  if (RSCC_get_avail_snaps(link, nLunId, &count) != RSCC_OK) {
    PTRACE("IsMaxSnapshotsReached", "failed to get avail snap in LUN %08x\n", nLunId);
    return false;
  }
  PTRACE("IsMaxSnapshotsReached", "avail snap in LUN %08x: %d\n", nLunId, static_cast<int>(count));
  return count == 0;
}

// nTaskId is written only when the flush has started. On failure the caller's value is unchanged.
bool CVoskProvider::SynchronizeLunCache(std::uint64_t ullSystemId, std::uint32_t nLunId,
                                        std::uint32_t& nTaskId) {
  rscc_link link = LookupLink(ullSystemId);
  if (link == nullptr) {
    PTRACE("SynchronizeLunCache", "can't find link %x%08x\n", SYSTEM_ID_HALVES(ullSystemId));
    return false;
  }
  std::uint32_t task = 0;
  if (RSCC_sync_cache(link, nLunId, &task) != RSCC_OK) {
    PTRACE("SynchronizeLunCache", "sync cache failed, %08x\n", nLunId);
    return false;
  }
  nTaskId = task;
  return true;
}

// This is the first step of a set and may be called once per volume. From UNKNOWN, CREATED or
// ABORTED, the old records are dropped without deleting anything. Another set, or any other state,
// is aborted through DeleteAbortedSnapshots. The same set in PREPARING keeps its records and adds
// to them.
HRESULT CVoskProvider::BeginPrepareSnapshot(VSS_ID SnapshotSetId, VSS_ID, LONG lContext,
                                            LONG lLunCount, VSS_PWSZ*,
                                            VDS_LUN_INFORMATION* rgLunInformation) {
  return ReportedCall(m_eventSource, "BeginPrepareSnapshot", [&]() -> HRESULT {
    std::lock_guard lock(m_cs);
    const LONG state = m_state;
    if (state == VSS_SS_UNKNOWN || state == VSS_SS_CREATED || state == VSS_SS_ABORTED) {
      m_vSnapshotInfo.clear();
    } else if (state != VSS_SS_PREPARING || !IsEqualGUID(SnapshotSetId, m_snapshotSetId)) {
      DeleteAbortedSnapshots();
    }
    HRESULT result = S_OK;
    try {
      // The checks run in this order so that a cache flush is started only for a LUN that has
      // passed every other check. The loop stops at the first failure.
      for (LONG i = 0; i < lLunCount && result == S_OK; ++i) {
        std::uint32_t lun = 0;
        std::uint64_t system = 0;
        std::uint32_t task = 0;
        if (rgLunInformation == nullptr || !GetLunId(rgLunInformation[i], lun, &system)) {
          PTRACE("BeginPrepareSnapshot", "can't get LUN IDs\n");
          NoteFailure(MSG_LUN_NOT_IDENTIFIED);
          result = VSS_E_PROVIDER_VETO;
        } else if (IsLunIncluded(system, lun)) {
          PTRACE("BeginPrepareSnapshot", "LUN already included, %08x\n", lun);
        } else if (!PrepareSnapshotSpace(system, lun)) {
          PTRACE("BeginPrepareSnapshot", "prepare snapspace failed, %08x\n", lun);
          NoteFailure(MSG_SNAPSHOT_LIMIT_REACHED, system, lun);
          result = VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED;
        } else if (IsMaxSnapshotsReached(system, lun)) {
          PTRACE("BeginPrepareSnapshot", "maximum snapshots reached, %08x\n", lun);
          NoteFailure(MSG_SNAPSHOT_LIMIT_REACHED, system, lun);
          result = VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED;
        } else if (!SynchronizeLunCache(system, lun, task)) {
          PTRACE("BeginPrepareSnapshot", "unable to sync cache, %08x\n", lun);
          NoteFailure(MSG_ARRAY_COMMAND_FAILED, system, lun);
          result = VSS_E_PROVIDER_VETO;
        } else {
          // The set ID and the PREPARING state are stored only once a LUN has been registered.
          // push_back may throw bad_alloc, which is caught below.
          m_vSnapshotInfo.push_back(
              {system, lun, task, 0, 0, static_cast<std::uint32_t>(lContext), SNAPINFO_PREPARED});
          m_snapshotSetId = SnapshotSetId;
          m_state = VSS_SS_PREPARING;
        }
      }
    } catch (const std::bad_alloc&) {
      // Memory that runs out part-way fails the preparation like any other
      // step: the set is aborted, with the LUNs registered so far.
      PTRACE("BeginPrepareSnapshot", "out of memory\n");
      NoteFailure(MSG_OUT_OF_MEMORY);
      result = VSS_E_PROVIDER_VETO;
    }
    // Any failure aborts the whole set. This includes LUNs registered by earlier calls for the
    // same set, whose flushes may already have started.
    if (result != S_OK) {
      DeleteAbortedSnapshots();
      m_state = VSS_SS_ABORTED;
    }
    return result;
  });
}

bool CVoskProvider::IsCacheSynchronized(const SnapshotInfo& info) {
  // A system that is no longer linked counts as synchronised. Any answer from the array other than
  // RSCC_TASK_RUNNING, errors included, also counts as done.
  rscc_link link = LookupLink(info.ullSystemId);
  if (link == nullptr) {
    PTRACE("IsCacheSynchronized", "can't find link %x%08x\n", SYSTEM_ID_HALVES(info.ullSystemId));
    return true;
  }
  return RSCC_task_done(link, info.nTaskId) != RSCC_TASK_RUNNING;
}

HRESULT CVoskProvider::EndPrepareSnapshots(VSS_ID SnapshotSetId) {
  return ReportedCall(m_eventSource, "EndPrepareSnapshots", [&]() -> HRESULT {
    std::lock_guard lock(m_cs);
    // The state moves to PREPARED before the wait, so a timeout below must also set ABORTED
    // itself.
    if (!PassStateGate("CVoskProvider::EndPrepareSnapshots", VSS_SS_PREPARING, SnapshotSetId)) {
      return VSS_E_PROVIDER_VETO;
    }
    m_state = VSS_SS_PREPARED;
    PTRACE("EndPrepareSnapshots", "check synchronization\n");
    // The clock is fetched through CurrentProviderClock rather than by sleeping directly, so tests
    // can record the sleeps instead of waiting.
    auto& clock = vosk::provider::CurrentProviderClock();
    for (SnapshotInfo& info : m_vSnapshotInfo) {
      // Each record is tested up to kMaxSyncPolls times, with a sleep between tests but not after
      // the last one. A flush that never ends therefore costs 600 tests and 599 sleeps before the
      // set is aborted.
      for (int poll = 1;; ++poll) {
        PTRACE("EndPrepareSnapshots",
               "i->ullSystemId 0x%x, i->nLunId 0x%x, i->nTaskId 0x%x, i->nVReplica 0x%x\n",
               static_cast<unsigned>(info.ullSystemId), info.nLunId, info.nTaskId, info.nVReplica);
        if (IsCacheSynchronized(info)) break;
        if (poll == kMaxSyncPolls) {
          PTRACE("EndPrepareSnapshots", "cache synchronization timed out, %08x\n", info.nLunId);
          NoteFailure(MSG_ARRAY_COMMAND_FAILED, info.ullSystemId, info.nLunId);
          DeleteAbortedSnapshots();
          m_state = VSS_SS_ABORTED;
          return VSS_E_PROVIDER_VETO;
        }
        clock.Sleep(kSyncPollMilliseconds);
      }
      // Records are marked SYNCED one at a time. On a timeout, the records already marked are
      // cleared along with the rest.
      info.nState = SNAPINFO_SYNCED;
    }
    PTRACE("EndPrepareSnapshots", "done\n");
    return S_OK;
  });
}
