// The Windows backend's calls to the system: opening devices, the port
// driver's ioctls and the page-aligned transfer buffer. What the requests
// hold and what their answers mean is in pass_through_request.cpp. No state:
// every call opens and closes its own handles.
#include "scsi/windows_host.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>
#include <utility>

#include "base/unique_handle.h"
#include "scsi/bus_info_parser.h"
#include "scsi/pass_through_request.h"

namespace vosk::scsi {
namespace {

// Called inside each failing return expression, so the code is read before the handles in scope
// are closed by their destructors.
std::uint32_t LastHostError() { return static_cast<std::uint32_t>(::GetLastError()); }

// Opens an existing device for reading and writing, shared both ways, without overlapped I/O;
// callers test the handle with ! and then take the last error.
UniqueFileHandle OpenDevice(const std::string& path) {
  return UniqueFileHandle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
}

// Page-aligned memory from VirtualAlloc, released when the object goes;
// none for a size of 0.
class PageBuffer {
 public:
  // VirtualAlloc commits whole pages, so the start is page-aligned; size_ stays 0 when the
  // allocation fails, so a caller spots failure by comparing span().size() with the size asked
  // for.
  explicit PageBuffer(std::size_t size)
      : data_(size == 0 ? nullptr
                        : static_cast<std::uint8_t*>(::VirtualAlloc(
                              nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))),
        size_(data_ ? size : 0) {}
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  ~PageBuffer() {
    // MEM_RELEASE frees the whole region and needs a size of 0 with the base address VirtualAlloc
    // gave.
    if (data_) ::VirtualFree(data_, 0, MEM_RELEASE);
  }
  std::span<std::uint8_t> span() const { return {data_, size_}; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

class WindowsAdapter final : public ScsiAdapter {
 public:
  explicit WindowsAdapter(UniqueFileHandle handle) : handle_(std::move(handle)) {}

  // Asks the port driver for its buses' inquiry data into a fixed buffer and parses it; on failure
  // devices is left as it was.
  std::uint32_t ReadInquiryData(std::vector<InquiryRecord>& devices) override {
    std::vector<std::uint8_t> buffer(kInquiryBufferSize);
    DWORD returned = 0;
    if (!::DeviceIoControl(handle_.get(), IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
      return LastHostError();
    }
    // Only the bytes the driver reports are parsed, clamped so a larger count cannot reach past
    // the buffer.
    devices = ParseAdapterBusInfo(
        std::span(buffer.data(), std::min<std::size_t>(returned, buffer.size())));
    return 0;
  }

 private:
  UniqueFileHandle handle_;
};

}  // namespace

// Number 2 gives "\\.\Scsi2:"; adapter is set only when the open succeeds.
std::uint32_t WindowsScsiHost::OpenAdapter(std::uint32_t number,
                                           std::unique_ptr<ScsiAdapter>& adapter) {
  char path[MAX_PATH];
  std::snprintf(path, sizeof path, "\\\\.\\Scsi%u:", number);
  UniqueFileHandle handle(::CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
  if (!handle) return LastHostError();
  adapter = std::make_unique<WindowsAdapter>(std::move(handle));
  return 0;
}

// Number 0 gives "\\.\physicaldrive0"; path, adapter and address are written only after both the
// open and the ioctl succeed.
std::uint32_t WindowsScsiHost::GetDiskAddress(std::uint32_t disk_number, std::string& path,
                                              std::uint32_t& adapter, ScsiAddress& address) {
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "\\\\.\\physicaldrive%u", disk_number);
  UniqueFileHandle disk = OpenDevice(name);
  if (!disk) return LastHostError();
  SCSI_ADDRESS answer = EmptyScsiAddress();
  DWORD returned = 0;
  if (!::DeviceIoControl(disk.get(), IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &answer, sizeof answer,
                         &returned, nullptr)) {
    return LastHostError();
  }
  const DiskPosition position = ReadScsiAddress(answer);
  path = name;
  adapter = position.adapter;
  address = position.address;
  return 0;
}

std::uint32_t WindowsScsiHost::PassThrough(const std::string& path, const ScsiAddress& address,
                                           const PassThroughRequest& request,
                                           PassThroughResult& result) {
  // The request is checked before any handle or buffer is made, and its nonzero code is returned
  // unchanged.
  if (const std::uint32_t refused = CheckPassThroughRequest(request)) return refused;
  UniqueFileHandle device = OpenDevice(path);
  if (!device) return LastHostError();
  // A size of 0 gives an empty buffer without calling VirtualAlloc, which still passes the size
  // check below.
  const std::size_t buffer_size = TransferBufferSize(request);
  PageBuffer buffer(buffer_size);
  // The library reports a host without memory as out of memory, not as the
  // host's error number, which shares its number space with library codes.
  if (buffer.span().size() != buffer_size) throw std::bad_alloc();

  PassThroughBlock block;
  FillPassThroughBlock(request, address, buffer.span(), block);
  DWORD returned = 0;
  // The same block is the ioctl's input and output, so the driver's answer comes back in it; the
  // data moves in the buffer handed to FillPassThroughBlock.
  if (!::DeviceIoControl(device.get(), IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof block, &block,
                         sizeof block, &returned, nullptr)) {
    return LastHostError();
  }
  result = ReadPassThroughAnswer(block, request, buffer.span());
  return 0;
}

}  // namespace vosk::scsi
