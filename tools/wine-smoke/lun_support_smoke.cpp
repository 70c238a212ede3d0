// Drives the registered provider as VSS begins a snapshot set: OnLoad, then
// AreLunsSupported for one LUN of a Vosk array, then OnUnload. The host has
// no SCSI adapter, so the provider finds no array and must answer S_OK with
// the LUN not supported. Prints the LUN and one line per call; exits 0 when
// every call answered as expected, 1 when one did not, 2 when the provider
// could not be reached. Run under Wine by scripts/wine-smoke.
#include <cstdio>

#include "base/com_ptr.h"
#include "tools/wine-smoke/provider_session.h"
#include "vosk_platform.h"

namespace {

// LUN 1 of the array 0x1122334455667788 as the VSS service describes it from
// its standard INQUIRY data and VPD pages 0x80 and 0x83: the world wide name
// first, then the array's own identifier, system id and LUN id big-endian.
char vendor[] = "VOSK";
char product[] = "VSTOR ARRAY";
char revision[] = "0100";
char serial[] = "5001C00008800001";
BYTE wwn[] = {0x50, 0x01, 0xC0, 0x00, 0x08, 0x80, 0x00, 0x01};
BYTE arrayLunId[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x00, 0x00, 0x00, 0x01};
wchar_t device[] = L"\\\\.\\PHYSICALDRIVE1";

VDS_STORAGE_IDENTIFIER identifiers[] = {
    {VDSStorageIdCodeSetBinary, VDSStorageIdTypeFCPHName, sizeof wwn, wwn},
    {VDSStorageIdCodeSetBinary, VDSStorageIdTypeVendorSpecific, sizeof arrayLunId, arrayLunId}};

VDS_LUN_INFORMATION ArrayLun() {
  VDS_LUN_INFORMATION lun{};
  lun.m_version = VER_VDS_LUN_INFORMATION;
  lun.m_DeviceType = 0;  // direct-access block device
  lun.m_bCommandQueueing = TRUE;
  lun.m_BusType = VDSBusTypeScsi;
  lun.m_szVendorId = vendor;
  lun.m_szProductId = product;
  lun.m_szProductRevision = revision;
  lun.m_szSerialNumber = serial;
  lun.m_deviceIdDescriptor.m_version = 1;
  lun.m_deviceIdDescriptor.m_cIdentifiers = sizeof identifiers / sizeof identifiers[0];
  lun.m_deviceIdDescriptor.m_rgIdentifiers = identifiers;
  return lun;
}

unsigned long Hex(HRESULT hr) { return static_cast<unsigned long>(hr); }

[[nodiscard]] bool Answered(const char* call, HRESULT hr) {
  const bool ok = hr == S_OK;
  std::printf("%s: 0x%08lx %s\n", call, Hex(hr), ok ? "ok" : "WRONG, expected 0x00000000");
  return ok;
}

}  // namespace

int main() {
  const ProviderApartment apartment;
  if (FAILED(apartment.result())) return 2;
  vosk::ComPtr<IVssHardwareSnapshotProvider> provider;
  HRESULT hr = CoCreateInstance(kProviderClass, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IVssHardwareSnapshotProvider, provider.put_void());
  std::printf("CoCreateInstance: 0x%08lx\n", Hex(hr));
  if (FAILED(hr)) return 2;
  vosk::ComPtr<IVssProviderNotifications> notifications;
  hr = provider.QueryInterfaceTo(IID_IVssProviderNotifications, notifications);
  if (FAILED(hr)) {
    std::printf("IVssProviderNotifications: 0x%08lx\n", Hex(hr));
    return 2;
  }

  VDS_LUN_INFORMATION lun = ArrayLun();
  VSS_PWSZ devices[] = {device};
  std::printf("LUN: %s %s %s, serial %s\n", lun.m_szVendorId, lun.m_szProductId,
              lun.m_szProductRevision, lun.m_szSerialNumber);
  for (const VDS_STORAGE_IDENTIFIER& identifier : identifiers) {
    std::printf("  identifier code set %d, type %d:", identifier.m_CodeSet, identifier.m_Type);
    for (ULONG i = 0; i < identifier.m_cbIdentifier; ++i) {
      std::printf(" %02x", identifier.m_rgbIdentifier[i]);
    }
    std::printf("\n");
  }

  int failures = 0;
  if (!Answered("OnLoad", notifications->OnLoad(nullptr))) ++failures;
  // TRUE going in, so that an answer which never sets the flag shows.
  BOOL supported = TRUE;
  hr = provider->AreLunsSupported(1, VSS_CTX_BACKUP, devices, &lun, &supported);
  const bool answered = hr == S_OK && supported == FALSE;
  std::printf("AreLunsSupported: 0x%08lx pbIsSupported=%d %s\n", Hex(hr), supported,
              answered ? "ok" : "WRONG, expected 0x00000000 and 0");
  if (!answered) ++failures;
  if (!Answered("OnUnload", notifications->OnUnload(FALSE))) ++failures;
  return failures == 0 ? 0 : 1;
}
