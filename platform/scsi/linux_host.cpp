/*
 * Implements the Linux host over sysfs and the SG_IO ioctl. Devices come from the bus/scsi/devices
 * directory: names of the form H:C:T:L are parsed, entries whose channel, target or LUN exceed a
 * byte are dropped, and the rest are sorted by address. An adapter reads each of its devices'
 * inquiry attribute on every call. A disk number becomes a kernel name, which is found as a block
 * subdirectory of some device. Pass-through checks the request, opens the device path, issues
 * SG_IO and hands the answer to ReadSgIoAnswer. Failures come back as host error codes.
 */
#include "scsi/linux_host.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "base/unique_fd.h"
#include "scsi/sg_io_request.h"

namespace vosk::scsi {
namespace {

// The host errors of the Linux errno values a caller may meet.
std::uint32_t HostErrorFromErrno(int error) {
  // Every errno not listed here becomes kHostErrorIoDevice.
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return kHostErrorFileNotFound;
    case EACCES:
    case EPERM:
      return kHostErrorAccessDenied;
    case EINVAL:
      return kHostErrorInvalidParameter;
    default:
      return kHostErrorIoDevice;
  }
}

struct DeviceName {
  std::uint32_t host, channel, target, lun;
};

// Parses "H:C:T:L"; nothing for other entries of the directory.
std::optional<DeviceName> ParseDeviceName(const std::string& name) {
  DeviceName parsed{};
  // Pointers to the four fields let one loop parse them in order.
  std::uint32_t* fields[] = {&parsed.host, &parsed.channel, &parsed.target, &parsed.lun};
  const char* cursor = name.data();
  const char* end = name.data() + name.size();
  for (int i = 0; i < 4; ++i) {
    const auto [next, error] = std::from_chars(cursor, end, *fields[i]);
    // from_chars takes no sign or leading space and fails on overflow, so "host1" fails at the
    // first field, and so does any field above UINT32_MAX.
    if (error != std::errc() || next == cursor) return std::nullopt;
    cursor = next;
    if (i < 3) {
      if (cursor == end || *cursor != ':') return std::nullopt;
      ++cursor;
    }
  }
  // Trailing text is refused: "1:0:0:0x" parses four numbers but is rejected.
  if (cursor != end) return std::nullopt;
  return parsed;
}

std::vector<std::uint8_t> ReadAttribute(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A missing or unreadable file gives an empty vector, which callers treat as an absent
  // attribute.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

struct Device {
  DeviceName name;
  std::filesystem::path directory;
};

// Every SCSI device of the tree whose address fits the port driver's bytes.
std::vector<Device> ListDevices(const std::filesystem::path& sysfs_root) {
  std::vector<Device> devices;
  std::error_code error;
  // The error_code overload makes a missing directory an empty listing instead of an exception.
  for (const auto& entry :
       std::filesystem::directory_iterator(sysfs_root / "bus" / "scsi" / "devices", error)) {
    const auto name = ParseDeviceName(entry.path().filename().string());
    // Channel, target and LUN become single bytes of ScsiAddress, so a LUN of 300 would wrap. Such
    // entries are skipped. The host number is not limited, since adapters are 32-bit.
    if (!name || name->channel > 255 || name->target > 255 || name->lun > 255) continue;
    devices.push_back({*name, entry.path()});
  }
  // Sorting by (host, channel, target, lun) makes the order independent of directory listing
  // order.
  std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
    return std::tie(a.name.host, a.name.channel, a.name.target, a.name.lun) <
           std::tie(b.name.host, b.name.channel, b.name.target, b.name.lun);
  });
  return devices;
}

class LinuxAdapter final : public ScsiAdapter {
 public:
  LinuxAdapter(std::filesystem::path sysfs_root, std::uint32_t number)
      : sysfs_root_(std::move(sysfs_root)), number_(number) {}

  // The tree is read afresh on each call, and devices of other hosts are skipped.
  std::uint32_t ReadInquiryData(std::vector<InquiryRecord>& records) override {
    for (const Device& device : ListDevices(sysfs_root_)) {
      if (device.name.host != number_) continue;
      InquiryRecord record;
      record.address = {static_cast<std::uint8_t>(device.name.channel),
                        static_cast<std::uint8_t>(device.name.target),
                        static_cast<std::uint8_t>(device.name.lun)};
      record.inquiry = ReadAttribute(device.directory / "inquiry");
      if (record.inquiry.empty()) {
        // Older kernels have no inquiry attribute: the type is what
        // discovery filters on.
        const auto type = ReadAttribute(device.directory / "type");
        std::uint32_t value = 0;
        const auto* text = reinterpret_cast<const char*>(type.data());
        // from_chars stops at the newline in "0\n". A type that does not parse drops the device
        // entirely.
        if (std::from_chars(text, text + type.size(), value).ec != std::errc()) continue;
        // The low five bits go in byte 0, where standard inquiry data holds the peripheral device
        // type. A type of 5 gives {0x05}.
        record.inquiry.push_back(static_cast<std::uint8_t>(value & 0x1F));
      }
      records.push_back(std::move(record));
    }
    // Always succeeds: a missing tree yields no records rather than an error.
    return 0;
  }

 private:
  std::filesystem::path sysfs_root_;
  std::uint32_t number_;
};

}  // namespace

std::string LinuxDiskName(std::uint32_t number) {
  std::string suffix;
  // Bijective base 26 on number + 1, computed in 64 bits so UINT32_MAX cannot wrap. For 26: n = 27
  // gives 'a', then n = 1 gives 'a', so "sdaa".
  std::uint64_t n = std::uint64_t{number} + 1;
  while (n > 0) {
    suffix.insert(suffix.begin(), static_cast<char>('a' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return "sd" + suffix;
}

std::uint32_t LinuxScsiHost::OpenAdapter(std::uint32_t number,
                                         std::unique_ptr<ScsiAdapter>& adapter) {
  std::error_code error;
  const auto host = sysfs_root_ / "class" / "scsi_host" / ("host" + std::to_string(number));
  // Only existence is checked, and an error counts as absent. `adapter` is set only on success.
  if (!std::filesystem::exists(host, error)) return kHostErrorFileNotFound;
  adapter = std::make_unique<LinuxAdapter>(sysfs_root_, number);
  return 0;
}

std::uint32_t LinuxScsiHost::GetDiskAddress(std::uint32_t disk_number, std::string& path,
                                            std::uint32_t& adapter, ScsiAddress& address) {
  const std::string name = LinuxDiskName(disk_number);
  // The first device in address order whose block directory holds the name wins.
  for (const Device& device : ListDevices(sysfs_root_)) {
    std::error_code error;
    if (!std::filesystem::exists(device.directory / "block" / name, error)) continue;
    // The path is built from dev_root, not sysfs, so a fake sysfs tree can still name /dev paths.
    path = (dev_root_ / name).string();
    adapter = device.name.host;
    address = {static_cast<std::uint8_t>(device.name.channel),
               static_cast<std::uint8_t>(device.name.target),
               static_cast<std::uint8_t>(device.name.lun)};
    return 0;
  }
  return kHostErrorFileNotFound;
}

std::uint32_t LinuxScsiHost::PassThrough(const std::string& path, const ScsiAddress&,
                                         const PassThroughRequest& request,
                                         PassThroughResult& result) {
  // A refused request returns before any device is opened.
  if (const std::uint32_t refused = CheckPassThroughRequest(request)) return refused;
  UniqueFd device(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!device) return HostErrorFromErrno(errno);
  SgIoBuffers buffers;
  sg_io_hdr_t header = BuildSgIoHeader(request, buffers);
  // A failed ioctl is a host error. A device's check condition is not an ioctl failure and is read
  // from the header afterwards.
  if (::ioctl(device.get(), SG_IO, &header) != 0) return HostErrorFromErrno(errno);
  return ReadSgIoAnswer(header, request, result);
}

}  // namespace vosk::scsi
