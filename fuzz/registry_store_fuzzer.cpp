// The registry store file: ParseRegistry over the fuzzer's bytes, and when
// they parse, the Reg* calls reading every key and value of that store.
//
// The input is a store file. Its header's length and checksum cover the
// whole payload, so a mutation almost never passes them: the bytes are
// parsed as they are, then what follows the header is parsed on its own,
// so that the fuzzer reaches the keys and values behind it. A store that
// parses must write back to bytes that parse to the same store.
#include <span>
#include <vector>

#include "fuzz/scratch_root.h"
#include "registry/registry_tree.h"
#include "unique_hkey.h"
#include "vosk_platform.h"

namespace {

using vosk::registry::ParseRegistry;
using vosk::registry::ParseRegistryPayload;
using vosk::registry::RegistryFormatError;
using vosk::registry::SerializeRegistry;

constexpr std::size_t kHeaderSize = 24;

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

// When `parse` gives a tree: stores it as the store file and reads it all
// back. A tree that was written must parse again, so only the first parse
// may refuse the bytes.
template <typename Parse>
void Check(Parse parse) {
  std::vector<std::uint8_t> written;
  try {
    written = SerializeRegistry(parse());
  } catch (const RegistryFormatError&) {
    return;
  }
  if (SerializeRegistry(ParseRegistry(written)) != written) __builtin_trap();
  vosk::fuzz::PutFile("registry.dat", written);
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) ReadTree(root, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  Check([&] { return ParseRegistry(file); });
  if (size >= kHeaderSize) Check([&] { return ParseRegistryPayload(file.subspan(kHeaderSize)); });
  return 0;
}
