// The writers' states through one backup, as GetWriterStatus would report
// them after each phase: healthy writers, a writer failing at each phase,
// phases out of order, and a backup given up half-way.
#include "vss/writer_session.h"

#include <gtest/gtest.h>

#include "vss/testing/writer_test_util.h"

namespace vosk::vss {
namespace {

// A plain writer whose definition fails at `phase` with `code`; Run records that for this writer
// alone.
WriterDefinition FailingWriter(std::uint8_t n, WriterPhase phase, HRESULT code) {
  WriterDefinition writer = PlainWriter(n);
  writer.failure = WriterFailure{phase, code};
  return writer;
}

// Just the states, in definition order, so a whole session compares in one expectation; empty
// before identify.
std::vector<VSS_WRITER_STATE> States(const WriterSession& session) {
  std::vector<VSS_WRITER_STATE> states;
  for (const WriterStatus& status : session.Statuses()) states.push_back(status.state);
  return states;
}

TEST(WriterSession, HealthyWritersThroughAWholeBackup) {
  WriterSession session({PlainWriter(1), PlainWriter(2)});
  EXPECT_TRUE(session.Statuses().empty()) << "nothing to report before the writers were asked";
  EXPECT_TRUE(session.IdentifiedWriters().empty());

  // The state Windows shows after each phase.
  const std::pair<WriterPhase, VSS_WRITER_STATE> steps[] = {
      {WriterPhase::kIdentify, VSS_WS_STABLE},
      {WriterPhase::kPrepareBackup, VSS_WS_STABLE},
      {WriterPhase::kPrepareSnapshot, VSS_WS_WAITING_FOR_FREEZE},
      {WriterPhase::kFreeze, VSS_WS_WAITING_FOR_THAW},
      {WriterPhase::kThaw, VSS_WS_WAITING_FOR_POST_SNAPSHOT},
      {WriterPhase::kPostSnapshot, VSS_WS_WAITING_FOR_BACKUP_COMPLETE},
      {WriterPhase::kBackupComplete, VSS_WS_STABLE}};
  // Runs every phase in order and expects both writers to show the same state after each; ASSERT
  // stops the test on a refused phase because later steps depend on it.
  for (const auto& [phase, state] : steps) {
    SCOPED_TRACE(WriterPhaseName(phase));
    ASSERT_EQ(session.Run(phase), S_OK);
    EXPECT_EQ(States(session), (std::vector{state, state}));
  }

  const std::vector<WriterStatus> statuses = session.Statuses();
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[1].instance_id, PlainWriter(2).instance_id);
  EXPECT_EQ(statuses[1].class_id, PlainWriter(2).class_id);
  EXPECT_EQ(statuses[1].name, L"Writer 2");
  EXPECT_EQ(statuses[1].failure, S_OK);
  // The definitions come back whole and in order, compared with freshly built ones.
  EXPECT_EQ(session.IdentifiedWriters(), (std::vector{PlainWriter(1), PlainWriter(2)}));
  // No writer failed, so nothing vetoes the set.
  EXPECT_EQ(session.SnapshotSetVeto(), std::nullopt);
}

TEST(WriterSession, AWriterFailingAtEachPhase) {
  const struct {
    WriterPhase phase;
    VSS_WRITER_STATE failed;
    bool vetoes_set;
  } cases[] = {
      {WriterPhase::kIdentify, VSS_WS_FAILED_AT_IDENTIFY, false},
      {WriterPhase::kPrepareBackup, VSS_WS_FAILED_AT_PREPARE_BACKUP, false},
      {WriterPhase::kPrepareSnapshot, VSS_WS_FAILED_AT_PREPARE_SNAPSHOT, true},
      {WriterPhase::kFreeze, VSS_WS_FAILED_AT_FREEZE, true},
      {WriterPhase::kThaw, VSS_WS_FAILED_AT_THAW, true},
      {WriterPhase::kPostSnapshot, VSS_WS_FAILED_AT_POST_SNAPSHOT, false},
      {WriterPhase::kBackupComplete, VSS_WS_FAILED_AT_BACKUP_COMPLETE, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(WriterPhaseName(row.phase));
    // The failing writer sits between two plain ones, so its failure can be seen not to reach a
    // neighbour on either side.
    WriterSession session(
        {PlainWriter(1), FailingWriter(2, row.phase, VSS_E_WRITERERROR_TIMEOUT), PlainWriter(3)});
    // Becomes true at the failing phase and stays true; from then on writer 2 keeps the failed
    // state and code while writers 1 and 3 go on through every phase.
    bool failed = false;
    for (const WriterPhase phase : kWriterPhases) {
      SCOPED_TRACE("after " + WriterPhaseName(phase));
      ASSERT_EQ(session.Run(phase), S_OK);
      failed = failed || phase == row.phase;
      const std::vector<WriterStatus> statuses = session.Statuses();
      ASSERT_EQ(statuses.size(), 3u);
      EXPECT_EQ(statuses[0].state, statuses[2].state) << "the others go on as if alone";
      EXPECT_EQ(statuses[0].failure, S_OK);
      // Before its phase the failing writer shows the same state as the plain ones.
      EXPECT_EQ(statuses[1].state, failed ? row.failed : statuses[0].state);
      EXPECT_EQ(statuses[1].failure, failed ? VSS_E_WRITERERROR_TIMEOUT : S_OK);
    }
    // Only a failure at identify takes a writer out of the identified list; failing at freeze, for
    // example, still leaves 3.
    EXPECT_EQ(session.IdentifiedWriters().size(), row.phase == WriterPhase::kIdentify ? 2u : 3u);
    const std::optional<WriterStatus> veto = session.SnapshotSetVeto();
    // Set only for the prepare-snapshot, freeze and thaw rows, and then it reports writer 2 with
    // its failed state and code.
    ASSERT_EQ(veto.has_value(), row.vetoes_set);
    if (veto) {
      EXPECT_EQ(veto->instance_id, PlainWriter(2).instance_id);
      EXPECT_EQ(veto->state, row.failed);
      EXPECT_EQ(veto->failure, VSS_E_WRITERERROR_TIMEOUT);
    }
  }
}

TEST(WriterSession, PhasesRunOnceEachInTheirOrder) {
  WriterSession session({PlainWriter(1)});
  // Out of order before anything ran; it is refused, and Statuses stays empty because no phase was
  // recorded.
  EXPECT_EQ(session.Run(WriterPhase::kPrepareBackup), VSS_E_BAD_STATE);
  EXPECT_TRUE(session.Statuses().empty());
  ASSERT_EQ(session.Run(WriterPhase::kIdentify), S_OK);
  // A phase that already ran cannot run again.
  EXPECT_EQ(session.Run(WriterPhase::kIdentify), VSS_E_BAD_STATE);
  ASSERT_EQ(session.Run(WriterPhase::kPrepareBackup), S_OK);
  EXPECT_EQ(session.Run(WriterPhase::kFreeze), VSS_E_BAD_STATE) << "prepare-snapshot comes first";
  // The refused freeze left the writer in the state that prepare-backup gave it.
  EXPECT_EQ(States(session), std::vector{VSS_WS_STABLE});
  for (const WriterPhase phase :
       {WriterPhase::kPrepareSnapshot, WriterPhase::kFreeze, WriterPhase::kThaw,
        WriterPhase::kPostSnapshot, WriterPhase::kBackupComplete}) {
    ASSERT_EQ(session.Run(phase), S_OK);
  }
  // After backup-complete nothing runs, backup-complete included.
  EXPECT_EQ(session.Run(WriterPhase::kBackupComplete), VSS_E_BAD_STATE);
}

TEST(WriterSession, AnAbandonedBackupLeavesWritersStableAndFailuresKept) {
  // Writer 2 fails at freeze with E_FAIL, so it vetoes the set, while writer 1 is left waiting for
  // thaw.
  WriterSession session({PlainWriter(1), FailingWriter(2, WriterPhase::kFreeze, E_FAIL)});
  for (const WriterPhase phase : {WriterPhase::kIdentify, WriterPhase::kPrepareBackup,
                                  WriterPhase::kPrepareSnapshot, WriterPhase::kFreeze}) {
    ASSERT_EQ(session.Run(phase), S_OK);
  }
  ASSERT_TRUE(session.SnapshotSetVeto().has_value());
  session.Abandon();
  // Abandon moves writer 1 from waiting for thaw to stable; writer 2 keeps its failed state.
  EXPECT_EQ(States(session), (std::vector{VSS_WS_STABLE, VSS_WS_FAILED_AT_FREEZE}));
  EXPECT_EQ(session.Statuses()[1].failure, E_FAIL);
  // No phase runs after abandonment, not even the one that would have come next.
  EXPECT_EQ(session.Run(WriterPhase::kThaw), VSS_E_BAD_STATE);
}

}  // namespace
}  // namespace vosk::vss
