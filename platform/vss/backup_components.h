// The requestor side of the stand-in VSS service: CreateVssBackupComponents
// and the backup-components object, over the provider side (VssService),
// the catalogue and the host's volumes.
//
// The object follows the order a backup takes and refuses a call made out
// of it with VSS_E_BAD_STATE: InitializeForBackup first; SetContext and
// SetBackupState before the set is started; GatherWriterMetadata before the
// metadata or AddComponent; StartSnapshotSet, then AddToSnapshotSet for
// each volume, then, once the writers' metadata was gathered in a context
// with writers, PrepareForBackup, then DoSnapshotSet; SetBackupSucceeded
// and BackupComplete only after the set is made.
//
// The writers are the host's (writers.json, see writer_definitions.h): they
// identify at GatherWriterMetadata and, in a context with writers, go
// through the states of the backup (writer_session.h). They freeze just
// before the providers' PreCommitSnapshots and thaw right after their
// PostCommitSnapshots. A writer failing at prepare-snapshot or freeze fails
// DoSnapshotSet with its failure code before any snapshot is taken; one
// failing at thaw, or kept frozen longer than kWriterFreezeLimit (which
// fails it at freeze with VSS_E_WRITERERROR_TIMEOUT), fails it too, and the
// providers abort the set and delete its snapshots.
//
// One shadow copy set is made at a time across the system: StartSnapshotSet
// takes the set lock (VSS_E_SNAPSHOT_SET_IN_PROGRESS while another holds
// it) and keeps it until DoSnapshotSet's operation ends or the object goes.
// Listing, properties, deletion and exposure need only the initialisation.
//
// Every COM method of the objects the stand-in hands out (this one, its
// operations, enumerators and writer metadata, the coordinator) runs under
// ComBoundary: running out of memory answers E_OUTOFMEMORY, and no
// exception leaves the method. Below it, a failure of the stand-in's own
// state, host model or provider side answers VSS_E_UNEXPECTED through
// UnexpectedOnFailure (requestor_lookup.h); unusable stored state is also
// reported (base/unusable_state.h).
//
// Shadow copies made with a context lacking VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE
// are auto-release: they are deleted when the object that made them is
// released, or, when their process ended first, by the next object made
// anywhere on the host.
#pragma once

#include "vosk_platform.h"

namespace vosk::vss {

// Deletes the auto-release shadow copies whose maker is no longer running.
// Answers how many went; throws std::bad_alloc.
int ReleaseOrphanedShadowCopies();

}  // namespace vosk::vss
