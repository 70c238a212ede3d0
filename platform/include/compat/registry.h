// The registry API subset for the Linux target, served by platform/registry
// over a file store under the state root. Return values are Win32 error
// codes, as on Windows.
#pragma once

#include "base_types.h"
#include "hresult.h"

// HKEY points to an incomplete type, so a key can only be passed back to these functions and is
// never dereferenced.
struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

// The predefined roots are fixed handle values, not opened keys, and need no RegCloseKey. The cast
// through LONG sign-extends, so on a 64-bit build HKEY_LOCAL_MACHINE is 0xFFFFFFFF80000002.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

// Value types for RegSetValueExW and for *lpType of RegQueryValueExW. cbData counts bytes, not
// characters. REG_SZ data should include its terminator, and REG_MULTI_SZ data ends in an extra
// empty string.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// KEY_READ contains KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS, and KEY_WRITE contains
// KEY_SET_VALUE and KEY_CREATE_SUB_KEY. Test single rights with these bits, not with the compound
// masks.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
// OR'd into samDesired to pick the 64-bit or the 32-bit view. Use one of them, not both.
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

extern "C" {
// Opens the key if it exists and creates it otherwise. *lpdwDisposition reports which happened, as
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. The key returned must be closed with
// RegCloseKey.
[[nodiscard]] LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                      DWORD dwOptions, REGSAM samDesired,
                                      void* lpSecurityAttributes, PHKEY phkResult,
                                      LPDWORD lpdwDisposition);
[[nodiscard]] LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                    PHKEY phkResult);
// With lpData null, *lpcbData receives the size the data needs. When the buffer is too small, the
// call answers ERROR_MORE_DATA and *lpcbData holds the required byte count.
[[nodiscard]] LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                       LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
[[nodiscard]] LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                     const BYTE* lpData, DWORD cbData);
[[nodiscard]] LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Fails on a key that still has subkeys. RegDeleteTreeW removes the subkeys and values, and with a
// null lpSubKey it empties hKey itself but leaves the key in place.
[[nodiscard]] LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
[[nodiscard]] LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// Index from 0 upward until ERROR_NO_MORE_ITEMS. On input *lpcchName is the capacity in
// characters, and on output it is the name's length without its terminator.
[[nodiscard]] LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                    LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                    PFILETIME lpftLastWriteTime);
[[nodiscard]] LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                                    LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                    LPBYTE lpData, LPDWORD lpcbData);
// Left free to ignore: keys are closed in clean-up, where a failure changes nothing.
LSTATUS RegCloseKey(HKEY hKey);
}
