#include "emulator/faults.h"

namespace vosk::emulator {
namespace {

bool Matches(const Fault& fault, std::span<const std::uint8_t> cdb) {
  if (fault.opcode && (cdb.empty() || cdb[0] != *fault.opcode)) return false;
  if (fault.sub && (cdb.size() < 2 || cdb[1] != *fault.sub)) return false;
  return true;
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
        effects.answer = CheckCondition(scsi::kReportedLunsDataChanged);
        break;
      case Fault::Kind::kNotReady:
        effects.answer = CheckCondition(scsi::kNotReadyManualIntervention);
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
