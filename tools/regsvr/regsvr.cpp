// regsvr [/u] LIBRARY: loads a COM server library and calls its
// DllRegisterServer (or, with /u, DllUnregisterServer), with the stand-in
// VSS service available in the process as the system's is on Windows.
// Exit codes: 0 done, 2 bad use (as every tool of the project; the
// platform's tool says 1), and as the platform's tool 3 the library does not
// load, 4 it lacks the entry point, 5 the entry point failed.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "vosk_platform.h"
#include "vss/vss_coordinator.h"

namespace {

const char* ResultName(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return "S_OK";
    case E_OUTOFMEMORY:
      return "E_OUTOFMEMORY";
    case E_UNEXPECTED:
      return "E_UNEXPECTED";
    case REGDB_E_CLASSNOTREG:
      return "REGDB_E_CLASSNOTREG, class not registered";
    case VSS_E_PROVIDER_ALREADY_REGISTERED:
      return "VSS_E_PROVIDER_ALREADY_REGISTERED";
    case VSS_E_PROVIDER_NOT_REGISTERED:
      return "VSS_E_PROVIDER_NOT_REGISTERED";
    case HRESULT_FROM_WIN32(ERROR_REGISTRY_CORRUPT):
      return "the registry store is corrupt";
    case HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED):
      return "the registry store cannot be written";
    default:
      return "see the library's documentation";
  }
}

constexpr const char* kUsage =
    "usage: regsvr [/u] LIBRARY\n"
    "Registers a COM server library (calls its DllRegisterServer), or with /u\n"
    "unregisters it (DllUnregisterServer). The registry is the one under $VOSK_ROOT.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool unregister =
      argc >= 2 && (std::strcmp(argv[1], "/u") == 0 || std::strcmp(argv[1], "-u") == 0);
  if (argc != 2 + (unregister ? 1 : 0) || argv[argc - 1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(argv[argc - 1], error);

  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "regsvr: cannot load %s: %s\n", path.c_str(), ::dlerror());
    return 3;
  }
  auto function = reinterpret_cast<HRESULT (*)()>(::dlsym(library, entry));
  if (function == nullptr) {
    std::fprintf(stderr, "regsvr: %s has no %s\n", path.c_str(), entry);
    ::dlclose(library);
    return 4;
  }
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(hr)) {
    vosk::vss::CoordinatorRegistration vss;
    hr = function();
    CoUninitialize();
  }
  ::dlclose(library);
  if (FAILED(hr)) {
    std::fprintf(stderr, "regsvr: %s in %s failed: 0x%08X (%s)\n", entry, path.c_str(),
                 static_cast<unsigned>(hr), ResultName(hr));
    return 5;
  }
  std::printf("regsvr: %s in %s succeeded.\n", entry, path.c_str());
  return 0;
}
