// vosk-reg: query, add and delete keys and values of the registry stand-in
// under the state root. Output follows the platform's reg tool: the key's
// full name, then one indented line per value (name, type, data).
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/state_root.h"
#include "base/utf16.h"
#include "commandline/numbers.h"
#include "commandline/subcommands.h"
#include "vosk_platform.h"

namespace {

constexpr const char* kUsage =
    "usage: vosk-reg query  KEY [-s]\n"
    "       vosk-reg add    KEY [-v NAME] [-t REG_SZ|REG_DWORD|REG_BINARY] [-d DATA]\n"
    "       vosk-reg delete KEY [-v NAME]\n"
    "KEY starts with HKCR, HKCU or HKLM (or their long names), e.g. HKCR\\CLSID.\n"
    "-s lists the subkeys too; a value without -v is the key's default value.\n"
    "The store is registry.dat under $VOSK_ROOT (default ~/.local/state/vosk).\n";

// Pairs each accepted spelling of a root with its handle; ParseKeyName accepts either spelling,
// and output always shows the long one.
struct RootName {
  const char* short_name;
  const char* long_name;
  HKEY key;
};
const RootName kRoots[] = {{"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                           {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                           {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}};

struct KeyName {
  HKEY root;
  std::string root_name;
  std::wstring subkey;
};

// Only the text before the first backslash names the root, matched without regard to case; the
// rest becomes the subkey. "hkcr\CLSID\x" gives HKEY_CLASSES_ROOT with subkey "CLSID\x", a bare
// "HKLM" gives an empty subkey, and anything else gives nullopt.
std::optional<KeyName> ParseKeyName(const std::string& text) {
  const auto separator = text.find('\\');
  const std::string root = text.substr(0, separator);
  for (const RootName& candidate : kRoots) {
    if (strcasecmp(root.c_str(), candidate.short_name) == 0 ||
        strcasecmp(root.c_str(), candidate.long_name) == 0) {
      std::wstring subkey =
          separator == std::string::npos ? L"" : vosk::FromUtf8(text.substr(separator + 1));
      return KeyName{candidate.key, candidate.long_name, subkey};
    }
  }
  return std::nullopt;
}

// Store failures exit with 1, keeping 2 for bad use; the status is printed as its number.
int Fail(const std::string& message, LSTATUS status) {
  std::fprintf(stderr, "vosk-reg: %s (error %d)\n", message.c_str(), static_cast<int>(status));
  return 1;
}

const char* TypeName(DWORD type) {
  switch (type) {
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_MULTI_SZ:
      return "REG_MULTI_SZ";
    default:
      return "REG_NONE";
  }
}

// String types are read as whole wchar_t units, so any bytes past the last whole unit are dropped.
// Trailing NULs are stripped and inner ones shown as '|', so a REG_MULTI_SZ holding "a" and "b"
// prints "a|b".
std::string FormatData(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    for (wchar_t& c : text) {
      if (c == L'\0') c = L'|';  // separates the strings of a REG_MULTI_SZ
    }
    return vosk::ToUtf8(text);
  }
  // A REG_DWORD of any size other than four bytes falls through to hex; 255 prints as "0xff".
  if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
    DWORD value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
  }
  // Every other case prints uppercase hex pairs without separators: bytes 0x0A and 0xFF give
  // "0AFF", and no data gives an empty string.
  std::string hex;
  for (BYTE b : data) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", b);
    hex += pair;
  }
  return hex;
}

// Prints the key's name, one line per value, a blank line, and then each subkey, either as a bare
// name or, with recursive set, as a full listing of its own. The first failing status from an
// enumeration, an open or a nested call is returned at once, leaving the output partial.
[[nodiscard]] LSTATUS PrintKey(HKEY key, const std::string& name, bool recursive) {
  std::printf("%s\n", name.c_str());
  for (DWORD index = 0;; ++index) {
    wchar_t value_name[16384];
    DWORD chars = 16384, type = 0, size = 0;
    // This first call passes no data buffer and only learns the value's type and byte size, so the
    // vector can be sized before the second call reads the data.
    LSTATUS status = RegEnumValueW(key, index, value_name, &chars, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    std::vector<BYTE> data(size);
    // The first call replaced chars with the name's length, so it is reset to the buffer's size
    // before asking again.
    chars = 16384;
    status = RegEnumValueW(key, index, value_name, &chars, nullptr, &type, data.data(), &size);
    if (status != ERROR_SUCCESS) return status;
    // An empty name is the key's default value.
    const std::string shown = chars == 0 ? "(Default)" : vosk::ToUtf8(value_name);
    std::printf("    %s    %s    %s\n", shown.c_str(), TypeName(type),
                FormatData(type, data).c_str());
  }
  std::printf("\n");
  for (DWORD index = 0;; ++index) {
    wchar_t subkey[256];
    DWORD chars = 256;
    LSTATUS status = RegEnumKeyExW(key, index, subkey, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    const std::string child = name + "\\" + vosk::ToUtf8(subkey);
    if (!recursive) {
      std::printf("%s\n", child.c_str());
      continue;
    }
    HKEY opened = nullptr;
    status = RegOpenKeyExW(key, subkey, 0, KEY_READ, &opened);
    if (status != ERROR_SUCCESS) return status;
    status = PrintKey(opened, child, true);
    // The child handle is closed before its status is checked, so an error deep in the tree still
    // releases every handle opened on the way down.
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// Turns the -t and -d text into the stored bytes and sets reg_type; nullopt means the type is
// unknown or the data does not fit it.
std::optional<std::vector<BYTE>> EncodeData(const std::string& type, const std::string& data,
                                            DWORD& reg_type) {
  if (type == "REG_SZ") {
    reg_type = REG_SZ;
    std::wstring text = vosk::FromUtf8(data);
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The terminating NUL is stored too, so "ab" takes three wchar_t units.
    return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
  }
  if (type == "REG_DWORD") {
    reg_type = REG_DWORD;
    // The limit passed is the largest DWORD, and the parsed number's bytes are copied in the
    // host's own order.
    const auto value = vosk::commandline::TryParseNumber(data, 0xFFFFFFFF);
    if (!value) return std::nullopt;
    const auto dword = static_cast<DWORD>(*value);
    const auto* bytes = reinterpret_cast<const BYTE*>(&dword);
    return std::vector<BYTE>(bytes, bytes + sizeof dword);
  }
  if (type == "REG_BINARY") {
    reg_type = REG_BINARY;
    // Data must be whole hex pairs: "0aFF" gives bytes 0x0A and 0xFF, an odd length or a non-hex
    // pair is refused, and empty data gives no bytes.
    if (data.size() % 2 != 0) return std::nullopt;
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i < data.size(); i += 2) {
      char* end = nullptr;
      const std::string pair = data.substr(i, 2);
      const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
      if (*end != '\0') return std::nullopt;
      bytes.push_back(static_cast<BYTE>(value));
    }
    return bytes;
  }
  return std::nullopt;
}

// KEY is parsed before the options and before the command is matched, so a bad key is reported
// even when the command is unknown; bad use exits 2 and store failures exit 1.
int Run(const std::vector<std::string>& args) {
  if (!args.empty() && vosk::commandline::IsHelpWord(args[0])) {
    return vosk::commandline::ShowHelp(kUsage);
  }
  if (args.size() < 2) return vosk::commandline::RefuseUse(kUsage);
  const std::string& command = args[0];
  const auto key_name = ParseKeyName(args[1]);
  if (!key_name) {
    std::fprintf(stderr, "vosk-reg: '%s' does not start with HKCR, HKCU or HKLM\n%s",
                 args[1].c_str(), kUsage);
    return 2;
  }
  std::optional<std::string> value_name, type, data;
  bool recursive = false;
  // Options may come in any order, and a repeated -v, -t or -d keeps the last value; take fails
  // when the option is the last argument.
  for (std::size_t i = 2; i < args.size(); ++i) {
    auto take = [&](std::optional<std::string>& slot) {
      if (i + 1 >= args.size()) return false;
      slot = args[++i];
      return true;
    };
    bool ok = args[i] == "-s"   ? (recursive = true)
              : args[i] == "-v" ? take(value_name)
              : args[i] == "-t" ? take(type)
              : args[i] == "-d" ? take(data)
                                : false;
    if (!ok) {
      std::fprintf(stderr, "vosk-reg: unexpected argument '%s'\n%s", args[i].c_str(), kUsage);
      return 2;
    }
  }
  const std::wstring wide_value = value_name ? vosk::FromUtf8(*value_name) : L"";
  // Output uses the long root name, so "hkcu\Software" is shown as HKEY_CURRENT_USER\Software.
  const std::string full_name =
      key_name->root_name + (key_name->subkey.empty() ? "" : "\\" + vosk::ToUtf8(key_name->subkey));

  if (command == "query") {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(key_name->root, key_name->subkey.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) return Fail("cannot open " + full_name, status);
    status = PrintKey(key, full_name, recursive);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : Fail("cannot read " + full_name, status);
  }
  if (command == "add") {
    // The data is encoded before the key is created, so data that does not fit the type leaves the
    // store untouched.
    DWORD reg_type = REG_SZ;
    std::optional<std::vector<BYTE>> bytes =
        EncodeData(type.value_or("REG_SZ"), data.value_or(""), reg_type);
    if (!bytes) {
      std::fprintf(stderr, "vosk-reg: data '%s' does not fit type %s\n", data.value_or("").c_str(),
                   type.value_or("REG_SZ").c_str());
      return 2;
    }
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(key_name->root, key_name->subkey.c_str(), 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return Fail("cannot create " + full_name, status);
    // Without -v or -d, add only creates or opens the key, and status keeps the create call's
    // success; with -v alone, the value's data is encoded from an empty string.
    if (value_name || data) {
      status = RegSetValueExW(key, wide_value.c_str(), 0, reg_type, bytes->data(),
                              static_cast<DWORD>(bytes->size()));
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : Fail("cannot set a value of " + full_name, status);
  }
  if (command == "delete") {
    LSTATUS status;
    if (value_name) {
      HKEY key = nullptr;
      status = RegOpenKeyExW(key_name->root, key_name->subkey.c_str(), 0, KEY_ALL_ACCESS, &key);
      if (status != ERROR_SUCCESS) return Fail("cannot open " + full_name, status);
      status = RegDeleteValueW(key, wide_value.c_str());
      RegCloseKey(key);
    } else {
      // Without -v, the whole key is removed along with everything beneath it.
      status = RegDeleteTreeW(key_name->root, key_name->subkey.c_str());
    }
    return status == ERROR_SUCCESS ? 0 : Fail("cannot delete from " + full_name, status);
  }
  std::fprintf(stderr, "vosk-reg: unknown command '%s'\n%s", command.c_str(), kUsage);
  return 2;
}

}  // namespace

// Any std::exception that escapes Run is reported and ends the tool with 1.
int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vosk-reg: %s\n", error.what());
    return 1;
  }
}
