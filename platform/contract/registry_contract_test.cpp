// The registry calls the schedule store, the registrar and the stand-ins
// use, as the platform documents them: value sizes and types, a buffer too
// small (ERROR_MORE_DATA and the size needed), values and keys that are not
// there, and deleting a key that has subkeys. Each test works below a key
// of its own in HKEY_CURRENT_USER, removed afterwards.
#include <string>
#include <vector>

#include "contract/contract_world.h"
#include "late_imports/fallbacks.h"
#include "vosk_platform.h"

namespace vosk::contract {
namespace {

class RegistryContract : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRoot, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &root_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(root_);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kRoot), ERROR_SUCCESS);
  }

  static HKEY Create(HKEY parent, const wchar_t* name) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }

  static constexpr const wchar_t* kRoot = L"Software\\Vosk contract";
  HKEY root_ = nullptr;
};

TEST_F(RegistryContract, ValuesComeBackWithTheirTypesAndSizes) {
  const wchar_t text[] = L"Daily";
  const DWORD number = 0x12345678;
  ASSERT_EQ(
      RegSetValueExW(root_, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(root_, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof number),
            ERROR_SUCCESS);
  const BYTE record[] = {1, 0, 2, 0, 0, 3};
  ASSERT_EQ(RegSetValueExW(root_, L"Record", 0, REG_BINARY, record, sizeof record), ERROR_SUCCESS);

  const struct {
    const wchar_t* name;
    DWORD type;
    DWORD size;
  } rows[] = {
      {L"Text", REG_SZ, sizeof text},
      {L"number", REG_DWORD, 4},
      {L"Record", REG_BINARY, sizeof record},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
    DWORD type = 0;
    DWORD size = 0;
    // No buffer: the type and the size it needs.
    ASSERT_EQ(RegQueryValueExW(root_, row.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(size, row.size);
    // A buffer one byte short: ERROR_MORE_DATA and the size again.
    std::vector<BYTE> data(row.size + 8, 0xEE);
    size = row.size - 1;
    EXPECT_EQ(RegQueryValueExW(root_, row.name, nullptr, &type, data.data(), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, row.size);
    // A larger buffer than the value: the value's own size.
    size = static_cast<DWORD>(data.size());
    ASSERT_EQ(RegQueryValueExW(root_, row.name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, row.size);
    EXPECT_EQ(data[row.size], 0xEE) << "nothing written past the value";
  }
  DWORD read = 0;
  DWORD size = sizeof read;
  ASSERT_EQ(
      RegQueryValueExW(root_, L"Number", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(read, number);
}

TEST_F(RegistryContract, WhatIsNotThereIsFileNotFound) {
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(root_, L"Missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(root_, L"Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(root_, L"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(root_, L"Missing"), ERROR_FILE_NOT_FOUND);
}

// The platform's tree deletion, and the walk the binaries fall back to
// where the platform has none (Windows 5.2), do the same.
TEST_F(RegistryContract, AKeyWithSubkeysGoesOnlyWithItsTree) {
  const struct {
    const char* name;
    LSTATUS (*delete_tree)(HKEY, LPCWSTR);
  } ways[] = {
      {"RegDeleteTreeW", [](HKEY parent, LPCWSTR name) { return RegDeleteTreeW(parent, name); }},
      {"by hand", late_imports::DeleteRegistryTreeByHand},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    HKEY parent = Create(root_, L"Parent");
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(parent, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
              ERROR_SUCCESS);
    HKEY child = Create(parent, L"Child");
    RegCloseKey(Create(child, L"Grandchild"));
    RegCloseKey(child);
    RegCloseKey(Create(parent, L"Second child"));
    RegCloseKey(parent);
    EXPECT_EQ(RegDeleteKeyW(root_, L"Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(way.delete_tree(root_, L"Parent"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root_, L"Parent", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(way.delete_tree(root_, L"Parent"), ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(RegistryContract, SubkeysAreEnumeratedUntilNoMoreItems) {
  RegCloseKey(Create(root_, L"b"));
  RegCloseKey(Create(root_, L"A"));
  std::vector<std::wstring> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    const LSTATUS status =
        RegEnumKeyExW(root_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
      EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
      break;
    }
    names.emplace_back(name, length);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"b"}));
}

}  // namespace
}  // namespace vosk::contract
