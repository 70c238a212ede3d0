// The provider libraries through their exported entry points, as a
// registration tool and the COM runtime use them: registration with COM and
// VSS, creation from the registry, and the module's lock count.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/event_log_file.h"
#include "base/utf16.h"
#include "registry/testing/registry_test_util.h"
#include "testing/scoped_state_root.h"
#include "vss/provider_registry.h"
#include "vss/vss_coordinator.h"
#include "win32/message_file.h"

namespace {

// The same class id as the provider's, written out so the exports are checked against fixed bytes.
constexpr CLSID kClassId = {
    0x87ffc00d, 0x0203, 0x437e, {0x98, 0x77, 0x7e, 0xce, 0x1b, 0x2d, 0xe8, 0x2e}};
// The provider's own interface, queried with the three VSS interfaces in the creation test.
constexpr IID kIVoskProvider = {
    0xedab3bff, 0x2a8a, 0x49d2, {0xa6, 0x7a, 0x53, 0x65, 0x12, 0xe2, 0xcd, 0xb9}};
// Key paths in the braced text form that the registrar scripts and the type library registration
// write.
constexpr wchar_t kClassKey[] = L"CLSID\\{87FFC00D-0203-437E-9877-7ECE1B2DE82E}";
constexpr wchar_t kTypeLibKey[] = L"TypeLib\\{0DAD5DC5-A861-4D0B-9A76-4B25DD70E5E9}";

// A provider library loaded as the registration tool loads it.
class ProviderLibrary {
 public:
  // RTLD_NOW resolves every symbol at load, so an unresolved import fails here; RTLD_LOCAL keeps
  // the library's symbols from serving libraries loaded later, so several provider libraries in
  // one test stay apart.
  explicit ProviderLibrary(const char* path)
      : path_(path), handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    // EXPECT rather than ASSERT, since a constructor cannot return early; dlerror gives the
    // loader's reason.
    EXPECT_NE(handle_, nullptr) << ::dlerror();
  }
  ~ProviderLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  // Calls a no-argument export by name; a missing export yields E_FAIL.
  HRESULT Call(const char* entry) {
    auto function = reinterpret_cast<HRESULT (*)()>(::dlsym(handle_, entry));
    return function ? function() : E_FAIL;
  }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    auto function = reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(handle_, "DllGetClassObject"));
    return function(clsid, iid, object);
  }
  void* Symbol(const char* name) { return ::dlsym(handle_, name); }
  std::wstring path() const { return vosk::FromUtf8(path_); }

 private:
  std::string path_;
  void* handle_;
};

// Any failure to open, not only a missing key, counts as absent.
bool Exists(HKEY root, const std::wstring& path) {
  UniqueHkey key;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

// Reads value `name` of the key, or the default value when null; a key that cannot be opened fails
// the test and gives an empty string.
std::wstring Default(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
  UniqueHkey key;
  EXPECT_EQ(RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.out()), ERROR_SUCCESS)
      << vosk::ToUtf8(path);
  return key.get() ? vosk::registry::QueryString(key.get(), name) : L"";
}

class ProviderModuleTest : public ::testing::Test {
 protected:
  // Each test runs in the multithreaded apartment with a VSS coordinator registered in this
  // process, which DllRegisterServer reaches through CoCreateInstance.
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    vss_ = std::make_unique<vosk::vss::CoordinatorRegistration>();
    ASSERT_EQ(vss_->result(), S_OK);
  }
  // The coordinator goes first; CoFreeUnusedLibraries then asks each loaded in-process server's
  // DllCanUnloadNow while COM is still initialised.
  void TearDown() override {
    vss_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  std::vector<vosk::vss::RegisteredProvider> Providers() {
    std::vector<vosk::vss::RegisteredProvider> providers;
    EXPECT_EQ(vosk::vss::ListProviders(providers), S_OK);
    return providers;
  }

  // Each test gets its own state root, which on Linux names the SCSI host that PrepareScsiHost
  // sets up.
  vosk::ScopedStateRoot root_;
  std::unique_ptr<vosk::vss::CoordinatorRegistration> vss_;
};

TEST_F(ProviderModuleTest, RegistersWithComAndVss) {
  ProviderLibrary library(VOSKVSS_PATH);
  // One call writes the application id, the ProgIDs, the class key and the type library, then
  // registers with VSS.
  ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);

  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, L"AppID\\{45FE6162-91E3-4A23-BFA3-D1C44E570B26}"),
            L"VoskVss");
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, L"AppID\\VoskVss.DLL", L"AppID"),
            L"{45FE6162-91E3-4A23-BFA3-D1C44E570B26}");
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, L"VoskVss.VoskProvider.1"), L"VoskProvider Class");
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, L"VoskVss.VoskProvider.1\\CLSID"),
            L"{87FFC00D-0203-437E-9877-7ECE1B2DE82E}");
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, L"VoskVss.VoskProvider\\CurVer"), L"VoskVss.VoskProvider.1");
  const std::wstring clsid = kClassKey;
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, clsid), L"VoskProvider Class");
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32"), library.path());
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, clsid, L"AppID"), L"{45FE6162-91E3-4A23-BFA3-D1C44E570B26}");
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, clsid + L"\\ProgID"), L"VoskVss.VoskProvider.1");
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, clsid + L"\\VersionIndependentProgID"),
            L"VoskVss.VoskProvider");
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, clsid + L"\\TypeLib"),
            L"{0DAD5DC5-A861-4D0B-9A76-4B25DD70E5E9}");
  // InprocServer32 is opened directly to check that no ThreadingModel value was written.
  UniqueHkey server;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (clsid + L"\\InprocServer32").c_str(), 0, KEY_READ,
                          server.out()),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(server.get(), L"ThreadingModel", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  const std::wstring typelib = kTypeLibKey;
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, typelib + L"\\1.0"), L"VoskVss 1.0 Type Library");
  // The kind key holds the path ModulePath gives, which must equal the path the test loaded.
  EXPECT_EQ(Default(HKEY_CLASSES_ROOT, typelib + L"\\1.0\\409\\win64"), library.path());

  // VSS sees exactly one provider, with the display name, class, version and hardware type that
  // DllRegisterServer passed.
  const auto providers = Providers();
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_EQ(providers[0].name, L"Vosk VSS Hardware Provider");
  EXPECT_TRUE(IsEqualGUID(providers[0].class_id, kClassId));
  EXPECT_EQ(providers[0].version, L"1.0");
  EXPECT_EQ(providers[0].type, VSS_PROV_HARDWARE);

  // Registering again rewrites the class key and meets the known provider.
  UniqueHkey extra;
  // A stray subkey under the class key; its removal shows that the class script replaces the key
  // rather than adding to it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (clsid + L"\\Leftover").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, extra.out(), nullptr),
            ERROR_SUCCESS);
  // The COM steps succeed, so the HRESULT returned is the one RegisterProvider gave for an id VSS
  // already holds.
  EXPECT_EQ(library.Call("DllRegisterServer"), VSS_E_PROVIDER_ALREADY_REGISTERED);
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, clsid + L"\\Leftover"));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32"));

  ASSERT_EQ(library.Call("DllUnregisterServer"), S_OK);
  EXPECT_TRUE(Providers().empty());
  // Every key written by the scripts and the type library registration is removed, including the
  // type library key once its last version is gone.
  for (const wchar_t* gone :
       {kClassKey, L"VoskVss.VoskProvider", L"VoskVss.VoskProvider.1", L"AppID\\VoskVss.DLL",
        L"AppID\\{45FE6162-91E3-4A23-BFA3-D1C44E570B26}", kTypeLibKey}) {
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, gone)) << vosk::ToUtf8(gone);
  }
  // The shared parent keys stay.
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, L"AppID"));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, L"CLSID"));
}

TEST_F(ProviderModuleTest, WithoutVssTheComEntriesStayAndUnregisteringStillRemovesThem) {
  ProviderLibrary library(VOSKVSS_PATH);
  vss_.reset();  // no VSS service in this process
  // Without a coordinator, CreateVssAdmin fails with REGDB_E_CLASSNOTREG, which is returned after
  // the COM entries were already written.
  EXPECT_EQ(library.Call("DllRegisterServer"), REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, kClassKey));
  vss_ = std::make_unique<vosk::vss::CoordinatorRegistration>();
  EXPECT_EQ(library.Call("DllUnregisterServer"), S_OK);  // VSS did not know the provider
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kClassKey));
}

TEST_F(ProviderModuleTest, BrandsRegisterTheirOwnNamesAndSystemKinds) {
  struct Case {
    const char* path;
    const wchar_t* appid;
    const wchar_t* appid_name;
    const wchar_t* display_name;
    const wchar_t* kind;
  };
  // Each library is built with its own names and system kind; two cases share one application id
  // and differ only in the name written under it.
  const Case cases[] = {
      {KBERNVSS_PATH, L"{45FE6162-91E3-4A23-BFA3-D1C44E570B26}", L"VoskVss",
       L"K-Bern VSS Hardware Provider", L"win32"},
      {DRAVOLINVSS_PATH, L"{EB496A98-C343-420a-835D-887D4EF38FF9}", L"DravolinVss",
       L"Dravolin Storage VSS Hardware Provider", L"win64"},
      {DUORINVSS_PATH, L"{45FE6162-91E3-4A23-BFA3-D1C44E570B26}", L"duoRINVss",
       L"duoRIN VSS Hardware Provider", L"win32"},
  };
  // Each case registers and unregisters in turn, so VSS never holds more than one provider.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ProviderLibrary library(c.path);
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(Default(HKEY_CLASSES_ROOT, std::wstring(L"AppID\\") + c.appid), c.appid_name);
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, std::wstring(kTypeLibKey) + L"\\1.0\\409\\" + c.kind));
    ASSERT_EQ(Providers().size(), 1u);
    EXPECT_EQ(Providers()[0].name, c.display_name);
    ASSERT_EQ(library.Call("DllUnregisterServer"), S_OK);
    // Removing the last kind removes the whole type library key, so the next case starts with
    // none.
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kTypeLibKey));
  }
}

// A failure is logged from the brand's own source, and the library carries
// the text an event viewer makes of it.
TEST_F(ProviderModuleTest, EachBrandReportsFromItsSourceWithItsOwnMessageTable) {
  const struct {
    const char* path;
    const char* source;
  } brands[] = {{VOSKVSS_PATH, "Vosk VSS Hardware Provider"},
                {DRAVOLINVSS_PATH, "Dravolin Storage VSS Hardware Provider"},
                {DUORINVSS_PATH, "duoRIN VSS Hardware Provider"}};
  for (const auto& brand : brands) {
    SCOPED_TRACE(brand.path);
    // The log is removed first, so the only event read is the one this library writes.
    std::filesystem::remove(vosk::ApplicationLogPath());
    ProviderLibrary library(brand.path);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        library.GetClassObject(kClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    IVssProviderCreateSnapshotSet* set = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVssProviderCreateSnapshotSet,
                                      reinterpret_cast<void**>(&set)),
              S_OK);
    // CommitSnapshots on a fresh snapshot set, with no earlier step of the sequence, is refused
    // with a veto and logs one error.
    EXPECT_EQ(set->CommitSnapshots(kClassId), VSS_E_PROVIDER_VETO);
    set->Release();
    factory->Release();

    std::size_t skipped = 0;
    const auto events = vosk::ReadApplicationLog(skipped);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].source, brand.source);
    EXPECT_EQ(events[0].type, EVENTLOG_ERROR_TYPE);
    // The message table is read from the library file itself, on Linux from its .messagetable
    // section.
    const auto table = vosk::win32::ReadModuleMessageTable(brand.path);
    ASSERT_TRUE(table);
    const auto message = vosk::win32::FindMessage(*table, events[0].event_id);
    ASSERT_TRUE(message);
    std::vector<std::wstring> strings;
    for (const std::string& string : events[0].strings) strings.push_back(vosk::FromUtf8(string));
    // The event's strings are inserted into the message found by its event id, as an event viewer
    // would do.
    const std::wstring text = vosk::win32::InsertStrings(*message, strings);
    EXPECT_TRUE(
        text.starts_with(L"The provider refused CommitSnapshots (result 0x80042306): the "
                         L"call came out of the order in which"))
        << vosk::ToUtf8(text);
  }
}

// The library is registered in an inner scope and unloaded, so CoCreateInstance must find it again
// through its InprocServer32 key.
TEST_F(ProviderModuleTest, CreatedFromTheRegistryWithItsFiveInterfaces) {
  {
    ProviderLibrary library(VOSKVSS_PATH);
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
  }
  IUnknown* provider = nullptr;
  ASSERT_EQ(CoCreateInstance(kClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&provider)),
            S_OK);
  // These four plus IUnknown make the five interfaces.
  for (const IID& iid : {kIVoskProvider, IID_IVssHardwareSnapshotProvider,
                         IID_IVssProviderCreateSnapshotSet, IID_IVssProviderNotifications}) {
    IUnknown* face = nullptr;
    EXPECT_EQ(provider->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
    if (face) face->Release();
  }
  void* other = nullptr;
  // An interface the provider does not implement is refused.
  EXPECT_EQ(provider->QueryInterface(IID_IVssAdmin, &other), E_NOINTERFACE);
  provider->Release();
}

TEST_F(ProviderModuleTest, ModuleLocksFollowObjectsAndLockServer) {
  ProviderLibrary library(VOSKVSS_PATH);
  EXPECT_EQ(library.Call("DllCanUnloadNow"), S_OK);
  // The out pointer starts non-null to show that a failed GetClassObject clears it.
  void* object = reinterpret_cast<void*>(1);
  const CLSID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Any class id other than the provider's is refused.
  EXPECT_EQ(library.GetClassObject(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(library.GetClassObject(kClassId, IID_IClassFactory, nullptr), E_POINTER);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(library.GetClassObject(kClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  IUnknown* provider = nullptr;
  // Any non-null outer unknown is refused, whatever it points to.
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&provider)),
            CLASS_E_NOAGGREGATION);
  // The allocation succeeds, and only the interface query fails.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVssAdmin, reinterpret_cast<void**>(&provider)),
            E_NOINTERFACE);
  EXPECT_EQ(library.Call("DllCanUnloadNow"), S_OK);  // the refused object is gone again
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&provider)),
            S_OK);
  // The live provider holds a module lock until it is released.
  EXPECT_EQ(library.Call("DllCanUnloadNow"), S_FALSE);
  provider->Release();
  EXPECT_EQ(library.Call("DllCanUnloadNow"), S_OK);
  // LockServer moves the same count up and down.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(library.Call("DllCanUnloadNow"), S_FALSE);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(library.Call("DllCanUnloadNow"), S_OK);
  // This release never deletes the factory, which the module keeps until it unloads.
  factory->Release();
}

// The four COM entry points must be visible, while the library's internal functions must not be
// exported.
TEST_F(ProviderModuleTest, OnlyTheFourEntryPointsAreExported) {
  ProviderLibrary library(VOSKVSS_PATH);
  for (const char* entry :
       {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}) {
    EXPECT_NE(library.Symbol(entry), nullptr) << entry;
  }
  EXPECT_EQ(library.Symbol("RSCC_discover_ex"), nullptr);
  EXPECT_EQ(library.Symbol("ProviderTrace"), nullptr);
}

}  // namespace
