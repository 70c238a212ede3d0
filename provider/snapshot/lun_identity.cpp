// How the provider recognises the array's LUNs: the array's vendor identifier, a 12-byte
// vendor-specific binary identifier holding the array's system id and the
// LUN id, both big-endian.
#include "provider/snapshot/lun_info.h"
#include "provider/snapshot/provider_trace_points.h"
#include "provider/snapshot/vosk_provider.h"

bool CVoskProvider::GetLunId(const VDS_LUN_INFORMATION& info, std::uint32_t& nLunId,
                             std::uint64_t* pullSystemId) {
  const VDS_STORAGE_DEVICE_ID_DESCRIPTOR& descriptor = info.m_deviceIdDescriptor;
  const VDS_STORAGE_IDENTIFIER* found = nullptr;
  for (std::uint32_t i = 0; descriptor.m_rgIdentifiers != nullptr && i < descriptor.m_cIdentifiers;
       ++i) {
    const VDS_STORAGE_IDENTIFIER& identifier = descriptor.m_rgIdentifiers[i];
    if (identifier.m_rgbIdentifier == nullptr) continue;
    // Only the bytes the identifier holds are shown; "--" stands for the rest.
    PTRACE_FULL("GetLunId", "iterating [%d] m_rgbIdentifier (%s)\n", static_cast<int>(i),
                vosk::provider::IdentifierText(identifier).c_str());
    if (vosk::provider::IsVoskSpecId(identifier)) {
      found = &identifier;
      break;
    }
  }
  if (found == nullptr) return false;
  nLunId = read_be32(found->m_rgbIdentifier + RSCC_DESIGNATOR_LUN_ID);
  PTRACE_FULL("GetLunId", "retrieved LunId %x\n", nLunId);
  if (pullSystemId != nullptr) {
    *pullSystemId = read_be64(found->m_rgbIdentifier + RSCC_DESIGNATOR_SYSTEM_ID);
    PTRACE_FULL("GetLunId", "retrieved SystemId %llx\n",
                static_cast<unsigned long long>(*pullSystemId));
  }
  return true;
}
