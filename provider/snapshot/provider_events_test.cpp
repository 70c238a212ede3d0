// The provider's events: one for each failure it returns to VSS, with the
// kind of failure, the method, the array and the LUN; a warning for a record
// it cannot write; none for a call that succeeds. Built with an untraced
// provider: the brands without a trace file report all the same.
#include "provider/snapshot/provider_events.h"

#include <filesystem>

#include "base/event_log_file.h"
#include "base/utf16.h"
#include "protocol/rscc_wire.h"
#include "protocol/sense.h"
#include "provider/snapshot/provider_messages.h"
#include "provider/snapshot/testing/provider_fixture.h"

namespace vosk::provider_testing {
namespace {

using ::testing::ElementsAre;

// One application-log entry cut down to the fields these tests compare; the defaulted equality
// lets ElementsAre match whole entries at once.
struct Event {
  std::uint16_t type;
  std::uint32_t id;
  std::vector<std::string> strings;
  bool operator==(const Event&) const = default;
};

// Lets gtest print a mismatched entry with its message id in hex, the form in which message ids
// are usually read.
void PrintTo(const Event& event, std::ostream* out) {
  *out << "{type " << event.type << ", id " << std::hex << event.id << ", "
       << ::testing::PrintToString(event.strings) << "}";
}

// Renders an HRESULT as "0x" plus eight hex digits, the form expected as the last string of a
// failure event; for example, S_OK gives "0x00000000".
std::string Result(HRESULT result) {
  return "0x" + ToUtf8(provider::HexText(static_cast<std::uint32_t>(result), 8));
}

class EventsTest : public ProviderTest {
 protected:
  // Array A gets two LUNs, each with 1 << 30 = 1073741824 bytes of snapshot space, and array B
  // gets one. luns_[0] and luns_[1] describe A's LUNs 1 and 2, and luns_[2] describes B's LUN 1.
  void SetUp() override {
    ProviderTest::SetUp();
    AddArray(kArrayA, "Vosk-A", true, 2);
    AddArray(kArrayB, "Vosk-B", false, 1);
    World([](emulator::EmulatorState& state) {
      for (auto& lun : state.FindArray(kArrayA)->luns) lun.snap_space = 1 << 30;
    });
    Describe(luns_[0], kArrayA, 1);
    Describe(luns_[1], kArrayA, 2);
    Describe(luns_[2], kArrayB, 1);
  }

  // Reads the whole application log in order and checks two things: every entry names the
  // provider's source, and no entry was skipped as unreadable.
  std::vector<Event> Events() {
    std::size_t skipped = 0;
    std::vector<Event> events;
    for (const LoggedEvent& event : ReadApplicationLog(skipped)) {
      EXPECT_EQ(event.source, "Vosk VSS Hardware Provider");
      events.push_back({event.type, event.event_id, event.strings});
    }
    EXPECT_EQ(skipped, 0u);
    return events;
  }

  TestLun luns_[3];
};

TEST_F(EventsTest, EachFailureReturnedToVssIsReportedOnceWithItsKind) {
  // Array A's system id as hex text, the second string of every event that names an array.
  const std::string array_a = "1122334455667788";
  const struct {
    const char* row;
    std::function<HRESULT()> call;
    HRESULT result;
    Event event;
  } rows[] = {
      {"a take the array refuses",
       [&] {
         // Only a prepared set can reach the commit, so the fault is the only reason the take
         // fails.
         PrepareSet({&luns_[0], &luns_[1]});
         // Makes the array answer the take request with a failing status.
         AddFault(StatusFault(RSCC_OPCODE_OUT, RSCC_SUB_TAKE_REQUEST));
         return set_->CommitSnapshots(kSetId);
       },
       VSS_E_PROVIDER_VETO,
       {EVENTLOG_ERROR_TYPE,
        MSG_ARRAY_COMMAND_FAILED,
        {"CommitSnapshots", array_a, "00000001", Result(VSS_E_PROVIDER_VETO)}}},
      {"a LUN with no room for another snapshot",
       [&] {
         // Only the second LUN of array A is full, so the event must name LUN 00000002 and not LUN
         // 1.
         World([](emulator::EmulatorState& state) {
           state.FindArray(kArrayA)->luns[1].avail_snaps = 0;
         });
         VDS_LUN_INFORMATION infos[] = {luns_[1].info()};
         return hw_->BeginPrepareSnapshot(kSetId, kSnapshotId, 0, 1, nullptr, infos);
       },
       VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED,
       {EVENTLOG_ERROR_TYPE,
        MSG_SNAPSHOT_LIMIT_REACHED,
        {"BeginPrepareSnapshot", array_a, "00000002",
         Result(VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED)}}},
      {"a VReplica set on an array without replication",
       [&] {
         // luns_[2] lives on array B, so the event carries B's id and LUN 1.
         VDS_LUN_INFORMATION infos[] = {luns_[2].info()};
         BOOL supported = FALSE;
         return hw_->AreLunsSupported(1, static_cast<LONG>(kVReplicaFlag), nullptr, infos,
                                      &supported);
       },
       E_OUTOFMEMORY,
       {EVENTLOG_ERROR_TYPE,
        MSG_REPLICATION_REFUSED,
        {"AreLunsSupported", "00000000AABBCCDD", "00000001", Result(E_OUTOFMEMORY)}}},
      {"a call out of order",
       [&] { return set_->CommitSnapshots(kSetId); },
       VSS_E_PROVIDER_VETO,
       {EVENTLOG_ERROR_TYPE,
        MSG_CALL_OUT_OF_ORDER,
        {"CommitSnapshots", "-", "-", Result(VSS_E_PROVIDER_VETO)}}},
      {"a failure no step describes",
       [&] { return hw_->FillInLunInfo(nullptr, nullptr, nullptr); },
       E_POINTER,
       {EVENTLOG_ERROR_TYPE, MSG_CALL_FAILED, {"FillInLunInfo", "-", "-", Result(E_POINTER)}}},
  };
  // Each row starts from an empty log and no faults, so one row's events cannot show up in the
  // next. The abort returns the set to a state where the next row can prepare again, and the
  // ASSERT stops the loop if it cannot.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    std::filesystem::remove(ApplicationLogPath());
    World([](emulator::EmulatorState& state) { state.faults.clear(); });
    EXPECT_EQ(r.call(), r.result);
    EXPECT_THAT(Events(), ElementsAre(r.event));
    ASSERT_EQ(set_->AbortSnapshots(kSetId), S_OK);
  }
}

// A whole set runs through export here; ElementsAre() with no arguments requires the log to be
// empty.
TEST_F(EventsTest, ASetThatSucceedsReportsNothing) {
  PrepareSet({&luns_[0], &luns_[1]});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  ASSERT_EQ(set_->PostCommitSnapshots(kSetId, 2), S_OK);
  VDS_LUN_INFORMATION sources[] = {luns_[0].info(), luns_[1].info()};
  VDS_LUN_INFORMATION destinations[2] = {};
  ASSERT_EQ(hw_->GetTargetLuns(2, nullptr, sources, destinations), S_OK);
  // GetTargetLuns filled these records with allocated memory, which is released here.
  for (VDS_LUN_INFORMATION& destination : destinations) FreeLunInformation(destination);
  EXPECT_THAT(Events(), ElementsAre());
}

// The registry cannot be written when a snapshot is exported: the shadow
// copy is sound, so the set goes on, and the operator learns that a later
// deletion will leave the snapshot on the array.
TEST_F(EventsTest, ARecordThatCannotBeWrittenIsAWarningAndTheSetGoesOn) {
  PrepareSet({&luns_[0]});
  ASSERT_EQ(set_->CommitSnapshots(kSetId), S_OK);
  const auto store = root_.path() / "registry.dat";
  // Replacing the store file with a directory of the same name makes the record write fail, while
  // the array calls still succeed.
  std::filesystem::remove(store);
  std::filesystem::create_directory(store);
  VDS_LUN_INFORMATION sources[] = {luns_[0].info()};
  TestLun target;
  ASSERT_EQ(hw_->GetTargetLuns(1, nullptr, sources, &target.info()), S_OK);
  // The LUN number the array gave the exported snapshot; it appears as the event's third string.
  const auto snapshot_lun = *ArrayState().FindArray(kArrayA)->snapshots[0].exported_lun;
  // The warning's last string is the Win32 error in decimal, not an HRESULT in hex.
  EXPECT_THAT(Events(), ElementsAre(Event{EVENTLOG_WARNING_TYPE,
                                          MSG_RECORD_NOT_WRITTEN,
                                          {"GetTargetLuns", "1122334455667788",
                                           ToUtf8(provider::HexText(snapshot_lun, 8)),
                                           std::to_string(ERROR_REGISTRY_IO_FAILED)}}));
}

}  // namespace
}  // namespace vosk::provider_testing
