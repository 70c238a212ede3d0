// The fixture of the provider's tests: a fresh state root with an emulated
// array world, the provider object driven through its three VSS interfaces,
// LUN descriptions as VSS passes them, an injected clock, and the trace log.
// Compiled with the test program's trace set (PROVIDER_TRACE_FULL or not).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/com_ptr.h"
#include "com/lun_information.h"
#include "emulator/array_emulator.h"
#include "emulator/emulated_host.h"
#include "emulator/world_setup.h"
#include "protocol/sense.h"
#include "provider/snapshot/provider_clock.h"
#include "provider/snapshot/vosk_provider.h"
#include "testing/scoped_state_root.h"

namespace vosk::provider_testing {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

inline constexpr bool kFullSet =
#ifdef PROVIDER_TRACE_FULL
    true;
#else
    false;
#endif

// The lines of the full set, or none in the reduced set.
inline std::vector<std::string> FullOnly(std::vector<std::string> lines) {
  return kFullSet ? lines : std::vector<std::string>{};
}

// One line worded by the trace set.
inline std::string Worded(const std::string& full, const std::string& reduced) {
  return kFullSet ? full : reduced;
}

constexpr VSS_ID kSetId = {0x1111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr VSS_ID kOtherSetId = {0x9999, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr VSS_ID kSnapshotId = {0x4444, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

class FakeClock final : public provider::ProviderClock {
 public:
  void Sleep(std::uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
  std::int64_t NowSeconds() override { return now_seconds; }
  std::vector<std::uint32_t> sleeps;
  std::int64_t now_seconds = 1700000000;
};

// A LUN description as VSS passes it: every block from the task allocator,
// held by the owner the provider and the VSS stand-in share.
class TestLun {
 public:
  // The array's LUN: identifiers [WWN, VOSK-definition ID] as the disk reports
  // them in VPD page 0x83, and one interconnect.
  static void ArrayLun(TestLun& lun, std::uint64_t system_id, std::uint32_t lun_id,
                       std::uint64_t wwn) {
    lun.Texts("VOSK", "VSTOR ARRAY", "0100", "serial");
    std::vector<std::uint8_t> naa(8), vosk(12);
    for (int i = 0; i < 8; ++i) naa[i] = static_cast<std::uint8_t>(wwn >> (56 - 8 * i));
    for (int i = 0; i < 8; ++i) vosk[i] = static_cast<std::uint8_t>(system_id >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i) vosk[8 + i] = static_cast<std::uint8_t>(lun_id >> (24 - 8 * i));
    lun.Identifiers({{VDSStorageIdTypeFCPHName, naa}, {VDSStorageIdTypeVendorSpecific, vosk}});
    lun.Interconnect();
  }

  void Texts(const char* vendor, const char* product, const char* revision, const char* serial) {
    VDS_LUN_INFORMATION& info = lun_.get();
    info.m_version = VER_VDS_LUN_INFORMATION;
    info.m_BusType = VDSBusTypeScsi;
    info.m_diskSignature = {0xABCD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    info.m_szVendorId = CoTaskStrDup(vendor);
    info.m_szProductId = CoTaskStrDup(product);
    info.m_szProductRevision = CoTaskStrDup(revision);
    info.m_szSerialNumber = CoTaskStrDup(serial);
  }

  void Identifiers(
      const std::vector<std::pair<VDS_STORAGE_IDENTIFIER_TYPE, std::vector<std::uint8_t>>>& list) {
    auto& descriptor = lun_.get().m_deviceIdDescriptor;
    descriptor.m_version = 1;
    descriptor.m_cIdentifiers = static_cast<std::uint32_t>(list.size());
    descriptor.m_rgIdentifiers = static_cast<VDS_STORAGE_IDENTIFIER*>(
        CoTaskMemAlloc(sizeof(VDS_STORAGE_IDENTIFIER) * list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto& identifier = descriptor.m_rgIdentifiers[i];
      identifier.m_CodeSet = VDSStorageIdCodeSetBinary;
      identifier.m_Type = list[i].first;
      identifier.m_cbIdentifier = static_cast<std::uint32_t>(list[i].second.size());
      identifier.m_rgbIdentifier = static_cast<BYTE*>(CoTaskMemAlloc(list[i].second.size()));
      std::copy(list[i].second.begin(), list[i].second.end(), identifier.m_rgbIdentifier);
    }
  }

  void Interconnect() {
    VDS_LUN_INFORMATION& info = lun_.get();
    info.m_cInterconnects = 1;
    info.m_rgInterconnects =
        static_cast<VDS_INTERCONNECT*>(CoTaskMemAlloc(sizeof(VDS_INTERCONNECT)));
    info.m_rgInterconnects[0] = {VDS_IA_SCSI, 1, static_cast<BYTE*>(CoTaskMemAlloc(1)), 1,
                                 static_cast<BYTE*>(CoTaskMemAlloc(1))};
  }

  VDS_LUN_INFORMATION& info() { return lun_.get(); }
  std::vector<std::uint8_t> IdentifierBytes(std::uint32_t index) const {
    const auto& identifier = lun_.get().m_deviceIdDescriptor.m_rgIdentifiers[index];
    return {identifier.m_rgbIdentifier, identifier.m_rgbIdentifier + identifier.m_cbIdentifier};
  }

 private:
  LunInformation lun_;
};

class ProviderTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kArrayA = 0x1122334455667788;
  static constexpr std::uint64_t kArrayB = 0x00000000AABBCCDD;

  void SetUp() override {
    drive_ = root_.path() / "C";
    std::filesystem::create_directories(drive_);
    ::setenv("SystemDrive", drive_.c_str(), 1);
    // The object starts with no reference; the fixture's is its first.
    *provider_.put() = new CVoskProvider();
    provider_->AddRef();
    ASSERT_EQ(provider_.QueryInterfaceTo(IID_IVssHardwareSnapshotProvider, hw_), S_OK);
    ASSERT_EQ(provider_.QueryInterfaceTo(IID_IVssProviderCreateSnapshotSet, set_), S_OK);
    ASSERT_EQ(provider_.QueryInterfaceTo(IID_IVssProviderNotifications, notify_), S_OK);
  }

  // Releases only what SetUp got: one that failed halfway left the rest
  // null.
  void TearDown() override {
    hw_.reset();
    set_.reset();
    notify_.reset();
    provider_.reset();
    ::unsetenv("SystemDrive");
  }

  // Changes the emulated world.
  void World(const std::function<void(emulator::EmulatorState&)>& change) {
    emulator::CurrentArrayEmulator().Transact([&](emulator::EmulatorState& state) {
      change(state);
      return true;
    });
  }

  emulator::EmulatorState ArrayState() { return emulator::CurrentArrayEmulator().Snapshot(); }

  // An array with volume group 1 and the given LUNs (ids from 1), visible
  // on adapter `adapter`.
  void AddArray(std::uint64_t system_id, const char* name, bool replication, int luns,
                std::uint32_t adapter = 0, emulator::Timing timing = {}) {
    World([&](emulator::EmulatorState& state) {
      emulator::AddArray(state, {system_id, name, replication, timing});
      emulator::AddVolumeGroup(state, system_id, 1, 1024);
      for (int i = 0; i < luns; ++i) {
        emulator::LunDefinition lun;
        lun.system_id = system_id;
        lun.volume_group = 1;
        lun.size_mib = 2048;
        lun.position = emulator::HostPosition{
            adapter, 0, static_cast<std::uint8_t>(system_id & 0x7F), std::nullopt};
        emulator::AddLun(state, lun);
      }
    });
  }

  emulator::Lun& LunOf(emulator::EmulatorState& state, std::uint64_t system_id, std::uint32_t lun) {
    return *state.FindArray(system_id)->FindLun(lun);
  }

  void Describe(TestLun& lun, std::uint64_t system_id, std::uint32_t lun_id) {
    TestLun::ArrayLun(lun, system_id, lun_id,
                      ArrayState().FindArray(system_id)->FindLun(lun_id)->wwn);
  }

  std::vector<std::string> TraceLines() const {
    std::ifstream file(drive_ / "VoskVss.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> lines;
    const std::string all = text.str();
    std::size_t start = 0;
    for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(all.substr(start, end - start));
    }
    if (start < all.size()) lines.push_back(all.substr(start));
    return lines;
  }

  // The lines written under one scope.
  std::vector<std::string> TraceOf(const std::string& operation) const {
    std::vector<std::string> lines;
    const std::string prefix = "CVoskProvider::" + operation + ":: ";
    for (const std::string& line : TraceLines()) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
  }

  void ClearTrace() { std::filesystem::remove(drive_ / "VoskVss.log"); }

  std::vector<emulator::LoggedCommand> Commands() {
    return emulator::CurrentArrayEmulator().CommandLog();
  }
  void ClearCommands() { emulator::CurrentArrayEmulator().ClearCommandLog(); }

  // How many commands with this opcode and sub-command the array received.
  std::size_t CountCommands(std::uint8_t opcode, std::uint8_t sub) {
    std::size_t count = 0;
    for (const auto& command : Commands()) {
      if (command.cdb.size() > 1 && command.cdb[0] == opcode && command.cdb[1] == sub) ++count;
    }
    return count;
  }

  // A CHECK CONDITION (ILLEGAL REQUEST 24/00) for one command of that
  // opcode and sub-command, after `skip` of them.
  static emulator::Fault StatusFault(std::uint8_t opcode, std::uint8_t sub,
                                     std::uint32_t skip = 0) {
    emulator::Fault fault;
    fault.kind = emulator::Fault::Kind::kStatus;
    fault.opcode = opcode;
    fault.sub = sub;
    fault.skip = skip;
    fault.remaining = 1;
    fault.status = scsi::kScsiStatusCheckCondition;
    const auto sense = scsi::FixedSense(scsi::kInvalidFieldInCdb);
    fault.sense.assign(sense.begin(), sense.end());
    return fault;
  }

  void AddFault(emulator::Fault fault) {
    World([&](emulator::EmulatorState& state) { state.faults.push_back(fault); });
  }

  // The VSS calls that prepare a set of `luns` (one volume), up to
  // PreCommitSnapshots.
  void PrepareSet(std::vector<TestLun*> luns, LONG context = 0) {
    std::vector<VDS_LUN_INFORMATION> infos;
    for (TestLun* lun : luns) infos.push_back(lun->info());
    BOOL supported = FALSE;
    ASSERT_EQ(hw_->AreLunsSupported(static_cast<LONG>(infos.size()), context, nullptr, infos.data(),
                                    &supported),
              S_OK);
    ASSERT_TRUE(supported);
    ASSERT_EQ(hw_->BeginPrepareSnapshot(kSetId, kSnapshotId, context,
                                        static_cast<LONG>(infos.size()), nullptr, infos.data()),
              S_OK);
    ASSERT_EQ(set_->EndPrepareSnapshots(kSetId), S_OK);
    ASSERT_EQ(set_->PreCommitSnapshots(kSetId), S_OK);
  }

  ScopedStateRoot root_;
  emulator::ScopedEmulatedScsiHost scsi_host_;
  std::filesystem::path drive_;
  FakeClock clock_;
  provider::ScopedProviderClock clock_override_{clock_};
  ComPtr<CVoskProvider> provider_;
  ComPtr<IVssHardwareSnapshotProvider> hw_;
  ComPtr<IVssProviderCreateSnapshotSet> set_;
  ComPtr<IVssProviderNotifications> notify_;
};

}  // namespace vosk::provider_testing
