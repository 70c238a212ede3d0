// The COM stand-in's small services: apartments, security, GUID text and
// system strings.
#include <gtest/gtest.h>

#include <thread>

#include "com/task_allocator_faults.h"
#include "vosk_platform.h"

namespace {

TEST(Apartment, CountsInitialisationsAndRefusesAModelChange) {
  // Runs on a fresh thread so that its per-thread count and model start at zero and are gone when
  // it ends.
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // A model change is refused while the thread is initialised, and the count stays at two.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    // The two CoUninitialize calls balanced both successes, so the count is zero and another model
    // may be chosen.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
  }).join();
}

TEST(Apartment, SecurityIsSetOncePerProcessAfterInitialisation) {
  std::thread([] {
    // Before any apartment is joined, process security cannot be set.
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                   RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // An authentication level above RPC_C_AUTHN_LEVEL_PKT_PRIVACY is refused, and a refused call
    // leaves security unset for the next one.
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, 7, RPC_C_IMP_LEVEL_IDENTIFY,
                                   nullptr, EOAC_NONE, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                   RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr),
              S_OK);
    // Security is process-wide and set once; later calls from any thread answer RPC_E_TOO_LATE.
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                   RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr),
              RPC_E_TOO_LATE);
    CoUninitialize();
  }).join();
}

TEST(GuidText, RoundTripsAndRefusesMalformedText) {
  const GUID guid = {0x9593a157, 0x44e9, 0x4344, {0xbb, 0xeb, 0x44, 0xfb, 0xf9, 0xb0, 0x6b, 0x10}};
  wchar_t text[39];
  EXPECT_EQ(StringFromGUID2(guid, text, 38), 0);  // no room for the null
  // The count returned includes the terminating null.
  ASSERT_EQ(StringFromGUID2(guid, text, 39), 39);
  EXPECT_STREQ(text, L"{9593A157-44E9-4344-BBEB-44FBF9B06B10}");

  CLSID parsed{};
  // Lower-case hex is accepted and equals the upper-case text above.
  ASSERT_EQ(CLSIDFromString(L"{9593a157-44e9-4344-bbeb-44fbf9b06b10}", &parsed), S_OK);
  EXPECT_TRUE(IsEqualGUID(parsed, guid));
  // Refused: empty text, no braces, a last group one digit short, a non-hex digit, and text after
  // the closing brace.
  for (const wchar_t* bad :
       {L"", L"9593a157-44e9-4344-bbeb-44fbf9b06b10", L"{9593a157-44e9-4344-bbeb-44fbf9b06b1}",
        L"{9593a157-44e9-4344-bbeb-44fbf9b06b1g}", L"{9593a157-44e9-4344-bbeb-44fbf9b06b10}x"}) {
    EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING) << bad;
  }
}

TEST(SystemStrings, KeepTheirLengthBeforeTheText) {
  BSTR text = SysAllocString(L"VoskVss");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 7u);
  EXPECT_STREQ(text, L"VoskVss");
  std::uint32_t prefix = 0;
  // The four bytes before the text hold its length in bytes, not in characters.
  std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
  EXPECT_EQ(prefix, 7u * sizeof(OLECHAR));
  SysFreeString(text);
  // All three calls accept null.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

}  // namespace

namespace {

TEST(TaskAllocator, FailsOnDemandAfterTheAllowedAllocations) {
  {
    // Two allocations are allowed; every later one fails while this object lives.
    vosk::com::ScopedTaskAllocatorFailure failure(2);
    void* first = CoTaskMemAlloc(8);
    // The reallocation is the second allowed allocation.
    void* second = CoTaskMemRealloc(first, 16);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(CoTaskMemAlloc(8), nullptr);
    EXPECT_EQ(CoTaskMemRealloc(second, 32), nullptr);  // the block stays valid
    // Both refused calls are counted.
    EXPECT_EQ(failure.failures(), 2);
    CoTaskMemFree(second);
  }
  // Once the failure object is destroyed, allocations succeed again.
  void* after = CoTaskMemAlloc(8);
  EXPECT_NE(after, nullptr);
  CoTaskMemFree(after);
}

}  // namespace
