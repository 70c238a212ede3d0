// The registry's content in memory: a tree of keys, each with its values,
// and the byte format in which the store keeps it. Key names compare without
// regard to case, as on Windows, and keep the case they were created with.
// Value data is kept in its stored form: the string types as UTF-16LE, so the
// store file reads the same as Windows' data would. Not thread-safe: the
// store hands out immutable snapshots and changes private copies.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vosk::registry {

struct RegValue {
  std::wstring name;  // empty for the key's default value
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

class RegKey {
 public:
  explicit RegKey(std::wstring name = {}) : name_(std::move(name)) {}
  RegKey(const RegKey& other);
  RegKey& operator=(const RegKey&) = delete;

  const std::wstring& name() const { return name_; }

  const RegKey* FindSubkey(std::wstring_view name) const;
  RegKey* FindSubkey(std::wstring_view name);
  // The subkey of that name, created if missing; `created` says which.
  RegKey& OpenOrCreateSubkey(std::wstring_view name, bool& created);
  [[nodiscard]] bool RemoveSubkey(std::wstring_view name);
  void RemoveAllSubkeys() { subkeys_.clear(); }
  std::size_t SubkeyCount() const { return subkeys_.size(); }
  // Subkeys in the order RegEnumKeyExW lists them: by name, without case.
  std::vector<const RegKey*> SortedSubkeys() const;

  const RegValue* FindValue(std::wstring_view name) const;
  void SetValue(RegValue value);
  [[nodiscard]] bool RemoveValue(std::wstring_view name);
  void RemoveAllValues() { values_.clear(); }
  // Values in the order they were first set.
  const std::vector<RegValue>& values() const { return values_; }

 private:
  std::wstring name_;
  std::vector<RegValue> values_;
  std::map<std::wstring, std::unique_ptr<RegKey>> subkeys_;  // by folded name
};

// The name under which a key is found: key names compare without case.
std::wstring FoldKeyName(std::wstring_view name);

// The names of the top-level keys the store always holds.
inline constexpr std::wstring_view kRootNames[] = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER",
                                                   L"HKEY_LOCAL_MACHINE"};

// How deep a key can lie, its top-level key counted, as on Windows. The
// store takes deeper nesting for damage, so nothing may make it.
inline constexpr std::size_t kMaxKeyDepth = 512;

// A tree with the top-level keys and nothing else.
RegKey EmptyRegistry();

// The store format, all integers little-endian:
//   magic "VOSKREG1" | u64 payload length | u64 FNV-1a-64 of the payload | payload
//   key   := text name | u32 value count | value* | u32 subkey count | key*
//   value := text name | u32 type | u32 data length | data
//   text  := u32 UTF-16 unit count | UTF-16LE units
std::vector<std::uint8_t> SerializeRegistry(const RegKey& root);

class RegistryFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a store file. Throws RegistryFormatError saying what is wrong; it
// never reads outside `bytes`.
RegKey ParseRegistry(std::span<const std::uint8_t> bytes);

// Parses what follows a store file's header, the same way.
RegKey ParseRegistryPayload(std::span<const std::uint8_t> payload);

}  // namespace vosk::registry
