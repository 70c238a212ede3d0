// The stand-in VSS service's description of the host's disks from their
// answers to standard INQUIRY and VPD pages 0x00, 0x80 and 0x83, with the
// disks and every answer (status, sense, length and bytes) from the
// fuzzer's input (answering_host.h). A malformed answer must leave the
// disk undescribed with a reason, never read past the answer.
#include <new>

#include "fuzz/answering_host.h"
#include "vss/disk_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vosk::fuzz::ByteScript script(data, size);
  vosk::fuzz::AnsweringScsiHost host(script);
  try {
    std::vector<vosk::vss::HostDisk> disks = vosk::vss::DescribeHostDisks(host);
    for (const vosk::vss::HostDisk& disk : disks) {
      if (!disk.described) continue;
      // What a provider does with a description: copy it and compare it.
      const vosk::LunInformation copy = disk.info.Clone();
      if (!vosk::vss::SameLun(copy.get(), disk.info.get())) __builtin_trap();
    }
    // A rescan asks the disks the first walk did not describe again.
    if (!disks.empty()) disks.pop_back();
    (void)vosk::vss::DescribeArrivedDisks(host, disks);
  } catch (const vosk::vss::HostError&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
