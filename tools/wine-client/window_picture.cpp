/*
 * Pictures a window by copying its screen rectangle from the screen's device context into a
 * compatible memory bitmap, reading that back as 24-bit rows, and writing them after the file and
 * info headers. RAII holders release the screen context, delete the memory context and bitmap, and
 * close the file on every return path. Each failure prints a line naming the step and returns
 * false.
 */
#include "window_picture.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace vosk::wineclient {
namespace {

// A device context from GetDC must go back through ReleaseDC, not DeleteDC.
struct ScreenDc {
  ScreenDc() : dc(GetDC(nullptr)) {}
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  ~ScreenDc() {
    if (dc != nullptr) ReleaseDC(nullptr, dc);
  }
  HDC dc;
};

// unique_ptr calls these deleters only for non-null handles.
struct DcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
struct ObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// 24 bits a pixel, rows from the bottom up, each padded to 4 bytes, as
// BITMAPINFOHEADER lays them out when its height is positive.
bool WriteBmp(const std::wstring& path, const BITMAPINFOHEADER& info,
              const std::vector<unsigned char>& pixels) {
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // 14 + 40 = 54 bytes; 24-bit BI_RGB pixels need no colour table between the header and the
  // pixels.
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  // Binary mode keeps the pixel bytes from any newline translation; _wfopen takes the wide path as
  // it is.
  std::unique_ptr<std::FILE, FileCloser> out(_wfopen(path.c_str(), L"wb"));
  if (!out) return false;
  return std::fwrite(&file, sizeof(file), 1, out.get()) == 1 &&
         std::fwrite(&info, sizeof(info), 1, out.get()) == 1 &&
         std::fwrite(pixels.data(), 1, pixels.size(), out.get()) == pixels.size();
}

}  // namespace

bool SaveWindowPicture(HWND window, const std::wstring& path) {
  RECT rect{};
  // An empty or inverted rectangle would give a zero or negative bitmap size.
  if (!GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top) {
    std::printf("FAILED: no rectangle for the picture %ls\n", path.c_str());
    return false;
  }
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const ScreenDc screen;
  // Declared before the bitmap, so the bitmap is deleted first, after it has been deselected
  // again.
  std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter> memory(CreateCompatibleDC(screen.dc));
  std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, ObjectDeleter> bitmap(
      CreateCompatibleBitmap(screen.dc, width, height));
  if (screen.dc == nullptr || !memory || !bitmap) {
    std::printf("FAILED: no drawing surface for the picture %ls\n", path.c_str());
    return false;
  }
  const HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
  const bool copied = BitBlt(memory.get(), 0, 0, width, height, screen.dc, rect.left, rect.top,
                             SRCCOPY | CAPTUREBLT) != FALSE;
  // GetDIBits needs the bitmap not selected into a device context, so the previous object goes
  // back first.
  SelectObject(memory.get(), previous);

  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // Rounds each row up to a multiple of 4 bytes: width 101 gives 303, then 304.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<unsigned char> pixels(stride * static_cast<size_t>(height));
  info.biSizeImage = static_cast<DWORD>(pixels.size());
  BITMAPINFO request{};
  request.bmiHeader = info;
  // GetDIBits returns the number of rows copied, and anything short of the full height counts as
  // failure. It gets its own BITMAPINFO so that the header written to the file is the one filled
  // in here.
  const bool read = copied && GetDIBits(memory.get(), static_cast<HBITMAP>(bitmap.get()), 0,
                                        static_cast<UINT>(height), pixels.data(), &request,
                                        DIB_RGB_COLORS) == height;
  if (!read || !WriteBmp(path, info, pixels)) {
    // `read` being true means the copy succeeded and the file write failed.
    std::printf("FAILED: the picture %ls could not be %s\n", path.c_str(),
                read ? "written" : "taken");
    return false;
  }
  std::printf("picture: %ls (%dx%d)\n", path.c_str(), width, height);
  return true;
}

}  // namespace vosk::wineclient
