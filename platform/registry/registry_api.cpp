// The Win32 registry functions over the file store. Open keys are handles
// into a process-wide table that records each key's path; every call
// resolves that path in the store's newest content, so a key deleted by
// another handle or process answers ERROR_KEY_DELETED. Store failures are
// reported once on standard error, naming the file, and answered with
// ERROR_REGISTRY_CORRUPT or ERROR_REGISTRY_IO_FAILED. Thread-safe.
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/utf16.h"
#include "registry/registry_store.h"
#include "vosk_platform.h"

using vosk::registry::CurrentRegistryStore;
using vosk::registry::kMaxKeyDepth;
using vosk::registry::RegistryStoreError;
using vosk::registry::RegKey;
using vosk::registry::RegValue;

namespace {

using KeyPath = std::vector<std::wstring>;

// Handles map to the path they were opened with, not to a key, so a handle stays valid after its
// key is deleted and each call checks the path against the store again.
class HandleTable {
 public:
  // Handles grow by 4 from 0x10000 and are never reused, so a closed handle cannot come to name
  // another key: the first is 0x10004, the next 0x10008.
  HKEY Add(KeyPath path) {
    std::lock_guard guard(mutex_);
    next_ += 4;
    HKEY handle = reinterpret_cast<HKEY>(next_);
    paths_.emplace(handle, std::move(path));
    return handle;
  }
  // The three predefined roots need no table entry: their value less 0x80000000 indexes
  // kRootNames, giving a one-name path. Any other handle missing from the table yields nothing,
  // which ResolveHandle turns into ERROR_INVALID_HANDLE.
  std::optional<KeyPath> Find(HKEY handle) {
    const auto value = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(handle));
    if (handle == HKEY_CLASSES_ROOT || handle == HKEY_CURRENT_USER ||
        handle == HKEY_LOCAL_MACHINE) {
      return KeyPath{std::wstring(vosk::registry::kRootNames[value - 0x80000000u])};
    }
    std::lock_guard guard(mutex_);
    auto it = paths_.find(handle);
    if (it == paths_.end()) return std::nullopt;
    return it->second;
  }
  bool Remove(HKEY handle) {
    std::lock_guard guard(mutex_);
    return paths_.erase(handle) > 0;
  }

 private:
  std::mutex mutex_;
  std::uintptr_t next_ = 0x10000;
  std::unordered_map<HKEY, KeyPath> paths_;
};

// A function-local static, so it is built once at first use even when threads race to it.
HandleTable& Handles() {
  static HandleTable table;
  return table;
}

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A failure raised inside a registry call, carrying its Win32 code.
struct RegError {
  LSTATUS code;
};

// Splits "a\b\c" into its names. A name may not be empty, except that one
// trailing backslash is allowed.
KeyPath SplitSubkey(LPCWSTR subkey) {
  KeyPath names;
  // A null or empty subkey names the handle's own key.
  if (subkey == nullptr || *subkey == L'\0') return names;
  std::wstring_view rest(subkey);
  while (!rest.empty()) {
    const auto separator = rest.find(L'\\');
    const auto name = rest.substr(0, separator);
    // "a\b\" gives {a, b}, while "a\\b" or "\a" meets an empty name and fails with
    // ERROR_BAD_PATHNAME.
    if (name.empty()) throw RegError{ERROR_BAD_PATHNAME};
    names.emplace_back(name);
    if (separator == std::wstring_view::npos) break;
    rest.remove_prefix(separator + 1);
  }
  return names;
}

KeyPath ResolveHandle(HKEY key) {
  auto path = Handles().Find(key);
  if (!path) throw RegError{ERROR_INVALID_HANDLE};
  return *path;
}

KeyPath Join(KeyPath base, const KeyPath& names) {
  base.insert(base.end(), names.begin(), names.end());
  return base;
}

// A template so one walk serves both the read-only snapshot readers get and the mutable root
// inside Modify. An empty path returns the root itself, and the first missing name gives null.
template <typename Key>
Key* Walk(Key& root, const KeyPath& path) {
  Key* key = &root;
  for (const auto& name : path) {
    key = key->FindSubkey(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// The key a handle names, which must still exist.
const RegKey& OpenedKey(const RegKey& root, HKEY handle, KeyPath& path) {
  // An unknown handle throws ERROR_INVALID_HANDLE from ResolveHandle, and a known one whose key is
  // gone throws ERROR_KEY_DELETED. The resolved path is handed back through `path`.
  path = ResolveHandle(handle);
  const RegKey* key = Walk(root, path);
  if (key == nullptr) throw RegError{ERROR_KEY_DELETED};
  return *key;
}

// Every entry point except RegCloseKey runs its body here, so helpers may throw RegError at any
// depth and the caller still gets a status. bad_alloc is caught before std::exception, from which
// it derives, so that it is reported as ERROR_OUTOFMEMORY and not as an I/O failure.
template <typename Body>
[[nodiscard]] LSTATUS Guarded(Body body) {
  try {
    return body();
  } catch (const RegError& error) {
    return error.code;
  } catch (const RegistryStoreError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return error.kind() == RegistryStoreError::Kind::kCorrupt ? ERROR_REGISTRY_CORRUPT
                                                              : ERROR_REGISTRY_IO_FAILED;
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "registry: %s\n", error.what());
    return ERROR_REGISTRY_IO_FAILED;
  }
}

// The stored form of caller data: wide strings become UTF-16LE.
std::vector<std::uint8_t> ToStored(DWORD type, const BYTE* data, DWORD size) {
  // String data is read as size / sizeof(wchar_t) characters of the caller's wide type, and any
  // odd trailing bytes are dropped. With a 4-byte wchar_t, 12 bytes are 3 characters, which store
  // as 6 bytes when all are in the BMP.
  if (!IsStringType(type)) return std::vector<std::uint8_t>(data, data + size);
  const auto* text = reinterpret_cast<const wchar_t*>(data);
  return vosk::ToUtf16Le(std::wstring_view(text, size / sizeof(wchar_t)));
}

std::vector<std::uint8_t> FromStored(const RegValue& value) {
  // Strings come back in the caller's wide type, so the size reported for a string value follows
  // sizeof(wchar_t), not the stored byte count.
  if (!IsStringType(value.type)) return value.data;
  const std::wstring text = vosk::FromUtf16Le(value.data);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return std::vector<std::uint8_t>(bytes, bytes + text.size() * sizeof(wchar_t));
}

// Copies data out the way RegQueryValueExW does: size only when there is no
// buffer, ERROR_MORE_DATA with the size needed when it is too small.
[[nodiscard]] LSTATUS CopyOut(const RegValue& value, LPDWORD type, LPBYTE data, LPDWORD size) {
  // The type is written even when the size check below then fails. A 10-byte value with *size 8
  // leaves *size at 10 and returns ERROR_MORE_DATA, copying nothing.
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  if (type != nullptr) *type = value.type;
  if (size == nullptr) return ERROR_SUCCESS;
  const auto out = FromStored(value);
  const DWORD available = *size;
  *size = static_cast<DWORD>(out.size());
  if (data == nullptr) return ERROR_SUCCESS;
  if (available < out.size()) return ERROR_MORE_DATA;
  std::copy(out.begin(), out.end(), data);
  return ERROR_SUCCESS;
}

// Copies a name into a counted buffer the way the enumeration calls do.
[[nodiscard]] LSTATUS CopyName(const std::wstring& name, LPWSTR buffer, LPDWORD count) {
  if (buffer == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
  // The count is in characters and must leave room for the terminating zero. On success it drops
  // to the length without the zero; on ERROR_MORE_DATA it is left as given. For "abc", 3 fails,
  // while 4 succeeds and leaves 3.
  if (name.size() + 1 > *count) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = L'\0';
  *count = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// A null name and an empty one both name the same, empty-named value.
std::wstring ValueName(LPCWSTR name) { return name ? std::wstring(name) : std::wstring(); }

}  // namespace

extern "C" {

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, void*,
                        PHKEY phkResult, LPDWORD lpdwDisposition) {
  return Guarded([&]() -> LSTATUS {
    if (phkResult == nullptr || lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    const KeyPath path = Join(ResolveHandle(hKey), SplitSubkey(lpSubKey));
    // The depth includes the root's own name.
    if (path.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    auto& store = CurrentRegistryStore();
    bool existed = false;
    {
      // The store is read first so that an existing key is opened without a write, and the
      // handle's own key must still be there.
      auto root = store.Read();
      if (Walk(*root, ResolveHandle(hKey)) == nullptr) return ERROR_KEY_DELETED;
      existed = Walk(*root, path) != nullptr;
    }
    if (!existed) {
      // existed is worked out again from the write itself, because the store may have changed
      // since the read; the lambda returns whether any key was made.
      store.Modify([&](RegKey& root) {
        RegKey* key = &root;
        bool created = false, any = false;
        for (const auto& name : path) {
          key = &key->OpenOrCreateSubkey(name, created);
          any = any || created;
        }
        existed = !any;
        return any;
      });
    }
    *phkResult = Handles().Add(path);
    if (lpdwDisposition) *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  return Guarded([&]() -> LSTATUS {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    const KeyPath base = ResolveHandle(hKey);
    const KeyPath path = Join(base, SplitSubkey(lpSubKey));
    auto root = CurrentRegistryStore().Read();
    // A deleted base key and a missing subkey answer different codes.
    if (Walk(*root, base) == nullptr) return ERROR_KEY_DELETED;
    if (Walk(*root, path) == nullptr) return ERROR_FILE_NOT_FOUND;
    *phkResult = Handles().Add(path);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  return Guarded([&]() -> LSTATUS {
    auto root = CurrentRegistryStore().Read();
    KeyPath path;
    const RegValue* value = OpenedKey(*root, hKey, path).FindValue(ValueName(lpValueName));
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    return CopyOut(*value, lpType, lpData, lpcbData);
  });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
  return Guarded([&]() -> LSTATUS {
    // The data is converted before the store is touched. A RegError thrown inside Modify leaves
    // through Guarded with its code.
    if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    const KeyPath path = ResolveHandle(hKey);
    RegValue value{ValueName(lpValueName), dwType, ToStored(dwType, lpData, cbData)};
    CurrentRegistryStore().Modify([&](RegKey& root) {
      RegKey* key = Walk(root, path);
      if (key == nullptr) throw RegError{ERROR_KEY_DELETED};
      key->SetValue(std::move(value));
      return true;
    });
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return Guarded([&]() -> LSTATUS {
    const KeyPath path = ResolveHandle(hKey);
    CurrentRegistryStore().Modify([&](RegKey& root) {
      RegKey* key = Walk(root, path);
      if (key == nullptr) throw RegError{ERROR_KEY_DELETED};
      if (!key->RemoveValue(ValueName(lpValueName))) throw RegError{ERROR_FILE_NOT_FOUND};
      return true;
    });
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guarded([&]() -> LSTATUS {
    if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    const KeyPath path = Join(ResolveHandle(hKey), SplitSubkey(lpSubKey));
    if (path.size() < 2) return ERROR_ACCESS_DENIED;  // a predefined root stays
    CurrentRegistryStore().Modify([&](RegKey& root) {
      // A missing parent and a missing key both answer ERROR_FILE_NOT_FOUND. A key that still has
      // subkeys is refused; RegDeleteTreeW is the call that removes a whole tree.
      RegKey* parent = Walk(root, KeyPath(path.begin(), path.end() - 1));
      const RegKey* key = parent ? parent->FindSubkey(path.back()) : nullptr;
      if (key == nullptr) throw RegError{ERROR_FILE_NOT_FOUND};
      if (key->SubkeyCount() > 0) throw RegError{ERROR_ACCESS_DENIED};
      (void)parent->RemoveSubkey(path.back());  // found above
      return true;
    });
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guarded([&]() -> LSTATUS {
    const KeyPath path = Join(ResolveHandle(hKey), SplitSubkey(lpSubKey));
    // With no subkey, the handle's own key is emptied of subkeys and values but kept, so even a
    // root can be cleared that way. Naming a subkey removes that key itself, which a root may not
    // be.
    const bool whole_key = lpSubKey != nullptr && *lpSubKey != L'\0';
    if (whole_key && path.size() < 2) return ERROR_ACCESS_DENIED;
    CurrentRegistryStore().Modify([&](RegKey& root) {
      RegKey* key = Walk(root, path);
      if (key == nullptr) throw RegError{whole_key ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED};
      if (whole_key) {
        // Found above, so its parent is there too.
        (void)Walk(root, KeyPath(path.begin(), path.end() - 1))->RemoveSubkey(path.back());
      } else {
        key->RemoveAllSubkeys();
        key->RemoveAllValues();
      }
      return true;
    });
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return Guarded([&]() -> LSTATUS {
    auto root = CurrentRegistryStore().Read();
    KeyPath path;
    const auto subkeys = OpenedKey(*root, hKey, path).SortedSubkeys();
    // Indexing the sorted subkeys makes index 0 always the first subkey left, which lets
    // DeleteRegistryTreeByHand delete at index 0 until ERROR_NO_MORE_ITEMS.
    if (dwIndex >= subkeys.size()) return ERROR_NO_MORE_ITEMS;
    // No class or write time is stored. The class comes back empty only when a buffer with room is
    // given, and the time always comes back as zero.
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) {
      *lpClass = L'\0';
      *lpcchClass = 0;
    }
    if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{};
    return CopyName(subkeys[dwIndex]->name(), lpName, lpcchName);
  });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&]() -> LSTATUS {
    auto root = CurrentRegistryStore().Read();
    KeyPath path;
    const auto& values = OpenedKey(*root, hKey, path).values();
    if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
    // The name is copied first; if it does not fit, the type, data and size are left untouched.
    if (LSTATUS status = CopyName(values[dwIndex].name, lpValueName, lpcchValueName);
        status != ERROR_SUCCESS) {
      return status;
    }
    return CopyOut(values[dwIndex], lpType, lpData, lpcbData);
  });
}

// Not guarded, since it touches only the handle table. Predefined roots close with no effect, and
// a handle closed twice answers ERROR_INVALID_HANDLE the second time.
LSTATUS RegCloseKey(HKEY hKey) {
  if (IsPredefined(hKey)) return ERROR_SUCCESS;
  return Handles().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // extern "C"
