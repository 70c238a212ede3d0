// In-process activation through the registry stand-in and dlopen, end to
// end: register a server, create it, unload it when it says it can go.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>

#include "base/utf16.h"
#include "com/testserver/test_server.h"
#include "registry/testing/registry_test_util.h"
#include "testing/scoped_state_root.h"

namespace vosk::com {
namespace {

// RTLD_NOLOAD returns a handle only for a library already loaded, without loading it; the handle
// adds a reference, which dlclose gives back.
bool IsLoaded(const char* path) {
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
  // Unloads idle servers before leaving the apartment joined in SetUp.
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // Registers `clsid` as served by the library at `path`.
  void Register(REFCLSID clsid, const std::string& path) {
    wchar_t text[39];
    // Thirty-eight characters of braced GUID plus the terminating null.
    ASSERT_EQ(StringFromGUID2(clsid, text, 39), 39);
    const std::wstring subkey = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    UniqueHkey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, key.out(), nullptr),
              ERROR_SUCCESS);
    // A null value name writes the key's default value, which activation reads as the library
    // path.
    ASSERT_EQ(registry::SetString(key.get(), nullptr, FromUtf8(path)), ERROR_SUCCESS);
    ASSERT_EQ(registry::SetString(key.get(), L"ThreadingModel", L"Both"), ERROR_SUCCESS);
  }

  ScopedStateRoot root_;
};

TEST_F(ActivationTest, CreatesARegisteredServerAndUnloadsItWhenIdle) {
  Register(CLSID_TestCounter, TEST_SERVER_PATH);

  ITestCounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  // A fresh object counts from zero, so the first increment answers 1.
  EXPECT_EQ(counter->Increment(), 1);
  EXPECT_EQ(counter->Increment(), 2);
  EXPECT_TRUE(IsLoaded(TEST_SERVER_PATH));

  CoFreeUnusedLibraries();  // a live object keeps the library
  EXPECT_TRUE(IsLoaded(TEST_SERVER_PATH));

  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  counter->Release();
  CoFreeUnusedLibraries();  // so does a server lock
  EXPECT_TRUE(IsLoaded(TEST_SERVER_PATH));

  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  CoFreeUnusedLibraries();
  // With no object and no lock left, DllCanUnloadNow answers S_OK and the library is closed.
  EXPECT_FALSE(IsLoaded(TEST_SERVER_PATH));

  // A later creation loads it again.
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter,
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  // A new object, so the count starts over.
  EXPECT_EQ(counter->Increment(), 1);
  counter->Release();
}

TEST_F(ActivationTest, FailuresAnswerClearResults) {
  // The three class ids differ only in their last byte.
  const CLSID unregistered = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const CLSID missing_library = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 12}};
  const CLSID no_entry = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 13}};
  // The path does not exist, so loading stops before dlopen with ERROR_MOD_NOT_FOUND.
  Register(missing_library, "/nonexistent/server.so");
  // This library loads but is expected to lack DllGetClassObject, giving CO_E_ERRORINDLL.
  Register(no_entry, NO_ENTRY_SERVER_PATH);
  Register(CLSID_TestCounter, TEST_SERVER_PATH);

  struct Case {
    const char* name;
    CLSID clsid;
    DWORD context;
    IUnknown* outer;
    HRESULT expected;
  };
  // A non-null outer for the aggregation case, which the server is expected to refuse.
  IUnknown* some_outer = reinterpret_cast<IUnknown*>(&root_);
  const Case cases[] = {
      {"class not registered", unregistered, CLSCTX_INPROC_SERVER, nullptr, REGDB_E_CLASSNOTREG},
      {"library missing", missing_library, CLSCTX_INPROC_SERVER, nullptr,
       HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"entry point missing", no_entry, CLSCTX_INPROC_SERVER, nullptr, CO_E_ERRORINDLL},
      {"no in-process context", CLSID_TestCounter, CLSCTX_LOCAL_SERVER, nullptr,
       REGDB_E_CLASSNOTREG},
      {"aggregation refused by the server", CLSID_TestCounter, CLSCTX_INPROC_SERVER, some_outer,
       CLASS_E_NOAGGREGATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset to non-null so the check below proves that every failure clears the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, IID_IUnknown, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
}

// Expects no thread to hold the multithreaded apartment at this point, since otherwise this thread
// would count as initialised.
TEST(ActivationWithoutApartment, NeedsCoInitializeOnTheThread) {
  void* object = nullptr;
  EXPECT_EQ(
      CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
      CO_E_NOTINITIALIZED);
}

TEST(ActivationWithoutApartment, WorksInTheImplicitApartmentWhileAnotherThreadHoldsIt) {
  // While this thread is a member of the multithreaded apartment, any thread that joined none
  // counts as initialised.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  std::thread([] {
    void* object = nullptr;
    // Past the apartment, to the registration, which this test leaves out.
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
        REGDB_E_CLASSNOTREG);
  }).join();
  // Leaving drops the member count to zero, so a new thread is uninitialised again.
  CoUninitialize();
  std::thread([] {
    void* object = nullptr;
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
        CO_E_NOTINITIALIZED)
        << "once the last member has left";
  }).join();
}

}  // namespace
}  // namespace vosk::com
