// The debugger output on Linux: the stand-in's file under the state root,
// read and emptied, so that each call returns only what came after the one
// before. Emptied rather than removed: the stand-in keeps the file open and
// appends to it. Thread-safe as far as the stand-in's appends are.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/state_root.h"
#include "base/utf16.h"
#include "testing/debug_output.h"

namespace vosk {

std::wstring TakeCapturedDebugOutput() {
  const std::filesystem::path log = StateRoot() / "debug-output.log";
  std::ifstream in(log);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  in.close();
  std::error_code absent;
  std::filesystem::resize_file(log, 0, absent);
  return FromUtf8(bytes);
}

}  // namespace vosk
