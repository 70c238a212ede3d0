// The writers' part in one backup: the state each writer shows as the
// requestor's backup moves through its phases, as the backup-components
// object drives them. Phases run once each, in the order of kWriterPhases:
// identify (GatherWriterMetadata), prepare-backup (PrepareForBackup),
// prepare-snapshot, freeze, thaw and post-snapshot (all inside
// DoSnapshotSet, around the providers' work) and backup-complete
// (BackupComplete).
//
// After each phase a writer that takes part shows the state Windows shows:
// stable after identify and prepare-backup, waiting for freeze, for thaw,
// for post-snapshot and for backup-complete after the four snapshot phases,
// and stable again after backup-complete. A writer whose definition fails at
// a phase shows the matching failed state with its failure code from then on
// and takes no further part. Every identified writer takes part; leaving out
// writers whose components the requestor did not select is the requestor's
// business, as on Windows, where status is reported for all of them.
//
// Thread-compatible: const methods may run concurrently; the rest need the
// caller's serialisation (the backup-components object holds its own lock).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vosk_platform.h"
#include "vss/writer_definitions.h"

namespace vosk::vss {

// One writer's line in GetWriterStatus.
struct WriterStatus {
  VSS_ID instance_id = GUID_NULL;
  VSS_ID class_id = GUID_NULL;
  std::wstring name;
  VSS_WRITER_STATE state = VSS_WS_UNKNOWN;
  HRESULT failure = S_OK;
};

class WriterSession {
 public:
  explicit WriterSession(std::vector<WriterDefinition> writers);

  // Asks every writer still taking part to act at `phase`. VSS_E_BAD_STATE,
  // changing nothing, unless `phase` is the one after the last phase run
  // and the session was not abandoned; else S_OK, whatever the writers did.
  [[nodiscard]] HRESULT Run(WriterPhase phase);

  // The backup was given up (the snapshot set failed, or the requestor
  // went): the writers that take part drop what they were doing and are
  // stable again; failed ones keep their failure. No phase runs afterwards.
  void Abandon();

  // The writers still frozen have been so longer than the platform lets
  // them be: each fails at freeze with VSS_E_WRITERERROR_TIMEOUT.
  void TimeOutFreeze();

  // The writers that answered identify, whose metadata a requestor gets;
  // none before identify has run.
  std::vector<WriterDefinition> IdentifiedWriters() const;

  // Every writer's status, in definition order; none before identify has
  // run (there is nothing to report until the writers were asked).
  std::vector<WriterStatus> Statuses() const;

  // The first writer, in definition order, that failed at prepare-snapshot,
  // freeze or thaw, if any. Such a writer's data in the snapshot set would not be consistent,
  // so the set must fail, whatever the failure code; a failure at
  // post-snapshot comes after the shadow copies exist and leaves them.
  std::optional<WriterStatus> SnapshotSetVeto() const;

 private:
  struct Writer {
    WriterDefinition definition;
    VSS_WRITER_STATE state = VSS_WS_UNKNOWN;
    HRESULT failure = S_OK;
    std::optional<WriterPhase> failed_at;
  };

  static WriterStatus StatusOf(const Writer& writer);

  std::vector<Writer> writers_;
  std::optional<WriterPhase> last_run_;
  bool abandoned_ = false;
};

}  // namespace vosk::vss
