// The registry store file: ParseRegistry over the fuzzer's bytes, and when
// they parse, the Reg* calls reading every key and value of that store.
//
// The input is a store file. Its header's length and checksum cover the
// whole payload, so a mutation almost never passes them: the bytes are
// parsed as they are, then again with the header made to fit the payload,
// so that the fuzzer reaches the keys and values behind it. A store that
// parses must write back to bytes that parse to the same store.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/scratch_root.h"
#include "registry/registry_tree.h"
#include "unique_hkey.h"
#include "vosk_platform.h"

namespace {

using vosk::registry::ParseRegistry;
using vosk::registry::RegistryFormatError;
using vosk::registry::SerializeRegistry;

constexpr char kMagic[8] = {'V', 'O', 'S', 'K', 'R', 'E', 'G', '1'};
constexpr std::size_t kHeaderSize = 24;

// The header's payload length and FNV-1a-64 checksum, made to fit.
std::vector<std::uint8_t> WithFittingHeader(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  std::copy(kMagic, kMagic + 8, file.begin());
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::size_t i = kHeaderSize; i < size; ++i) {
    hash ^= file[i];
    hash *= 0x100000001b3ull;
  }
  const std::uint64_t fields[2] = {size - kHeaderSize, hash};
  for (int field = 0; field < 2; ++field) {
    for (int i = 0; i < 8; ++i) {
      file[8 + 8 * field + i] = static_cast<std::uint8_t>(fields[field] >> (8 * i));
    }
  }
  return file;
}

// Every key under `key`, each value read as a program reads one: its size
// first, then into a buffer of that size.
void ReadTree(HKEY key, int depth) {
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD name_length = 256;
    DWORD type = 0, size = 0;
    const LSTATUS status =
        RegEnumValueW(key, index, name, &name_length, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    std::vector<BYTE> value(size);
    DWORD got = size;
    if (RegQueryValueExW(key, name, nullptr, &type, value.data(), &got) == ERROR_SUCCESS &&
        got > size) {
      __builtin_trap();
    }
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD name_length = 256;
    const LSTATUS status =
        RegEnumKeyExW(key, index, name, &name_length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    UniqueHkey subkey;
    if (status == ERROR_SUCCESS && depth < 16 &&
        RegOpenKeyExW(key, name, 0, KEY_READ, subkey.out()) == ERROR_SUCCESS) {
      ReadTree(subkey.get(), depth + 1);
    }
  }
}

void Check(const std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> written;
  try {
    written = SerializeRegistry(ParseRegistry(file));
  } catch (const RegistryFormatError&) {
    return;
  }
  // What was written reads back as the same store.
  if (SerializeRegistry(ParseRegistry(written)) != written) __builtin_trap();
  vosk::fuzz::PutFile("registry.dat", file);
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) ReadTree(root, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(std::vector<std::uint8_t>(data, data + size));
  if (size >= kHeaderSize) Check(WithFittingHeader(data, size));
  return 0;
}
