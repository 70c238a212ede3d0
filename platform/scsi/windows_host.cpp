#include "scsi/windows_host.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "scsi/bus_info_parser.h"
#include "vosk_platform.h"

// The SCSI port interface needs the base types and the ioctl codes first.
#include <winioctl.h>
// clang-format off
#include <ntddscsi.h>
// clang-format on

namespace vosk::scsi {
namespace {

// The data-out transfer buffer has one size for every command.
constexpr std::size_t kDataOutBufferSize = 65536;
constexpr std::uint32_t kErrorInvalidParameter = 87;

// The request block sent with IOCTL_SCSI_PASS_THROUGH_DIRECT: the structure,
// a 4-byte filler and the sense buffer, which follows at the structure's size
// plus 4.
struct PassThroughBlock {
  SCSI_PASS_THROUGH_DIRECT sptd;
  ULONG filler;
  UCHAR sense[kSenseBytes];
};
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == (sizeof(void*) == 8 ? 56 : 44));
static_assert(offsetof(PassThroughBlock, sense) == sizeof(SCSI_PASS_THROUGH_DIRECT) + 4);
static_assert(sizeof(PassThroughBlock) == (sizeof(void*) == 8 ? 96 : 80));

std::uint32_t LastHostError() { return static_cast<std::uint32_t>(::GetLastError()); }

// A file handle, whose empty value is INVALID_HANDLE_VALUE.
class UniqueHfile {
 public:
  explicit UniqueHfile(HANDLE handle) : handle_(handle) {}
  UniqueHfile(const UniqueHfile&) = delete;
  UniqueHfile& operator=(const UniqueHfile&) = delete;
  ~UniqueHfile() {
    if (*this) ::CloseHandle(handle_);
  }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

UniqueHfile OpenDevice(const std::string& path) {
  return UniqueHfile(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
}

// Page-aligned memory from VirtualAlloc, released when the object goes.
class PageBuffer {
 public:
  explicit PageBuffer(std::size_t size)
      : data_(static_cast<std::uint8_t*>(::VirtualAlloc(
            nullptr, std::max<std::size_t>(size, 1), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {}
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  ~PageBuffer() {
    if (data_) ::VirtualFree(data_, 0, MEM_RELEASE);
  }
  std::uint8_t* get() const { return data_; }

 private:
  std::uint8_t* data_;
};

class WindowsAdapter final : public ScsiAdapter {
 public:
  explicit WindowsAdapter(HANDLE handle) : handle_(handle) {}

  std::uint32_t ReadInquiryData(std::vector<InquiryRecord>& devices) override {
    std::vector<std::uint8_t> buffer(kInquiryBufferSize);
    DWORD returned = 0;
    if (!::DeviceIoControl(handle_.get(), IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
      return LastHostError();
    }
    devices = ParseAdapterBusInfo(
        std::span(buffer.data(), std::min<std::size_t>(returned, buffer.size())));
    return 0;
  }

 private:
  UniqueHfile handle_;
};

}  // namespace

std::uint32_t WindowsScsiHost::OpenAdapter(std::uint32_t number,
                                           std::unique_ptr<ScsiAdapter>& adapter) {
  char path[MAX_PATH];
  std::snprintf(path, sizeof path, "\\\\.\\Scsi%u:", number);
  HANDLE handle =
      ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastHostError();
  adapter = std::make_unique<WindowsAdapter>(handle);
  return 0;
}

std::uint32_t WindowsScsiHost::GetDiskAddress(std::uint32_t disk_number, std::string& path,
                                              std::uint32_t& adapter, ScsiAddress& address) {
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "\\\\.\\physicaldrive%u", disk_number);
  UniqueHfile disk = OpenDevice(name);
  if (!disk) return LastHostError();
  SCSI_ADDRESS scsi_address{};
  scsi_address.Length = sizeof scsi_address;
  DWORD returned = 0;
  if (!::DeviceIoControl(disk.get(), IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &scsi_address,
                         sizeof scsi_address, &returned, nullptr)) {
    return LastHostError();
  }
  path = name;
  adapter = scsi_address.PortNumber;
  address = {scsi_address.PathId, scsi_address.TargetId, scsi_address.Lun};
  return 0;
}

std::uint32_t WindowsScsiHost::PassThrough(const std::string& path, const ScsiAddress& address,
                                           const PassThroughRequest& request,
                                           PassThroughResult& result) {
  const bool data_in = request.direction == DataDirection::kIn;
  if (request.cdb.size() > 16 || (!data_in && request.data.size() > kDataOutBufferSize)) {
    return kErrorInvalidParameter;
  }
  UniqueHfile device = OpenDevice(path);
  if (!device) return LastHostError();
  PageBuffer buffer(data_in ? request.data.size() : kDataOutBufferSize);
  // The library reports a host without memory as out of memory, not as the
  // host's error number, which shares its number space with library codes.
  if (buffer.get() == nullptr) throw std::bad_alloc();
  if (!data_in && !request.data.empty()) {
    std::memcpy(buffer.get(), request.data.data(), request.data.size());
  }

  PassThroughBlock block;
  std::memset(&block, 0, sizeof block);
  block.sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  block.sptd.PathId = address.bus;
  block.sptd.TargetId = address.target;
  block.sptd.Lun = address.lun;
  block.sptd.CdbLength = static_cast<UCHAR>(request.cdb.size());
  block.sptd.SenseInfoLength = kSenseBytes;
  block.sptd.DataIn = data_in ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
  block.sptd.DataTransferLength = static_cast<ULONG>(request.data.size());
  block.sptd.TimeOutValue = request.timeout_seconds;
  block.sptd.DataBuffer = buffer.get();
  block.sptd.SenseInfoOffset = offsetof(PassThroughBlock, sense);
  std::memcpy(block.sptd.Cdb, request.cdb.data(), request.cdb.size());

  DWORD returned = 0;
  if (!::DeviceIoControl(device.get(), IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof block, &block,
                         sizeof block, &returned, nullptr)) {
    return LastHostError();
  }
  result = PassThroughResult{};
  result.scsi_status = block.sptd.ScsiStatus;
  std::memcpy(result.sense.data(), block.sense, kSenseBytes);
  result.transferred = block.sptd.DataTransferLength;
  if (data_in) {
    const std::size_t copied = std::min<std::size_t>(result.transferred, request.data.size());
    std::memcpy(request.data.data(), buffer.get(), copied);
    result.transferred = static_cast<std::uint32_t>(copied);
  }
  return 0;
}

}  // namespace vosk::scsi
