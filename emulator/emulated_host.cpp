/*
 * Provides a ScsiHost backed by the array emulator. Adapters and disk addresses are looked up in
 * the emulator's state under Read, while a pass-through names its disk by path, is turned into a
 * CommandInput and run by the emulator's Execute. The reply's status, sense and data are then
 * copied into the caller's result. Guarded turns any exception from reading or executing into a
 * host error. Each call fetches the emulator again, so it is either the fixed one or the current
 * one at that moment.
 */
#include "emulator/emulated_host.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "emulator/standard_commands.h"

namespace vosk::emulator {

using scsi::DataDirection;
using scsi::InquiryRecord;
using scsi::kHostErrorFileNotFound;
using scsi::kHostErrorIoDevice;
using scsi::kSenseBytes;
using scsi::PassThroughRequest;
using scsi::PassThroughResult;
using scsi::ScsiAdapter;
using scsi::ScsiAddress;

namespace {

// Disk paths are this prefix followed by a decimal disk number, as DiskPath builds them.
constexpr std::string_view kDiskPrefix = "\\\\.\\physicaldrive";

bool ParseDiskPath(const std::string& path, std::uint32_t& number) {
  if (!path.starts_with(kDiskPrefix)) return false;
  const char* first = path.data() + kDiskPrefix.size();
  const char* last = path.data() + path.size();
  const auto [end, error] = std::from_chars(first, last, number);
  // Rejects an empty number, trailing characters or an overflowing value, so a path ending "3x"
  // fails.
  return error == std::errc() && end == last && first != last;
}

// A state the emulator cannot read is, to the host, a device that fails:
// the reason goes to standard error and the caller gets a host error.
template <typename Body>
std::uint32_t Guarded(Body body) {
  try {
    return body();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "emulated SCSI host: %s\n", error.what());
    return kHostErrorIoDevice;
  }
}

class EmulatedAdapter final : public ScsiAdapter {
 public:
  EmulatedAdapter(ArrayEmulator& emulator, std::uint32_t number)
      : emulator_(emulator), number_(number) {}

  // The port driver's cached inquiry data: read from the state, not sent as
  // commands, so neither faults nor the command log see it.
  std::uint32_t ReadInquiryData(std::vector<InquiryRecord>& devices) override {
    return Guarded([&] { return Read(devices); });
  }

 private:
  std::uint32_t Read(std::vector<InquiryRecord>& devices) {
    std::uint32_t error = 0;
    // Errors are passed out through `error`, because the result is set inside the read callback.
    emulator_.Read([&](const EmulatorState& state) {
      const Adapter* adapter = state.FindAdapter(number_);
      if (adapter == nullptr) {
        error = kHostErrorFileNotFound;
        return;
      }
      if (adapter->fail_inquiry) {
        error = kHostErrorIoDevice;
        return;
      }
      std::vector<HostPath> paths;
      std::copy_if(state.paths.begin(), state.paths.end(), std::back_inserter(paths),
                   [&](const HostPath& path) { return path.adapter == number_; });
      // Sorted by bus, target and LUN, so the device order does not depend on the order of paths
      // in the state.
      std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
        return std::tie(a.bus, a.target, a.lun) < std::tie(b.bus, b.target, b.lun);
      });
      for (const HostPath& path : paths) {
        devices.push_back({{path.bus, path.target, path.lun}, StandardInquiryData(path)});
      }
    });
    return error;
  }

  ArrayEmulator& emulator_;
  std::uint32_t number_;
};

}  // namespace

std::string DiskPath(std::uint32_t number) {
  return std::string(kDiskPrefix) + std::to_string(number);
}

ArrayEmulator& EmulatedScsiHost::Emulator() const {
  return fixed_ ? *fixed_ : CurrentArrayEmulator();
}

std::uint32_t EmulatedScsiHost::OpenAdapter(std::uint32_t number,
                                            std::unique_ptr<ScsiAdapter>& adapter) {
  return Guarded([&]() -> std::uint32_t {
    bool exists = false;
    Emulator().Read(
        [&](const EmulatorState& state) { exists = state.FindAdapter(number) != nullptr; });
    // The adapter keeps only the emulator and the number, so its later reads check again and
    // report file-not-found if the adapter has since gone.
    if (!exists) return kHostErrorFileNotFound;
    adapter = std::make_unique<EmulatedAdapter>(Emulator(), number);
    return 0;
  });
}

std::uint32_t EmulatedScsiHost::GetDiskAddress(std::uint32_t disk_number, std::string& path,
                                               std::uint32_t& adapter, ScsiAddress& address) {
  return Guarded([&]() -> std::uint32_t {
    bool found = false;
    Emulator().Read([&](const EmulatorState& state) {
      if (const HostPath* disk = state.FindPathByDisk(disk_number)) {
        found = true;
        adapter = disk->adapter;
        address = {disk->bus, disk->target, disk->lun};
      }
    });
    if (!found) return kHostErrorFileNotFound;
    path = DiskPath(disk_number);
    return 0;
  });
}

std::uint32_t EmulatedScsiHost::PassThrough(const std::string& path, const ScsiAddress&,
                                            const PassThroughRequest& request,
                                            PassThroughResult& result) {
  std::uint32_t disk = 0;
  // The disk number comes from the path alone; the ScsiAddress argument is not used.
  if (!ParseDiskPath(path, disk)) return kHostErrorFileNotFound;
  CommandInput input;
  input.cdb = request.cdb;
  input.data_in = request.direction == DataDirection::kIn;
  if (input.data_in) {
    // The caller's buffer size becomes the allocation; a data-out command keeps allocation 0.
    input.allocation = static_cast<std::uint32_t>(request.data.size());
  } else {
    input.data_out = request.data;
  }
  DeviceReply reply;
  // A nonzero error, either from an exception or the reply's host error, returns before `result`
  // is touched.
  if (std::uint32_t error = Guarded([&] {
        reply = Emulator().Execute(disk, input, request.timeout_seconds);
        return reply.host_error;
      })) {
    return error;
  }
  result = PassThroughResult{};
  result.scsi_status = reply.status;
  // Sense longer than kSenseBytes is cut; shorter sense leaves the rest as the reset result's
  // bytes.
  std::copy_n(reply.sense.begin(), std::min(reply.sense.size(), kSenseBytes), result.sense.begin());
  if (input.data_in) {
    const std::size_t copied = std::min(reply.data.size(), request.data.size());
    std::copy_n(reply.data.begin(), copied, request.data.begin());
    result.transferred = static_cast<std::uint32_t>(copied);
  } else {
    // A data-out command reports every byte sent as transferred, whatever the command did with
    // them.
    result.transferred = static_cast<std::uint32_t>(request.data.size());
  }
  return 0;
}

}  // namespace vosk::emulator
