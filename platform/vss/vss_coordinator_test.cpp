/*
 * Tests the coordinator through COM. One test registers a provider through IVssAdmin, then checks
 * it in the registry list, in the registry key and in QueryProviders. It also checks that a
 * duplicate registration and a second unregistration are refused. The other test checks that
 * creating the coordinator fails once its registration is gone. Each test initialises COM for a
 * multithreaded apartment and uses its own ScopedStateRoot.
 */
#include "vss/vss_coordinator.h"

#include <gtest/gtest.h>

#include "testing/scoped_state_root.h"
#include "vss/provider_registry.h"

namespace vosk::vss {
namespace {

constexpr VSS_ID kProviderId = {
    0x4156a7d3, 0xebd5, 0x4f51, {0x85, 0x85, 0x64, 0x95, 0x7d, 0x6c, 0x93, 0x38}};
constexpr CLSID kClassId = {
    0x87ffc00d, 0x0203, 0x437e, {0x98, 0x77, 0x7e, 0xce, 0x1b, 0x2d, 0xe8, 0x2e}};
constexpr VSS_ID kVersionId = {
    0xa5bf68f4, 0x2dee, 0x48fc, {0x9e, 0x53, 0x80, 0xf7, 0x3d, 0xdd, 0x68, 0xd9}};

class CoordinatorTest : public ::testing::Test {
 protected:
  // The test requires S_OK, not S_FALSE, so COM must not already be initialised on the test
  // thread.
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }

  IVssAdmin* CreateAdmin() {
    IVssAdmin* admin = nullptr;
    // EXPECT rather than ASSERT, because this helper returns a value; callers check the pointer
    // for null.
    EXPECT_EQ(CoCreateInstance(CLSID_VSSCoordinator, nullptr, CLSCTX_ALL, IID_IVssAdmin,
                               reinterpret_cast<void**>(&admin)),
              S_OK);
    return admin;
  }

  ScopedStateRoot root_;
};

TEST_F(CoordinatorTest, RegistersEachProviderOnceWhereWindowsKeepsThem) {
  CoordinatorRegistration registration;
  ASSERT_EQ(registration.result(), S_OK);
  IVssAdmin* admin = CreateAdmin();
  ASSERT_NE(admin, nullptr);
  wchar_t name[] = L"Vosk VSS Hardware Provider";
  wchar_t version[] = L"1.0";
  EXPECT_EQ(
      admin->RegisterProvider(kProviderId, kClassId, name, VSS_PROV_HARDWARE, version, kVersionId),
      S_OK);
  // Registering the same provider id a second time is refused, and the list below must still hold
  // exactly one entry.
  EXPECT_EQ(
      admin->RegisterProvider(kProviderId, kClassId, name, VSS_PROV_HARDWARE, version, kVersionId),
      VSS_E_PROVIDER_ALREADY_REGISTERED);

  std::vector<RegisteredProvider> providers;
  ASSERT_EQ(ListProviders(providers), S_OK);
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_TRUE(IsEqualGUID(providers[0].class_id, kClassId));
  EXPECT_TRUE(IsEqualGUID(providers[0].version_id, kVersionId));
  EXPECT_EQ(providers[0].name, name);
  EXPECT_EQ(providers[0].type, VSS_PROV_HARDWARE);
  EXPECT_EQ(providers[0].version, L"1.0");
  HKEY key = nullptr;
  // The key is named after the provider id, in braces and upper case, under the service's
  // Providers key. Its CLSID subkey must exist.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          L"SYSTEM\\CurrentControlSet\\Services\\VSS\\Providers\\"
                          L"{4156A7D3-EBD5-4F51-8585-64957D6C9338}\\CLSID",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);

  IVssEnumObject* listing = nullptr;
  ASSERT_EQ(admin->QueryProviders(&listing), S_OK);
  VSS_OBJECT_PROP object{};
  ULONG fetched = 0;
  // The platform's own provider comes first, and is never registered.
  ASSERT_EQ(listing->Next(1, &object, &fetched), S_OK);
  EXPECT_EQ(object.Obj.Prov.m_eProviderType, VSS_PROV_SYSTEM);
  CoTaskMemFree(object.Obj.Prov.m_pwszProviderName);
  CoTaskMemFree(object.Obj.Prov.m_pwszProviderVersion);
  ASSERT_EQ(listing->Next(1, &object, &fetched), S_OK);
  EXPECT_EQ(object.Type, VSS_OBJECT_PROVIDER);
  EXPECT_TRUE(IsEqualGUID(object.Obj.Prov.m_ProviderId, kProviderId));
  EXPECT_EQ(std::wstring(object.Obj.Prov.m_pwszProviderName), name);
  CoTaskMemFree(object.Obj.Prov.m_pwszProviderName);
  CoTaskMemFree(object.Obj.Prov.m_pwszProviderVersion);
  // S_FALSE marks the end of the listing, so it held exactly two entries: the system provider's
  // and the registered one.
  EXPECT_EQ(listing->Next(1, &object, &fetched), S_FALSE);
  listing->Release();

  EXPECT_EQ(admin->UnregisterProvider(kProviderId), S_OK);
  // A second unregistration reports VSS_E_PROVIDER_NOT_REGISTERED, and the list is empty
  // afterwards.
  EXPECT_EQ(admin->UnregisterProvider(kProviderId), VSS_E_PROVIDER_NOT_REGISTERED);
  ASSERT_EQ(ListProviders(providers), S_OK);
  EXPECT_TRUE(providers.empty());
  admin->Release();
}

TEST_F(CoordinatorTest, WithoutTheServiceTheCoordinatorCannotBeCreated) {
  {
    CoordinatorRegistration registration;
    ASSERT_EQ(registration.result(), S_OK);
  }
  IVssAdmin* admin = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_VSSCoordinator, nullptr, CLSCTX_ALL, IID_IVssAdmin,
                             reinterpret_cast<void**>(&admin)),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
}  // namespace vosk::vss
