// The standard commands every emulated disk answers, as a disk of its size
// answers them: INQUIRY with the VPD pages of supported pages, unit serial
// number and device identification, and the commands a host sends a disk
// first: TEST UNIT READY, REQUEST SENSE, REPORT LUNS, READ CAPACITY (10)
// and (16), and MODE SENSE (6) of the caching page. Each reads its lengths
// from its CDB alone (the host's buffer only limits what arrives), and
// refuses NACA and fields it does not know with ILLEGAL REQUEST 24/00. The
// unit attentions and not-ready conditions are the faults' (faults.h). Not
// thread-safe: the caller holds the store's lock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "emulator/array_model.h"
#include "emulator/command_set.h"
#include "protocol/scsi_standard.h"

namespace vosk::emulator {

// Whether `cdb` is one of the standard commands above.
bool IsStandardCommand(std::span<const std::uint8_t> cdb);

// Answers a standard command that reached `device`.
CommandOutput ExecuteStandardCommand(const EmulatorState& state, const HostPath& device,
                                     const CommandInput& input);

// The standard INQUIRY data (36 bytes) of a disk, as its adapter caches it.
std::vector<std::uint8_t> StandardInquiryData(const HostPath& device);

// The sense data REQUEST SENSE returns for `code`, in the format its `cdb`
// asks for (DESC), cut to the CDB's allocation length.
std::vector<std::uint8_t> RequestSenseData(std::span<const std::uint8_t> cdb, scsi::SenseCode code);

// The number of logical blocks of 512 bytes of a disk of another make.
inline constexpr std::uint64_t kForeignDiskBlocks = 64ull * 1024 * 1024 * 2;  // 64 GiB

}  // namespace vosk::emulator
