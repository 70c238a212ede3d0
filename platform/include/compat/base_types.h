// Windows base types for the Linux target. Widths follow Windows (LLP64):
// LONG and DWORD are 32 bits whatever `long` is here. Wide text is wchar_t as
// on Windows; code that writes text out converts it to UTF-16LE itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// BOOL is int rather than bool, so it holds TRUE, FALSE and any other nonzero value an API may
// return.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned char UCHAR;
typedef unsigned short WORD;
typedef unsigned short USHORT;
typedef std::int32_t INT;
typedef std::uint32_t UINT;
// Fixed-width types keep LONG, ULONG and DWORD at 32 bits even where long is 64.
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint32_t DWORD;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
// These follow the pointer width, so they can hold a pointer.
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef std::size_t SIZE_T;
// Signed, so failure codes with the high bit set compare below zero.
typedef std::int32_t HRESULT;
typedef LONG LSTATUS;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPOLESTR;
typedef const WCHAR* LPCOLESTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* PVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef void* HANDLE;
typedef DWORD LCID;

#define TRUE 1
#define FALSE 0

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
// The calling-convention macros expand to nothing; STDAPI still gives C linkage.
#define STDAPI extern "C" HRESULT STDAPICALLTYPE
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

// The fields total 16 bytes with no padding, which the memcmp comparison below relies on.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef GUID VSS_ID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
// Lets tests compare GUIDs with EXPECT_EQ.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// A 64-bit count split into two 32-bit halves, low half first.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* PFILETIME;
