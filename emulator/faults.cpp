#include "emulator/faults.h"

#include "emulator/standard_commands.h"

namespace vosk::emulator {
namespace {

bool IsCondition(Fault::Kind kind) {
  return kind == Fault::Kind::kUnitAttention || kind == Fault::Kind::kNotReady;
}

scsi::SenseCode ConditionSense(Fault::Kind kind) {
  return kind == Fault::Kind::kUnitAttention ? scsi::kReportedLunsDataChanged
                                             : scsi::kNotReadyManualIntervention;
}

// A pending unit attention or not-ready condition meets the commands a real
// device reports it to: INQUIRY never reports nor clears either, and REPORT
// LUNS is answered while the unit is not ready.
bool Matches(const Fault& fault, std::span<const std::uint8_t> cdb) {
  if (fault.opcode && (cdb.empty() || cdb[0] != *fault.opcode)) return false;
  if (fault.sub && (cdb.size() < 2 || cdb[1] != *fault.sub)) return false;
  if (IsCondition(fault.kind) && !cdb.empty()) {
    if (cdb[0] == scsi::kOpcodeInquiry) return false;
    if (fault.kind == Fault::Kind::kNotReady && cdb[0] == scsi::kOpcodeReportLuns) return false;
  }
  return true;
}

// What a command answers when it meets a pending condition: REQUEST SENSE
// returns the condition as its data with GOOD status; REPORT LUNS clears
// "reported LUNs data has changed" and is answered as usual; any other
// command reports it with CHECK CONDITION.
std::optional<CommandOutput> ConditionAnswer(Fault::Kind kind, std::span<const std::uint8_t> cdb) {
  if (cdb.empty()) return CheckCondition(ConditionSense(kind));
  if (cdb[0] == scsi::kOpcodeRequestSense) {
    return CommandOutput{scsi::kScsiStatusGood, {}, RequestSenseData(cdb, ConditionSense(kind))};
  }
  if (cdb[0] == scsi::kOpcodeReportLuns) return std::nullopt;
  return CheckCondition(ConditionSense(kind));
}

}  // namespace

FaultEffects TakeFaults(std::vector<Fault>& faults, std::span<const std::uint8_t> cdb) {
  FaultEffects effects;
  for (Fault& fault : faults) {
    if (fault.remaining == 0 || !Matches(fault, cdb)) continue;
    if (fault.skip > 0) {
      --fault.skip;
      effects.counted = true;
      continue;
    }
    const bool decides =
        fault.kind != Fault::Kind::kLatency && fault.kind != Fault::Kind::kReplyLength;
    if (decides && (effects.answer || effects.host_error)) continue;  // an earlier one decided
    if (fault.kind == Fault::Kind::kReplyLength && effects.reply_length) continue;
    if (fault.remaining > 0) {
      --fault.remaining;
      effects.counted = true;
    }
    switch (fault.kind) {
      case Fault::Kind::kStatus:
        effects.answer = CommandOutput{fault.status, fault.sense, {}};
        break;
      case Fault::Kind::kUnitAttention:
      case Fault::Kind::kNotReady:
        effects.answer = ConditionAnswer(fault.kind, cdb);
        break;
      case Fault::Kind::kHostError:
        effects.host_error = fault.host_error;
        break;
      case Fault::Kind::kReplyLength:
        effects.reply_length = fault.length;
        break;
      case Fault::Kind::kLatency:
        effects.latency_ms += fault.latency_ms;
        break;
    }
  }
  std::erase_if(faults, [](const Fault& fault) { return fault.remaining == 0; });
  return effects;
}

}  // namespace vosk::emulator
