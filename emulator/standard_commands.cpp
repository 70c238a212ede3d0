/*
 * Answers the standard SCSI commands of one emulated disk from the emulator state, without
 * changing it. ExecuteStandardCommand passes the CDB to Answer. Answer looks up the device's array
 * and LUN (neither for a disk of another make) and hands the CDB to one function per opcode. Each
 * function checks its CDB, builds the full reply and passes it through Reply, which cuts it to the
 * CDB's allocation length. For INQUIRY, an Inquiry object holds the device, LUN and system id
 * while it builds the VPD pages. Identity comes from the LUN's world wide name, or from
 * ForeignDiskWwn when there is no LUN.
 */
#include "emulator/standard_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/byte_order.h"
#include "emulator/lun_identity.h"
#include "protocol/rscc_wire.h"
#include "protocol/sense.h"

namespace vosk::emulator {
namespace {

// The reply, cut to the allocation length the CDB gives.
CommandOutput Reply(std::vector<std::uint8_t> data, std::size_t allocation) {
  // Reply only shortens: data shorter than the allocation goes out as it is, and an allocation of
  // 0 sends no data, still with GOOD status.
  if (data.size() > allocation) data.resize(allocation);
  return CommandOutput{scsi::kScsiStatusGood, {}, std::move(data), false};
}

// A CDB of `size` bytes whose control byte does not ask for NACA.
bool WellFormed(std::span<const std::uint8_t> cdb, std::size_t size) {
  // The size test comes first, so the control byte is read only once it is known to lie inside the
  // CDB.
  return cdb.size() == size && (cdb[size - 1] & scsi::kControlNaca) == 0;
}

// Foreign disks, and array paths whose LUN is not found, get the fixed foreign size. With 512-byte
// blocks a MiB is 2048 blocks, so a 2048 MiB LUN has 4,194,304.
std::uint64_t Blocks(const HostPath& device, const Lun* lun) {
  if (device.foreign || lun == nullptr) return kForeignDiskBlocks;
  return std::uint64_t{lun->size_mib} * (1024 * 1024 / scsi::kLogicalBlockSize);
}

// Standard INQUIRY and the VPD pages.
class Inquiry {
 public:
  // Holds a reference to `device`; Answer builds and uses it within a single call.
  Inquiry(const HostPath& device, const Lun* lun, std::uint64_t system_id)
      : device_(device), lun_(lun), system_id_(system_id) {}

  CommandOutput Run(std::span<const std::uint8_t> cdb) const {
    // Any bit other than EVPD in the flags byte is refused.
    if (!WellFormed(cdb, scsi::kInquiryCdbSize) ||
        (cdb[scsi::kInquiryCdbFlags] & ~scsi::kInquiryEvpd) != 0) {
      return BadCdbField();
    }
    // The allocation length is 16 bits, so up to 65535 bytes.
    const std::uint32_t allocation = ReadBe16(cdb.data() + scsi::kInquiryCdbAllocation);
    const bool vital_product_data = (cdb[scsi::kInquiryCdbFlags] & scsi::kInquiryEvpd) != 0;
    const std::uint8_t page = cdb[scsi::kInquiryCdbPage];
    if (!vital_product_data) {
      // Standard INQUIRY takes no page code, so a nonzero one is an invalid field.
      if (page != 0) return BadCdbField();
      return Reply(StandardInquiryData(device_), allocation);
    }
    if (page == scsi::kVpdSupportedPages) return Reply(SupportedPages(), allocation);
    if (page == scsi::kVpdUnitSerialNumber) return Reply(SerialNumber(), allocation);
    if (page == scsi::kVpdDeviceIdentification) return Reply(DeviceIdentification(), allocation);
    return BadCdbField();
  }

 private:
  static std::vector<std::uint8_t> SupportedPages() {
    // Bytes 2 and 3 give the page length: 3 here, for the three codes listed, page 0 among them.
    return {0x00,
            scsi::kVpdSupportedPages,
            0x00,
            3,
            scsi::kVpdSupportedPages,
            scsi::kVpdUnitSerialNumber,
            scsi::kVpdDeviceIdentification};
  }

  std::vector<std::uint8_t> SerialNumber() const {
    const std::string serial = SerialForWwn(Wwn());
    // A header followed by the 16 characters of the serial. Only the low byte of the length is
    // set, which is enough for 16.
    std::vector<std::uint8_t> page(scsi::kVpdHeaderSize + serial.size(), 0);
    page[scsi::kVpdPageCode] = scsi::kVpdUnitSerialNumber;
    page[scsi::kVpdPageLength + 1] = static_cast<std::uint8_t>(serial.size());
    std::memcpy(page.data() + scsi::kVpdHeaderSize, serial.data(), serial.size());
    return page;
  }

  // lun_ is null both for foreign disks and for array paths whose LUN lookup failed; either way
  // the name comes from the disk number.
  std::uint64_t Wwn() const { return lun_ ? lun_->wwn : ForeignDiskWwn(device_.disk_number); }

  // An NAA designator with the world wide name, and for the array's LUNs
  // the array's own vendor-specific one.
  std::vector<std::uint8_t> DeviceIdentification() const {
    std::vector<std::uint8_t> page = {0x00, scsi::kVpdDeviceIdentification, 0x00, 0x00};
    std::uint8_t naa[sizeof(std::uint64_t)];
    WriteBe64(naa, Wwn());
    // Each designator adds a 4-byte header to its bytes, so the 8-byte NAA name takes 12.
    AppendDesignator(page, scsi::kDesignatorTypeNaa, naa);
    if (lun_ != nullptr) {
      // The system id's 8 bytes then the LUN id's 4, both big-endian, e.g. 11 22 33 44 55 66 77 88
      // 00 00 00 01.
      std::uint8_t own[RSCC_DESIGNATOR_SIZE];
      WriteBe64(own, system_id_);
      WriteBe32(own + sizeof(std::uint64_t), lun_->id);
      AppendDesignator(page, scsi::kDesignatorTypeVendorSpecific, own);
    }
    // The page length counts everything after the header. It stays below 256 here, so the low byte
    // is enough.
    page[scsi::kVpdPageLength + 1] = static_cast<std::uint8_t>(page.size() - scsi::kVpdHeaderSize);
    return page;
  }

  // A binary designator of the logical unit (association 0).
  static void AppendDesignator(std::vector<std::uint8_t>& page, std::uint8_t type,
                               std::span<const std::uint8_t> designator) {
    // The header bytes are code set binary, the type byte as given, a reserved byte, and the
    // designator length.
    page.insert(page.end(),
                {scsi::kCodeSetBinary, type, 0x00, static_cast<std::uint8_t>(designator.size())});
    page.insert(page.end(), designator.begin(), designator.end());
  }

  const HostPath& device_;
  const Lun* lun_;
  std::uint64_t system_id_;
};

CommandOutput TestUnitReady(std::span<const std::uint8_t> cdb) {
  if (!WellFormed(cdb, 6)) return BadCdbField();
  // Always GOOD here; not-ready conditions are the faults' answer.
  return CommandOutput{scsi::kScsiStatusGood, {}, {}, false};
}

// Nothing pending (a pending condition is the faults' answer): NO SENSE.
CommandOutput RequestSense(std::span<const std::uint8_t> cdb) {
  // Only the DESC bit may be set in byte 1.
  if (!WellFormed(cdb, 6) || (cdb[1] & ~scsi::kRequestSenseDesc) != 0) return BadCdbField();
  return CommandOutput{scsi::kScsiStatusGood, {}, RequestSenseData(cdb, scsi::kNoSense), false};
}

// The host LUN numbers at the addressed device's adapter, bus and target,
// in peripheral device addressing.
CommandOutput ReportLuns(const EmulatorState& state, const HostPath& device,
                         std::span<const std::uint8_t> cdb) {
  // SELECT REPORT values 0 to 2 are accepted and all get the same answer. The allocation length is
  // in bytes 6 to 9 and must be at least 16.
  if (!WellFormed(cdb, 12) || cdb[2] > 2) return BadCdbField();
  const std::uint32_t allocation = ReadBe32(cdb.data() + 6);
  if (allocation < 16) return BadCdbField();
  std::vector<std::uint8_t> luns;
  // Every host path at the same adapter, bus and target adds its LUN number, the addressed path
  // included.
  for (const HostPath& path : state.paths) {
    if (path.adapter == device.adapter && path.bus == device.bus && path.target == device.target) {
      luns.push_back(path.lun);
    }
  }
  std::sort(luns.begin(), luns.end());
  std::vector<std::uint8_t> reply(scsi::kReportLunsHeaderSize +
                                  luns.size() * scsi::kReportLunsEntrySize);
  // The list length in bytes, not counting the header; e.g. LUNs 0 and 3 make two entries, so the
  // length is twice the entry size.
  WriteBe32(reply.data(), static_cast<std::uint32_t>(luns.size() * scsi::kReportLunsEntrySize));
  for (std::size_t i = 0; i < luns.size(); ++i) {
    // Byte 0 stays 0 and byte 1 holds the LUN, which is peripheral device addressing for numbers
    // below 256.
    reply[scsi::kReportLunsHeaderSize + i * scsi::kReportLunsEntrySize + 1] = luns[i];
  }
  return Reply(std::move(reply), allocation);
}

CommandOutput ReadCapacity10(std::uint64_t blocks, std::span<const std::uint8_t> cdb) {
  // The LBA in bytes 2 to 5 must be 0, and the PMI bit in byte 8 must be clear.
  if (!WellFormed(cdb, 10) || ReadBe32(cdb.data() + 2) != 0 || (cdb[8] & 0x01) != 0) {
    return BadCdbField();
  }
  // The reply is the last LBA followed by the block length, at a fixed size with no allocation
  // field; e.g. 4,194,304 blocks report 0x003FFFFF.
  std::vector<std::uint8_t> reply(scsi::kReadCapacity10Size);
  // A disk past 2 TiB says so with the largest number and leaves its size
  // to READ CAPACITY (16).
  WriteBe32(reply.data(),
            static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks - 1, 0xFFFFFFFF)));
  WriteBe32(reply.data() + 4, scsi::kLogicalBlockSize);
  return Reply(std::move(reply), scsi::kReadCapacity10Size);
}

CommandOutput ReadCapacity16(std::uint64_t blocks, std::span<const std::uint8_t> cdb) {
  // Byte 1 may hold only the service action, the LBA in bytes 2 to 9 must be 0, and PMI in byte 14
  // must be clear.
  if (!WellFormed(cdb, 16) || (cdb[1] & ~scsi::kServiceActionMask) != 0 ||
      ReadBe64(cdb.data() + 2) != 0 || (cdb[14] & 0x01) != 0) {
    return BadCdbField();
  }
  std::vector<std::uint8_t> reply(scsi::kReadCapacity16Size, 0);
  // The full 64-bit last LBA, so no clamping is needed; the bytes after the block length stay
  // zero.
  WriteBe64(reply.data(), blocks - 1);
  WriteBe32(reply.data() + 8, scsi::kLogicalBlockSize);
  // The allocation length is taken from bytes 10 to 13.
  return Reply(std::move(reply), ReadBe32(cdb.data() + 10));
}

// The caching page, write cache off: the array's LUNs write through to
// their own protected cache, which the host need not flush.
CommandOutput ModeSense6(std::uint64_t blocks, std::span<const std::uint8_t> cdb) {
  // Byte 1 may hold only DBD, and the subpage in byte 3 must be 0.
  if (!WellFormed(cdb, 6) || (cdb[1] & ~scsi::kModeSenseDbd) != 0 || cdb[3] != 0) {
    return BadCdbField();
  }
  const std::uint8_t page = cdb[2] & scsi::kModePageCodeMask;
  if (page != scsi::kModePageCaching && page != scsi::kModePageAll) return BadCdbField();
  // The top two bits of byte 2 are the page control. Saved values are refused with their own
  // sense, while current, changeable and default values all get the same page.
  if (cdb[2] >> scsi::kModePageControlShift == scsi::kModePageControlSaved) {
    return CheckCondition(scsi::kSavingParametersNotSupported);
  }
  const bool block_descriptor = (cdb[1] & scsi::kModeSenseDbd) == 0;
  const std::size_t descriptor_size = block_descriptor ? 8 : 0;
  // The header, the block descriptor, the caching page.
  std::vector<std::uint8_t> reply(4 + descriptor_size + 2 + scsi::kModePageCachingLength, 0);
  reply[0] = static_cast<std::uint8_t>(reply.size() - 1);
  reply[3] = static_cast<std::uint8_t>(descriptor_size);
  if (block_descriptor) {
    // The short LBA block descriptor: four bytes of blocks (a disk with
    // more says 0xFFFFFFFF), a reserved byte, three of block length.
    WriteBe32(&reply[4], static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xFFFFFFFF)));
    // Writing four bytes at offset 8 puts the block size's high byte into the reserved byte. That
    // byte is 0 for sizes under 16 MiB, which leaves bytes 9 to 11 as the block length.
    WriteBe32(&reply[8], scsi::kLogicalBlockSize);
  }
  reply[4 + descriptor_size] = scsi::kModePageCaching;
  reply[4 + descriptor_size + 1] = scsi::kModePageCachingLength;
  // The allocation length is the single byte 4, which caps the reply at 255 bytes.
  return Reply(std::move(reply), cdb[4]);
}

CommandOutput Answer(const EmulatorState& state, const HostPath& device,
                     std::span<const std::uint8_t> cdb) {
  // A foreign disk has no array. The LUN is found by the device's LUN id, and a missing array or
  // LUN leaves lun null.
  const Array* array = device.foreign ? nullptr : state.FindArray(device.system_id);
  const Lun* lun = array ? array->FindLun(device.lun_id) : nullptr;
  switch (cdb[0]) {
    case scsi::kOpcodeInquiry:
      // The system id is 0 when there is no array; Inquiry uses it only when there is a LUN.
      return Inquiry(device, lun, array ? array->system_id : 0).Run(cdb);
    case scsi::kOpcodeTestUnitReady:
      return TestUnitReady(cdb);
    case scsi::kOpcodeRequestSense:
      return RequestSense(cdb);
    case scsi::kOpcodeReportLuns:
      return ReportLuns(state, device, cdb);
    case scsi::kOpcodeReadCapacity10:
      return ReadCapacity10(Blocks(device, lun), cdb);
    case scsi::kOpcodeModeSense6:
      return ModeSense6(Blocks(device, lun), cdb);
    default:
      // Precondition: the CDB passed IsStandardCommand. That check rejects empty CDBs and leaves
      // SERVICE ACTION IN (16) carrying READ CAPACITY (16) as the only other opcode that reaches
      // this branch.
      return ReadCapacity16(Blocks(device, lun), cdb);
  }
}

}  // namespace

bool IsStandardCommand(std::span<const std::uint8_t> cdb) {
  if (cdb.empty()) return false;
  switch (cdb[0]) {
    case scsi::kOpcodeInquiry:
    case scsi::kOpcodeTestUnitReady:
    case scsi::kOpcodeRequestSense:
    case scsi::kOpcodeReportLuns:
    case scsi::kOpcodeReadCapacity10:
    case scsi::kOpcodeModeSense6:
      return true;
    case scsi::kOpcodeServiceActionIn16:
      // The size check guards the read of byte 1; other service actions of this opcode are not
      // standard commands here.
      return cdb.size() > 1 &&
             (cdb[1] & scsi::kServiceActionMask) == scsi::kServiceActionReadCapacity16;
    default:
      return false;
  }
}

CommandOutput ExecuteStandardCommand(const EmulatorState& state, const HostPath& device,
                                     const CommandInput& input) {
  CommandOutput output = Answer(state, device, input.cdb);
  // Answering only reads the state, so changed_state is reported false.
  output.changed_state = false;
  return output;
}

std::vector<std::uint8_t> StandardInquiryData(const HostPath& device) {
  // The data is filled with spaces first, so shorter names come out padded ("ATA" becomes "ATA"
  // plus five spaces), and longer names are cut to 8 and 16 bytes.
  std::vector<std::uint8_t> data(scsi::kStandardInquirySize, ' ');
  data[scsi::kInquiryDeviceType] = 0x00;  // connected direct-access block device
  data[scsi::kInquiryModifier] = 0x00;
  data[scsi::kInquiryVersion] = 0x05;  // SPC-3
  data[scsi::kInquiryResponseFormat] = 0x02;
  // The count of bytes after byte 4: 36 - 5 = 31 for the 36-byte data.
  data[scsi::kInquiryAdditionalLength] = scsi::kStandardInquirySize - 5;
  // Bytes 5 and 6 hold flags, so they must not keep the spaces.
  data[5] = data[6] = 0;
  data[scsi::kInquiryFlags] = scsi::kInquiryCmdQue;
  std::memcpy(&data[scsi::kInquiryVendor], device.vendor.data(),
              std::min(device.vendor.size(), scsi::kInquiryVendorSize));
  std::memcpy(&data[scsi::kInquiryProduct], device.product.data(),
              std::min(device.product.size(), scsi::kInquiryProductSize));
  std::memcpy(&data[scsi::kInquiryRevision], "0100", scsi::kInquiryRevisionSize);
  return data;
}

std::vector<std::uint8_t> RequestSenseData(std::span<const std::uint8_t> cdb,
                                           scsi::SenseCode code) {
  std::vector<std::uint8_t> data;
  // The DESC bit in byte 1 picks descriptor format; a CDB too short to have byte 1 gets fixed
  // format.
  if (cdb.size() > 1 && (cdb[1] & scsi::kRequestSenseDesc) != 0) {
    const auto sense = scsi::DescriptorSense(code);
    data.assign(sense.begin(), sense.end());
  } else {
    const auto sense = scsi::FixedSense(code);
    data.assign(sense.begin(), sense.end());
  }
  // Byte 4 is the allocation length, so 0 returns no bytes; a CDB too short to have byte 4 leaves
  // the sense whole.
  if (cdb.size() > 4 && data.size() > cdb[4]) data.resize(cdb[4]);
  return data;
}

}  // namespace vosk::emulator
