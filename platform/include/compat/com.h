// COM for the Linux target: IUnknown, IClassFactory, the task allocator,
// system strings, apartments, security and in-process activation. The
// functions are served by platform/com (one shared library per process, so
// every module of a process sees the same loaded servers and allocator).
#pragma once

#include "base_types.h"
#include "hresult.h"

// The root of every interface here. Declaration order sets the virtual-table slot order, so
// QueryInterface, AddRef and Release must stay first and in this order. By COM's rules, a
// QueryInterface that succeeds hands back a pointer that has already been AddRef'd. The count that
// Release returns is informational only.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

// Inherits the three IUnknown slots, so its two methods take the next slots. By COM's rules,
// LockServer(TRUE) keeps the serving library loaded across CoFreeUnusedLibraries until a matching
// LockServer(FALSE).
struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                   void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

// Ids are compared field by field, so each constant must keep exactly these values.
// IID_IClassFactory differs from IID_IUnknown only in its first field.
constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

typedef WCHAR OLECHAR;
// A BSTR points at its first character, not at the start of its allocation. Create and free it
// only through the Sys* functions below, and take its length from SysStringLen rather than by
// scanning for a terminator.
typedef OLECHAR* BSTR;

// Multithreaded is 0, so leaving out the apartment-threaded bit chooses it. Each CoInitializeEx
// that succeeds on a thread, including the already-initialized case, needs its own CoUninitialize
// on that same thread.
enum tagCOINIT {
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_MULTITHREADED = 0x0,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

// A bit set: CLSCTX_ALL is 0x1|0x2|0x4|0x10, which is 0x17.
enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_ALL =
      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

// These authentication levels and the impersonation levels below feed dwAuthnLevel and dwImpLevel
// of CoInitializeSecurity. In both lists, 0 is the DEFAULT choice.
#define RPC_C_AUTHN_LEVEL_DEFAULT 0
#define RPC_C_AUTHN_LEVEL_NONE 1
#define RPC_C_AUTHN_LEVEL_CONNECT 2
#define RPC_C_AUTHN_LEVEL_CALL 3
#define RPC_C_AUTHN_LEVEL_PKT 4
#define RPC_C_AUTHN_LEVEL_PKT_INTEGRITY 5
#define RPC_C_AUTHN_LEVEL_PKT_PRIVACY 6
#define RPC_C_IMP_LEVEL_DEFAULT 0
#define RPC_C_IMP_LEVEL_ANONYMOUS 1
#define RPC_C_IMP_LEVEL_IDENTIFY 2
#define RPC_C_IMP_LEVEL_IMPERSONATE 3
#define RPC_C_IMP_LEVEL_DELEGATE 4
#define EOAC_NONE 0x0
#define EOAC_STATIC_CLOAKING 0x20
#define EOAC_DYNAMIC_CLOAKING 0x40

// Flags for CoRegisterClassObject: a single-use factory serves one activation, and a multiple-use
// factory serves any number.
enum tagREGCLS {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
};

// The system kinds a type library is registered for.
typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 } SYSKIND;

// The signatures of a COM server library's exported entry points.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)();

extern "C" {
// Memory that crosses an interface, such as out strings, becomes the caller's. It goes back
// through CoTaskMemFree, not free or delete.
LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);

[[nodiscard]] HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();
// Process-wide. By COM's rules it is called at most once, after CoInitializeEx and before
// interfaces are marshalled.
[[nodiscard]] HRESULT CoInitializeSecurity(void* pSecDesc, LONG cAuthSvc, void* asAuthSvc,
                                           void* pReserved1, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                           void* pAuthList, DWORD dwCapabilities, void* pReserved3);

[[nodiscard]] HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pServerInfo,
                                       REFIID riid, LPVOID* ppv);
// By COM's contract this is CoGetClassObject for IID_IClassFactory, then CreateInstance on that
// factory, then Release of the factory.
[[nodiscard]] HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                       REFIID riid, LPVOID* ppv);
void CoFreeUnusedLibraries();
// The cookie written to lpdwRegister is the only handle CoRevokeClassObject accepts, so keep it
// until the class is revoked.
[[nodiscard]] HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext,
                                            DWORD flags, LPDWORD lpdwRegister);
[[nodiscard]] HRESULT CoRevokeClassObject(DWORD dwRegister);

// Returns the count of characters written, terminator included, or 0 when cchMax is too small. The
// braced text form needs 39.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
[[nodiscard]] HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
}
