// The host's SCSI stack as the array control library sees it: three
// discovery operations and the pass-through of one command. Backends:
// Windows (SCSI port driver), Linux (sysfs and SG_IO) and emulated (the array
// emulator, in process, kept in emulator/); the library does not know which
// one it talks to.
//
// Every operation answers 0 for success or a host error number (on Windows
// the thread's last error; elsewhere the Windows error with the same
// meaning), which the library passes through to its callers unchanged.
//
// Thread-safety: every method may be called from any thread at any time;
// backends keep no per-call state between calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/scsi_standard.h"

namespace vosk::scsi {

// Host error numbers the non-Windows backends use, with their Windows values.
inline constexpr std::uint32_t kHostErrorFileNotFound = 2;  // no such adapter or device
inline constexpr std::uint32_t kHostErrorAccessDenied = 5;
inline constexpr std::uint32_t kHostErrorInvalidParameter = 87;
inline constexpr std::uint32_t kHostErrorTimeout = 121;    // ERROR_SEM_TIMEOUT
inline constexpr std::uint32_t kHostErrorIoDevice = 1117;  // ERROR_IO_DEVICE

// The position of a device on an adapter.
struct ScsiAddress {
  std::uint8_t bus = 0;  // the port driver's PathId
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  bool operator==(const ScsiAddress&) const = default;
};

// One device an adapter reports, with the standard INQUIRY bytes it holds
// for it (at least the first byte: peripheral qualifier and device type).
struct InquiryRecord {
  ScsiAddress address;
  std::vector<std::uint8_t> inquiry;
};

enum class DataDirection { kIn, kOut };

// One command: a CDB, a direction and a transfer length. For kIn, `data`
// is the buffer the device's reply goes to, of the transfer length; for
// kOut, the bytes sent (its size is the transfer length, 0 for a command
// without data).
struct PassThroughRequest {
  std::span<const std::uint8_t> cdb;
  DataDirection direction = DataDirection::kIn;
  std::span<std::uint8_t> data;
  std::uint32_t timeout_seconds = 3;
};

inline constexpr std::size_t kSenseBytes = 32;

// The outcome of a command the host delivered: the device's SCSI status
// (protocol/scsi_standard.h), the sense bytes it returned (zeros when
// none), and the bytes transferred.
struct PassThroughResult {
  std::uint8_t scsi_status = 0;
  std::array<std::uint8_t, kSenseBytes> sense{};
  std::uint32_t transferred = 0;
};

// An open adapter; closed when the object goes.
class ScsiAdapter {
 public:
  virtual ~ScsiAdapter() = default;

  // Reads the inquiry data of every device on the adapter, in the order the
  // adapter reports them (bus by bus, each bus's chain in order). Answers a
  // host error when the data cannot be read.
  [[nodiscard]] virtual std::uint32_t ReadInquiryData(std::vector<InquiryRecord>& devices) = 0;
};

class ScsiHost {
 public:
  virtual ~ScsiHost() = default;

  // Opens adapter number `number`. Answers the host error of opening it
  // (kHostErrorFileNotFound when there is no such adapter).
  [[nodiscard]] virtual std::uint32_t OpenAdapter(std::uint32_t number,
                                                  std::unique_ptr<ScsiAdapter>& adapter) = 0;

  // The disk devices the host has, numbered from 0: fills `path` with the
  // path of disk `disk_number` and `adapter`/`address` with its position.
  // Answers a host error for a number with no disk or one that cannot be
  // addressed; numbers need not be contiguous.
  [[nodiscard]] virtual std::uint32_t GetDiskAddress(std::uint32_t disk_number, std::string& path,
                                                     std::uint32_t& adapter,
                                                     ScsiAddress& address) = 0;

  // Opens the device at `path`, sends one command to `address` on it, and
  // closes it. Answers 0 when the device completed the command, whatever its
  // SCSI status (read `result`), or a host error when the device cannot be
  // opened or the host refuses or times out the request (`result` is then
  // unspecified). Throws std::bad_alloc when the host has no memory for the
  // command's transfer buffer, which callers report as out of memory.
  [[nodiscard]] virtual std::uint32_t PassThrough(const std::string& path,
                                                  const ScsiAddress& address,
                                                  const PassThroughRequest& request,
                                                  PassThroughResult& result) = 0;
};

// A host that hands every call to another: a test's host derives from it
// and overrides only the call it watches or changes. Thread-safety: the
// other host's.
class ScsiHostWrapper : public ScsiHost {
 public:
  explicit ScsiHostWrapper(ScsiHost& target) : target_(target) {}

  std::uint32_t OpenAdapter(std::uint32_t number, std::unique_ptr<ScsiAdapter>& adapter) override {
    return target_.OpenAdapter(number, adapter);
  }
  std::uint32_t GetDiskAddress(std::uint32_t disk_number, std::string& path, std::uint32_t& adapter,
                               ScsiAddress& address) override {
    return target_.GetDiskAddress(disk_number, path, adapter, address);
  }
  std::uint32_t PassThrough(const std::string& path, const ScsiAddress& address,
                            const PassThroughRequest& request, PassThroughResult& result) override {
    return target_.PassThrough(path, address, request, result);
  }

 private:
  ScsiHost& target_;
};

// The highest disk number a host is asked about, plus one.
inline constexpr std::uint32_t kMaxDisks = 128;

// The disk whose position is `adapter`/`address`: scans the disk numbers
// 0 to kMaxDisks - 1 and takes the first that matches. Answers
// kHostErrorFileNotFound when none does.
[[nodiscard]] std::uint32_t FindDisk(ScsiHost& host, std::uint32_t adapter,
                                     const ScsiAddress& address, std::string& path);

// The process's host: the one a ScopedScsiHostOverride put in place, else
// the one the program's start-up chose with SetProcessScsiHost, else the
// platform's own: on Windows the SCSI port driver, on Linux sysfs and SG_IO.
ScsiHost& CurrentScsiHost();

// The host a program's start-up chose (on Linux, the emulated array or
// sysfs, see emulator/configured_host.h). `host` must outlive every use.
// REQUIRES: called before any thread uses the host.
void SetProcessScsiHost(ScsiHost& host);

// Puts `host` in place of the process's host while the object lives, so a
// test can script the device; the host it replaced comes back when it goes.
// Create it before, and destroy it after, any thread that uses the host.
class ScopedScsiHostOverride {
 public:
  explicit ScopedScsiHostOverride(ScsiHost& host);
  ~ScopedScsiHostOverride();
  ScopedScsiHostOverride(const ScopedScsiHostOverride&) = delete;
  ScopedScsiHostOverride& operator=(const ScopedScsiHostOverride&) = delete;

 private:
  ScsiHost* replaced_;
};

}  // namespace vosk::scsi
