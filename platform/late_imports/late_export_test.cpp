// The late-bound imports on Windows, run under Wine: the look-up falls
// through to the next name when the newer export is not there, the slots
// this program links answer as the system's exports do, and the 5.2 names
// the fallbacks look for are the platform's.
#include "late_imports/late_export.h"

#include <gtest/gtest.h>

#include "testing/wine.h"

namespace vosk::late_imports {
namespace {

using TickCount64Function = ULONGLONG(WINAPI*)();

template <typename Function>
Function SystemExport(const wchar_t* module, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(module), name)));
}

TEST(LateExport, TakesTheFirstNameTheLibraryHasAndLooksOnce) {
  const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  LateExport<TickCount64Function> fallen_through;
  EXPECT_EQ(fallen_through.Get(kernel32, {"VoskNoSuchExport", "GetTickCount64"}),
            SystemExport<TickCount64Function>(L"kernel32.dll", "GetTickCount64"));

  LateExport<TickCount64Function> missing;
  EXPECT_EQ(missing.Get(kernel32, {"VoskNoSuchExport"}), nullptr);
  EXPECT_EQ(missing.Get(kernel32, {"GetTickCount64"}), nullptr) << "looked up once only";

  LateExport<TickCount64Function> no_library;
  EXPECT_EQ(no_library.Get(nullptr, {"GetTickCount64"}), nullptr);
}

TEST(SystemLibrary, LoadsTheSystemsCopyByItsPath) {
  EXPECT_EQ(SystemLibrary(L"kernel32.dll"), ::GetModuleHandleW(L"kernel32.dll"));
  ::SetLastError(0);
  EXPECT_EQ(SystemLibrary(L"vosk-no-such-library.dll"), nullptr);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ImportSlots, AnswerAsTheSystemsExportsDo) {
  // This program's calls go through the slots that vosk_late_imports
  // defines, not through an import of its own.
  const ULONGLONG system = SystemExport<TickCount64Function>(L"kernel32.dll", "GetTickCount64")();
  const ULONGLONG slot = ::GetTickCount64();
  EXPECT_GE(slot, system);
  EXPECT_LT(slot - system, 60000u);

  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vosk late imports\\child", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Vosk late imports"), ERROR_SUCCESS);
  EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Vosk late imports"),
            ERROR_FILE_NOT_FOUND);

  IVssBackupComponents* backup = nullptr;
  const HRESULT created = ::CreateVssBackupComponents(&backup);
  if (RunningUnderWine()) {
    EXPECT_EQ(created, E_NOTIMPL) << "Wine has no VSS service";
  } else if (SUCCEEDED(created)) {
    backup->Release();
  }
}

// Windows 5.2's vssapi.dll exports CreateVssBackupComponents under its
// C++ decorated name, which the look-up falls back to.
TEST(ImportSlots, TheDecoratedNameOfThisWidthIsExported) {
  if (sizeof(void*) == 8 && RunningUnderWine()) {
    GTEST_SKIP() << "Wine's x64 vssapi.dll exports the x86 decorated name only";
  }
  const HMODULE vssapi = SystemLibrary(L"vssapi.dll");
  ASSERT_NE(vssapi, nullptr);
  EXPECT_NE(::GetProcAddress(vssapi, kDecoratedCreateVssBackupComponents), nullptr);
}

}  // namespace
}  // namespace vosk::late_imports
