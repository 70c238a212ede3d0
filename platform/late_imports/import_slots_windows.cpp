// What the binaries would import from Windows 6.0, bound at run time so
// that they still load on Windows 5.2, whose loader refuses a binary that
// names an export the system lacks before any of its code runs:
//   GetTickCount64 (kernel32, 6.0): the C++ runtime's threads (winpthreads,
//     linked in statically) call it for timed waits;
//   RegDeleteTreeW (advapi32, 6.0): the registrar removes its keys with it;
//   CreateVssBackupComponentsInternal and VssFreeSnapshotPropertiesInternal
//     (vssapi, 6.0): the toolchain's headers route CreateVssBackupComponents
//     and VssFreeSnapshotProperties to them; 5.2 exports the first under its
//     C++ decorated name and the second frees what it is given.
// The first two are called through the import slots (`__imp_` pointers) the
// compiler reads for a function declared dllimport, so this file defines
// those slots; the vssapi ones are plain functions. Each looks the system's
// export up at its first call and uses the 5.2 way when it is not there.
// Linked into every product binary as an object, so these definitions come
// before the system's import libraries. Thread-safe: a look-up raced by two
// threads finds the same export twice.
#include <atomic>

#include "late_imports/fallbacks.h"
#include "late_imports/late_export.h"
#include "vosk_platform.h"

// The name of a function's import slot: x86 decorates a stdcall function
// with the bytes of its arguments.
#ifdef _WIN64
#define VOSK_IMPORT_SLOT(name, argument_bytes) "__imp_" name
#else
#define VOSK_IMPORT_SLOT(name, argument_bytes) "__imp__" name "@" argument_bytes
#endif

namespace {

using vosk::late_imports::LateExport;
using vosk::late_imports::SystemLibrary;

using TickCount64Function = ULONGLONG(WINAPI*)();
using DeleteTreeFunction = LSTATUS(WINAPI*)(HKEY, LPCWSTR);
using CreateBackupComponentsFunction = HRESULT(STDAPICALLTYPE*)(IVssBackupComponents**);
using FreeSnapshotPropertiesFunction = void(APIENTRY*)(VSS_SNAPSHOT_PROP*);

LateExport<TickCount64Function> system_tick_count;
std::atomic<std::uint64_t> last_tick_count{0};

ULONGLONG WINAPI TickCount64() {
  if (const auto system =
          system_tick_count.Get(::GetModuleHandleW(L"kernel32.dll"), {"GetTickCount64"})) {
    return system();
  }
  return vosk::late_imports::ExtendTickCount(::GetTickCount(), last_tick_count);
}

LateExport<DeleteTreeFunction> system_delete_tree;

LSTATUS WINAPI DeleteTree(HKEY parent, LPCWSTR name) {
  if (const auto system =
          system_delete_tree.Get(::GetModuleHandleW(L"advapi32.dll"), {"RegDeleteTreeW"})) {
    return system(parent, name);
  }
  return vosk::late_imports::DeleteRegistryTreeByHand(parent, name);
}

LateExport<CreateBackupComponentsFunction> system_create_backup_components;
LateExport<FreeSnapshotPropertiesFunction> system_free_snapshot_properties;

HMODULE VssApi() {
  static std::atomic<HMODULE> module{nullptr};
  if (module.load() == nullptr) module.store(SystemLibrary(L"vssapi.dll"));
  return module.load();
}

}  // namespace

extern "C" {

// Read by every caller the compiler sees a dllimport declaration for.
TickCount64Function tick_count_64_slot __asm__(VOSK_IMPORT_SLOT("GetTickCount64",
                                                                "0")) = TickCount64;
DeleteTreeFunction delete_tree_slot __asm__(VOSK_IMPORT_SLOT("RegDeleteTreeW", "8")) = DeleteTree;

HRESULT STDAPICALLTYPE CreateVssBackupComponentsInternal(IVssBackupComponents** ppBackup) {
  const HMODULE vssapi = VssApi();
  // A library that cannot be loaded is never reported as success.
  if (vssapi == nullptr) {
    const DWORD error = ::GetLastError();
    return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : ERROR_MOD_NOT_FOUND);
  }
  const auto system = system_create_backup_components.Get(
      vssapi, {"CreateVssBackupComponentsInternal",
               vosk::late_imports::kDecoratedCreateVssBackupComponents});
  if (system == nullptr) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return system(ppBackup);
}

void APIENTRY VssFreeSnapshotPropertiesInternal(VSS_SNAPSHOT_PROP* pProp) {
  if (const auto system =
          system_free_snapshot_properties.Get(VssApi(), {"VssFreeSnapshotPropertiesInternal"})) {
    system(pProp);
    return;
  }
  vosk::late_imports::FreeSnapshotPropertiesByHand(pProp);
}

}  // extern "C"
