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

#include "base/hresult_names.h"
#include "commandline/subcommands.h"
#include "vosk_platform.h"
#include "vss/vss_coordinator.h"

namespace {

// What a registration answers: a code by its name, the registry store's
// failures in words.
std::string ResultName(HRESULT hr) {
  constexpr HRESULT kNamed[] = {S_OK, E_OUTOFMEMORY, E_UNEXPECTED,
                                VSS_E_PROVIDER_ALREADY_REGISTERED, VSS_E_PROVIDER_NOT_REGISTERED};
  if (const char* name = vosk::HResultSymbolAmong(kNamed, hr)) return name;
  switch (hr) {
    case REGDB_E_CLASSNOTREG:
      return std::string(vosk::HResultSymbol(hr)) + ", class not registered";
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
  if (argc == 2 && vosk::commandline::IsHelpWord(argv[1]))
    return vosk::commandline::ShowHelp(kUsage);
  const bool unregister =
      argc >= 2 && (std::strcmp(argv[1], "/u") == 0 || std::strcmp(argv[1], "-u") == 0);
  if (argc != 2 + (unregister ? 1 : 0) || argv[argc - 1][0] == '-') {
    return vosk::commandline::RefuseUse(kUsage);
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
                 static_cast<unsigned>(hr), ResultName(hr).c_str());
    return 5;
  }
  std::printf("regsvr: %s in %s succeeded.\n", entry, path.c_str());
  return 0;
}
