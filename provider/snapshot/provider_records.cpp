// CVoskProvider's durable records of the snapshots it exported: written at
// each export, and read when a snapshot LUN is not one of the current set's,
// so that OnLunEmpty deletes a snapshot made by an earlier set, object or
// process, as VSS expects of the provider whenever it calls it.
#include "provider/snapshot/provider_clock.h"
#include "provider/snapshot/provider_events.h"
#include "provider/snapshot/provider_messages.h"
#include "provider/snapshot/provider_trace_points.h"
#include "provider/snapshot/vosk_provider.h"

using vosk::provider::DurableSnapshot;
using vosk::provider::RecordLookup;

void CVoskProvider::RecordExport(const SnapshotInfo& info) {
  const DurableSnapshot snapshot{
      info.ullSystemId, info.nLunId,     info.nSnapTag,
      info.nSnapId,     m_snapshotSetId, vosk::provider::CurrentProviderClock().NowSeconds()};
  // The set goes on without the record: its shadow copy is sound, and only
  // a deletion by a later process would not find the snapshot.
  if (const LONG written = m_store.Add(snapshot); written != ERROR_SUCCESS) {
    PTRACE("ExportSnapshot", "snapshot %08x not recorded, error %ld\n", info.nSnapId,
           static_cast<long>(written));
    vosk::provider::NoteWarning(
        MSG_RECORD_NOT_WRITTEN,
        {vosk::provider::HexText(info.ullSystemId, 16), vosk::provider::HexText(info.nSnapId, 8),
         std::to_wstring(static_cast<long>(written))});
  }
}

std::optional<DurableSnapshot> CVoskProvider::FindDurable([[maybe_unused]] const char* scope,
                                                          std::uint64_t ullSystemId,
                                                          std::uint32_t nSnapId) {
  DurableSnapshot snapshot;
  switch (m_store.Find(ullSystemId, nSnapId, snapshot)) {
    case RecordLookup::kFound:
      break;
    case RecordLookup::kAbsent:
      return std::nullopt;
    case RecordLookup::kDamaged:
      PTRACE("FindDurableRecord", "%s: record of snapshot LUN %08x is damaged, not used\n", scope,
             nSnapId);
      vosk::provider::NoteWarning(MSG_RECORD_DAMAGED,
                                  {L"HKEY_LOCAL_MACHINE\\" + m_store.key(),
                                   vosk::provider::DurableSnapshotName(ullSystemId, nSnapId)});
      return std::nullopt;
    case RecordLookup::kUnreadable:
      PTRACE("FindDurableRecord", "%s: records can't be read\n", scope);
      return std::nullopt;
  }
  PTRACE("FindDurableRecord", "%s: snapshot LUN %08x is snapshot %08x of LUN %08x, set %08lx\n",
         scope, nSnapId, snapshot.tag, snapshot.lun_id,
         static_cast<unsigned long>(snapshot.set_id.Data1));
  if (LookupLink(ullSystemId) == nullptr) {
    std::uint8_t subsystemProp[RSCC_SUBSYSTEM_PROP_SIZE] = {};
    if (!DiscoverSubsystem(ullSystemId, subsystemProp) || LookupLink(ullSystemId) == nullptr) {
      PTRACE("FindDurableRecord", "%s: can't find link %x%08x\n", scope,
             SYSTEM_ID_HALVES(ullSystemId));
      return std::nullopt;
    }
  }
  return snapshot;
}

HRESULT CVoskProvider::DeleteDurable(const DurableSnapshot& snapshot) {
  const std::uint32_t code =
      RSCC_delete_snapshot(LookupLink(snapshot.system_id), snapshot.lun_id, snapshot.tag);
  if (code != RSCC_OK && code != RSCC_E_INVALID) {
    PTRACE("OnLunEmpty", "failed to delete snapshot %08x of LUN %08x, error %u\n", snapshot.tag,
           snapshot.lun_id, code);
    return VSS_E_PROVIDER_VETO;
  }
  // The array refuses to delete a snapshot it no longer has: the record is
  // all that was left of it.
  if (code == RSCC_E_INVALID) {
    PTRACE("OnLunEmpty", "snapshot %08x of LUN %08x is no longer on the array\n", snapshot.tag,
           snapshot.lun_id);
  } else {
    PTRACE("OnLunEmpty", "delete snapshot done, (LunId=%08x, SnapTag=%08x)\n", snapshot.lun_id,
           snapshot.tag);
  }
  if (const LONG removed = m_store.Remove(snapshot.system_id, snapshot.snapshot_lun_id);
      removed != ERROR_SUCCESS) {
    PTRACE("OnLunEmpty", "record of snapshot LUN %08x not removed, error %ld\n",
           snapshot.snapshot_lun_id, static_cast<long>(removed));
  }
  return S_OK;
}
