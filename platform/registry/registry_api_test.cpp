/*
 * Exercises the Win32-style registry functions against a file store under a scoped state root. Key
 * and value names match without regard to case, and text values are stored as little-endian
 * UTF-16. Size queries and deletes answer with the Windows error codes, and key nesting stops at
 * kMaxKeyDepth. A damaged store file is reported on stderr and left byte for byte as it was. Each
 * test builds its keys through the API and checks both the returned codes and, where it matters,
 * the raw bytes of the store file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/atomic_file.h"
#include "registry/registry_tree.h"
#include "registry/testing/registry_test_util.h"
#include "testing/scoped_state_root.h"

namespace vosk::registry {
namespace {

class RegistryApiTest : public ::testing::Test {
 protected:
  // The store file the registry functions read and write under this test's state root;
  // CorruptStore and the tests read it directly to inspect the bytes on disk.
  std::filesystem::path StoreFile() const { return root_.path() / "registry.dat"; }

  // Overwrites the store with bytes that are not a store.
  void CorruptStore() {
    // sizeof counts the terminating NUL, so the file gets 23 bytes, fewer than the 24-byte header
    // the parser requires.
    const char garbage[] = "this is not a registry";
    WriteFileAtomically(StoreFile(),
                        std::span(reinterpret_cast<const std::uint8_t*>(garbage), sizeof garbage));
  }

  ScopedStateRoot root_;
};

TEST_F(RegistryApiTest, CreatesOpensAndQueriesKeysWithoutRegardToCase) {
  UniqueHkey created;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\VOSK\\VVSnap", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, created.out(), &disposition),
            ERROR_SUCCESS);
  // The first create reports REG_CREATED_NEW_KEY; the same path in other case below must report
  // REG_OPENED_EXISTING_KEY, showing that names are compared folded.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetString(created.get(), L"Name", L"Vosk \u00e9"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(created.get(), L"Count", 7), ERROR_SUCCESS);
  // A null value name sets the key's default value, which the empty name reads back below.
  ASSERT_EQ(SetString(created.get(), nullptr, L"default"), ERROR_SUCCESS);

  UniqueHkey again;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"software\\vosk\\vvsnap", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, again.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  UniqueHkey opened;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Vosk\\VVSNAP", 0, KEY_READ, opened.out()),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryString(opened.get(), L"NAME"), L"Vosk \u00e9");
  EXPECT_EQ(QueryString(opened.get(), L""), L"default");
  // size starts as the buffer size in bytes; the call overwrites it with the bytes stored, and
  // type receives the stored type.
  DWORD count = 0, size = sizeof count, type = 0;
  ASSERT_EQ(RegQueryValueExW(opened.get(), L"Count", nullptr, &type,
                             reinterpret_cast<BYTE*>(&count), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(count, 7u);

  // The enumeration keeps the case the key was created with.
  UniqueHkey vosk;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\vosk", 0, KEY_READ, vosk.out()),
            ERROR_SUCCESS);
  wchar_t name[64];
  // chars is in and out: capacity on entry, and on success the name length without its terminator,
  // 6 for VVSnap.
  DWORD chars = 64;
  ASSERT_EQ(RegEnumKeyExW(vosk.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"VVSnap");
  EXPECT_EQ(chars, 6u);
  // The previous call overwrote chars, so it is reset; index 1 is past the only subkey of
  // software\vosk.
  chars = 64;
  EXPECT_EQ(RegEnumKeyExW(vosk.get(), 1, name, &chars, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryApiTest, StoresTextAsUtf16) {
  UniqueHkey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(key.get(), L"v", L"Vosk"), ERROR_SUCCESS);
  const auto file = TryReadFile(StoreFile());
  ASSERT_TRUE(file.has_value());
  // Each ASCII letter of "Vosk" as a little-endian UTF-16 unit followed by a zero unit; finding
  // this run anywhere in the raw file is enough.
  const std::uint8_t utf16[] = {'V', 0, 'o', 0, 's', 0, 'k', 0, 0, 0};
  EXPECT_NE(std::search(file->begin(), file->end(), std::begin(utf16), std::end(utf16)),
            file->end());
}

TEST_F(RegistryApiTest, QueryReportsSizesTheWayWindowsDoes) {
  UniqueHkey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.out(), nullptr),
            ERROR_SUCCESS);
  const std::uint8_t blob[24] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExW(key.get(), L"blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);

  DWORD size = 0;
  // A null data buffer asks only for the size, which comes back as the full 24 bytes.
  EXPECT_EQ(RegQueryValueExW(key.get(), L"blob", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 24u);
  std::uint8_t small[8];
  size = sizeof small;
  // An 8-byte buffer is too small: the call fails with ERROR_MORE_DATA and still writes the needed
  // size, 24, into size.
  EXPECT_EQ(RegQueryValueExW(key.get(), L"blob", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(RegQueryValueExW(key.get(), L"missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key.get(), L"blob"), ERROR_SUCCESS);
  // The second delete finds nothing and fails as a lookup of a missing value does.
  EXPECT_EQ(RegDeleteValueW(key.get(), L"blob"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApiTest, DeletingKeysFollowsWindowsRules) {
  UniqueHkey leaf;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            leaf.out(), nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"A\\B"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"A\\B\\C"), ERROR_SUCCESS);
  // The handle to C outlives the key; a write through it fails with ERROR_KEY_DELETED.
  EXPECT_EQ(SetString(leaf.get(), L"v", L"x"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"A\\B\\C"), ERROR_FILE_NOT_FOUND);

  UniqueHkey a;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"A\\B\\D", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            a.out(), nullptr),
            ERROR_SUCCESS);
  // RegDeleteTreeW removes A with all its subkeys, where RegDeleteKeyW refused above for a key
  // with children.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"A"), ERROR_SUCCESS);
  UniqueHkey gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, gone.out()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L""), ERROR_ACCESS_DENIED);  // roots stay
  // A path starting with a separator is refused as malformed.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"\\A", 0, KEY_READ, gone.out()), ERROR_BAD_PATHNAME);
  // 0x1234 was never returned by an open or create call, so closing it reports an invalid handle.
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
}

// A key deeper than the store can read back would make the whole store
// unreadable, every other key with it.
TEST_F(RegistryApiTest, KeysNestDownToTheRegistrysDepthAndNoFurther) {
  std::wstring path = L"K";
  // Worked count with kMaxKeyDepth 5: the loop adds \K for depths 3, 4 and 5, giving K\K\K\K; with
  // the tree root at depth 0 and HKEY_CURRENT_USER at 1, the last K sits at depth 5, the deepest
  // the store's reader accepts.
  for (std::size_t depth = 3; depth <= kMaxKeyDepth; ++depth) path += L"\\K";
  UniqueHkey deepest;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            deepest.out(), nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(SetString(deepest.get(), L"v", L"deepest"), ERROR_SUCCESS);

  UniqueHkey deeper;
  // One level more would pass kMaxKeyDepth, so creation fails with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(RegCreateKeyExW(deepest.get(), L"K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            deeper.out(), nullptr),
            ERROR_INVALID_PARAMETER);
  UniqueHkey reopened;
  // Reopening the deepest key shows the store written with it still parses.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, reopened.out()),
            ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, CorruptStoreIsReportedAndLeftUntouched) {
  CorruptStore();
  // Snapshot of the corrupt bytes, compared with the file after all the failing calls.
  const auto before = TryReadFile(StoreFile());

  ::testing::internal::CaptureStderr();
  // The corruption message goes to stderr; capturing it lets the test check that it names the
  // file.
  UniqueHkey key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.out()),
            ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.out(), nullptr),
            ERROR_REGISTRY_CORRUPT);
  // Setting a value directly on the predefined root handle also needs the store, so it fails the
  // same way.
  EXPECT_EQ(SetString(HKEY_CURRENT_USER, L"v", L"x"), ERROR_REGISTRY_CORRUPT);
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(errors.find(StoreFile().string() + " is corrupt"), std::string::npos) << errors;
  // Equality with before shows no call rewrote or repaired the file.
  EXPECT_EQ(TryReadFile(StoreFile()), before);
}

}  // namespace
}  // namespace vosk::registry
