/*
 * Moves every writer's state through a backup's phases using one table that gives, for each phase,
 * the state a writer shows after doing its part and the state it shows after failing there. Run
 * accepts phases one at a time in kWriterPhases order. It moves each writer not yet failed to the
 * phase's success state, or to its failed state with its definition's code when the definition
 * fails at that phase. Abandon and TimeOutFreeze change states outside that order. The const
 * queries read the same per-writer records, and Statuses and IdentifiedWriters report nothing
 * until a phase has run.
 */
#include "vss/writer_session.h"

#include <iterator>

namespace vosk::vss {
namespace {

struct PhaseStates {
  WriterPhase phase;
  VSS_WRITER_STATE after;   // what a writer that did its part shows
  VSS_WRITER_STATE failed;  // what a writer that failed at it shows
};

// Rows are read by position through StatesOf, so they must stay in kWriterPhases order; for
// example, prepare-snapshot's row leaves a writer waiting for freeze, or failed at
// prepare-snapshot.
constexpr PhaseStates kPhaseStates[] = {
    {WriterPhase::kIdentify, VSS_WS_STABLE, VSS_WS_FAILED_AT_IDENTIFY},
    {WriterPhase::kPrepareBackup, VSS_WS_STABLE, VSS_WS_FAILED_AT_PREPARE_BACKUP},
    {WriterPhase::kPrepareSnapshot, VSS_WS_WAITING_FOR_FREEZE, VSS_WS_FAILED_AT_PREPARE_SNAPSHOT},
    {WriterPhase::kFreeze, VSS_WS_WAITING_FOR_THAW, VSS_WS_FAILED_AT_FREEZE},
    {WriterPhase::kThaw, VSS_WS_WAITING_FOR_POST_SNAPSHOT, VSS_WS_FAILED_AT_THAW},
    {WriterPhase::kPostSnapshot, VSS_WS_WAITING_FOR_BACKUP_COMPLETE,
     VSS_WS_FAILED_AT_POST_SNAPSHOT},
    {WriterPhase::kBackupComplete, VSS_WS_STABLE, VSS_WS_FAILED_AT_BACKUP_COMPLETE}};

// Compile-time check that each row's phase matches kWriterPhases at the same index, so adding or
// reordering a phase without its row fails the build.
static_assert([] {
  if (std::size(kPhaseStates) != std::size(kWriterPhases)) return false;
  for (std::size_t i = 0; i < std::size(kWriterPhases); ++i) {
    if (kPhaseStates[i].phase != kWriterPhases[i]) return false;
  }
  return true;
}());

// Indexes the table by the phase's integer value, so `phase` must be one of the table's phases.
const PhaseStates& StatesOf(WriterPhase phase) { return kPhaseStates[static_cast<int>(phase)]; }

// Only a failure at these three phases makes SnapshotSetVeto report a writer.
bool VetoesSnapshotSet(WriterPhase phase) {
  return phase == WriterPhase::kPrepareSnapshot || phase == WriterPhase::kFreeze ||
         phase == WriterPhase::kThaw;
}

}  // namespace

// Each writer starts unknown, with no failure and no failed phase. Definitions are moved in in
// their given order, which every report follows.
WriterSession::WriterSession(std::vector<WriterDefinition> writers) {
  writers_.reserve(writers.size());
  for (WriterDefinition& definition : writers) {
    writers_.push_back({std::move(definition), VSS_WS_UNKNOWN, S_OK, std::nullopt});
  }
}

HRESULT WriterSession::Run(WriterPhase phase) {
  // With no phase run yet, the first of kWriterPhases is expected; otherwise the one after the
  // last. For example, after kPrepareBackup only kPrepareSnapshot is accepted, so Run(kFreeze)
  // answers VSS_E_BAD_STATE.
  const WriterPhase expected =
      last_run_ ? static_cast<WriterPhase>(static_cast<int>(*last_run_) + 1) : kWriterPhases[0];
  // After kBackupComplete there is no next phase, so every call is refused.
  if (abandoned_ || last_run_ == WriterPhase::kBackupComplete || phase != expected) {
    return VSS_E_BAD_STATE;
  }
  const PhaseStates& states = StatesOf(phase);
  for (Writer& writer : writers_) {
    // A failed writer keeps its failed state and code through every later phase.
    if (writer.failed_at) continue;
    const auto& failure = writer.definition.failure;
    // A definition holds at most one failure; when it names this phase, the writer records the
    // failed state, the definition's code and the phase.
    if (failure && failure->phase == phase) {
      writer.state = states.failed;
      writer.failure = failure->result;
      writer.failed_at = phase;
    } else {
      writer.state = states.after;
    }
  }
  // Recorded only on success, so a refused call changes neither the expected phase nor any writer.
  last_run_ = phase;
  return S_OK;
}

void WriterSession::Abandon() {
  abandoned_ = true;
  // Before any phase the writers still show unknown and Statuses reports none, so only the flag is
  // set.
  if (!last_run_) return;
  for (Writer& writer : writers_) {
    if (!writer.failed_at) writer.state = VSS_WS_STABLE;
  }
}

void WriterSession::TimeOutFreeze() {
  for (Writer& writer : writers_) {
    // Only writers waiting for thaw, that is after freeze ran and before thaw, are failed; a
    // second call finds none.
    if (writer.failed_at || writer.state != VSS_WS_WAITING_FOR_THAW) continue;
    writer.state = VSS_WS_FAILED_AT_FREEZE;
    writer.failure = VSS_E_WRITERERROR_TIMEOUT;
    writer.failed_at = WriterPhase::kFreeze;
  }
}

std::vector<WriterDefinition> WriterSession::IdentifiedWriters() const {
  std::vector<WriterDefinition> identified;
  if (!last_run_) return identified;
  for (const Writer& writer : writers_) {
    // Writers that failed at a later phase still count as identified; the definitions are copied
    // out.
    if (writer.failed_at != WriterPhase::kIdentify) identified.push_back(writer.definition);
  }
  return identified;
}

std::vector<WriterStatus> WriterSession::Statuses() const {
  std::vector<WriterStatus> statuses;
  if (!last_run_) return statuses;
  for (const Writer& writer : writers_) statuses.push_back(StatusOf(writer));
  return statuses;
}

std::optional<WriterStatus> WriterSession::SnapshotSetVeto() const {
  for (const Writer& writer : writers_) {
    // Stops at the first such writer in definition order, so later vetoing writers are not
    // reported.
    if (writer.failed_at && VetoesSnapshotSet(*writer.failed_at)) return StatusOf(writer);
  }
  return std::nullopt;
}

WriterStatus WriterSession::StatusOf(const Writer& writer) {
  return {writer.definition.instance_id, writer.definition.class_id, writer.definition.name,
          writer.state, writer.failure};
}

}  // namespace vosk::vss
