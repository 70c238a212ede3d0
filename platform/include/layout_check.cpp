// Compile-time checks that the platform header gives the same values and
// record layouts on every target: built for Linux against the compat headers
// and for Windows against the toolchain's headers.
#include <cstddef>

#include "vosk_platform.h"

static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2 && sizeof(DWORD) == 4);
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(ULONGLONG) == 8);
static_assert(sizeof(HRESULT) == 4 && sizeof(BOOL) == 4);
static_assert(sizeof(GUID) == 16 && offsetof(GUID, Data4) == 8);

static_assert(S_OK == 0 && S_FALSE == 1);
static_assert(ERROR_INVALID_DATA == 13 && ERROR_BAD_EXE_FORMAT == 193);
static_assert(E_OUTOFMEMORY == static_cast<HRESULT>(0x8007000E));
static_assert(E_INVALIDARG == static_cast<HRESULT>(0x80070057));
static_assert(E_POINTER == static_cast<HRESULT>(0x80004003));
static_assert(E_UNEXPECTED == static_cast<HRESULT>(0x8000FFFF));
static_assert(CLASS_E_NOAGGREGATION == static_cast<HRESULT>(0x80040110));
static_assert(CLASS_E_CLASSNOTAVAILABLE == static_cast<HRESULT>(0x80040111));
static_assert(VSS_E_PROVIDER_VETO == static_cast<HRESULT>(0x80042306));
static_assert(VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED == static_cast<HRESULT>(0x80042317));
static_assert(VSS_E_SNAPSHOT_SET_IN_PROGRESS == static_cast<HRESULT>(0x80042316));
static_assert(VSS_E_NO_SNAPSHOTS_IMPORTED == static_cast<HRESULT>(0x80042320));
static_assert(VSS_E_UNEXPECTED == static_cast<HRESULT>(0x80042302));
static_assert(VSS_E_OBJECT_ALREADY_EXISTS == static_cast<HRESULT>(0x8004230D));
static_assert(VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED == static_cast<HRESULT>(0x80042312));
static_assert(VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED == static_cast<HRESULT>(0x00042321));

static_assert(VSS_SS_PREPARED == 3 && VSS_SS_COMMITTED == 7 && VSS_SS_CREATED == 12 &&
              VSS_SS_ABORTED == 13 && VSS_SS_POSTCOMMITTED == 15);
static_assert(VSS_VOLSNAP_ATTR_PLEX == 0x40000 && VSS_CTX_APP_ROLLBACK == 0x9);
static_assert(VSS_VOLSNAP_ATTR_TRANSPORTABLE == 0x20 && VSS_PROV_HARDWARE == 3);
static_assert(VDSStorageIdTypeVendorSpecific == 0 && VDSStorageIdTypeFCPHName == 3);
static_assert(VDSStorageIdCodeSetBinary == 1 && VDSBusTypeScsi == 1 && VDSBusTypeFibre == 6);
static_assert(REG_SZ == 1 && REG_BINARY == 3 && REG_DWORD == 4 && REG_MULTI_SZ == 7);

// Record layouts: the offsets that Windows gives these records on a target
// with pointers of this size.
constexpr std::size_t kPtr = sizeof(void*);
static_assert(offsetof(VDS_STORAGE_IDENTIFIER, m_cbIdentifier) == 8);
static_assert(offsetof(VDS_STORAGE_IDENTIFIER, m_rgbIdentifier) == (kPtr == 8 ? 16 : 12));
static_assert(sizeof(VDS_STORAGE_IDENTIFIER) == (kPtr == 8 ? 24 : 16));
static_assert(offsetof(VDS_STORAGE_DEVICE_ID_DESCRIPTOR, m_rgIdentifiers) == 8);
static_assert(sizeof(VDS_INTERCONNECT) == (kPtr == 8 ? 32 : 20));
static_assert(offsetof(VDS_LUN_INFORMATION, m_bCommandQueueing) == 8);
static_assert(offsetof(VDS_LUN_INFORMATION, m_BusType) == 12);
static_assert(offsetof(VDS_LUN_INFORMATION, m_szVendorId) == 16);
static_assert(offsetof(VDS_LUN_INFORMATION, m_diskSignature) == 16 + 4 * kPtr);
static_assert(offsetof(VDS_LUN_INFORMATION, m_deviceIdDescriptor) == 32 + 4 * kPtr);
static_assert(sizeof(VDS_LUN_INFORMATION) == (kPtr == 8 ? 96 : 68));

// Records the Windows code hands to the system or gets back from it. Their
// texts are counted in WCHARs: two bytes on Windows (WIN32_FIND_DATAW is
// 592 bytes, OSVERSIONINFOEXW 284), the stand-ins' wide characters on
// Linux, where these records never leave the process.
static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16);
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44);
static_assert(sizeof(WIN32_FIND_DATAW) == 44 + (MAX_PATH + 14) * sizeof(WCHAR));
static_assert(sizeof(OSVERSIONINFOW) == 20 + 128 * sizeof(WCHAR));
static_assert(offsetof(OSVERSIONINFOEXW, wServicePackMajor) == sizeof(OSVERSIONINFOW));
static_assert(sizeof(OSVERSIONINFOEXW) == sizeof(OSVERSIONINFOW) + 8);
static_assert(sizeof(SECURITY_ATTRIBUTES) == 3 * kPtr);
static_assert(offsetof(VSS_SNAPSHOT_PROP, m_pwszSnapshotDeviceObject) == (kPtr == 8 ? 40 : 36));
static_assert(offsetof(VSS_SNAPSHOT_PROP, m_ProviderId) == 36 + 6 * kPtr + (kPtr == 8 ? 4 : 0));
static_assert(offsetof(VSS_SNAPSHOT_PROP, m_tsCreationTimestamp) == (kPtr == 8 ? 112 : 80));
static_assert(sizeof(VSS_SNAPSHOT_PROP) == (kPtr == 8 ? 128 : 96));
