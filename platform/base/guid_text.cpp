/*
 * Reads and writes GUIDs in the braced 38-character form. ParseGuid first checks the length and
 * the fixed brace and dash positions, then reads each field's hexadecimal digits at fixed offsets
 * through ReadHex. FormatGuid starts from a string of dashes and overwrites every other position
 * with capital digits, so it never has to write a dash.
 */
#include "base/guid_text.h"

#include <charconv>
#include <cstdint>

namespace vosk {
namespace {

// One brace, 8 digits, dash, 4, dash, 4, dash, 4, dash, 12, one brace: 1+8+1+4+1+4+1+4+1+12+1 =
// 38.
constexpr std::size_t kGuidChars = 38;

// `count` hexadecimal digits at `text`, as a number.
bool ReadHex(std::string_view text, std::size_t count, std::uint64_t& value) {
  if (text.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[i];
    // Each digit is checked before from_chars, because from_chars stops at the first non-digit and
    // still succeeds on what came before, so "12g4" would otherwise read as 0x12.
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  // At most 8 digits get here, so the value fits and from_chars never reports it out of range.
  return std::from_chars(text.data(), text.data() + count, value, 16).ec == std::errc();
}

}  // namespace

std::optional<GUID> ParseGuid(std::string_view text) {
  // The exact length is checked first, so every fixed index used below, up to text[37], is in
  // range.
  if (text.size() != kGuidChars || text[0] != '{' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-' || text[37] != '}') {
    return std::nullopt;
  }
  GUID guid{};
  std::uint64_t value = 0;
  // substr(1) skips the brace, and each later field starts one past a dash: 10 = 1+8+1, 15 =
  // 10+4+1.
  if (!ReadHex(text.substr(1), 8, value)) return std::nullopt;
  guid.Data1 = static_cast<decltype(guid.Data1)>(value);
  if (!ReadHex(text.substr(10), 4, value)) return std::nullopt;
  guid.Data2 = static_cast<decltype(guid.Data2)>(value);
  if (!ReadHex(text.substr(15), 4, value)) return std::nullopt;
  guid.Data3 = static_cast<decltype(guid.Data3)>(value);
  // Data4: two bytes, the dash, six bytes.
  constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  // Offsets 20 and 22 are the two bytes before the dash at 24, and 25 to 35 are the six bytes
  // after it.
  for (std::size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text.substr(kByteAt[i]), 2, value)) return std::nullopt;
    guid.Data4[i] = static_cast<unsigned char>(value);
  }
  return guid;
}

std::string FormatGuid(const GUID& guid) {
  constexpr char kHex[] = "0123456789ABCDEF";
  // Prefilling with '-' lets the `++at` steps below leave the dashes at 9, 14, 19 and 24.
  std::string text(kGuidChars, '-');
  std::size_t at = 0;
  text[at++] = '{';
  const auto hex = [&](std::uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
      text[at++] = kHex[(value >> shift) & 0xF];
    }
  };
  hex(guid.Data1, 8);
  ++at;
  hex(guid.Data2, 4);
  ++at;
  hex(guid.Data3, 4);
  ++at;
  for (std::size_t i = 0; i < 8; ++i) {
    // Skips the dash after the second Data4 byte, so {0xFE, 0xDC, 0xBA, ...} gives "FEDC-BA...".
    if (i == 2) ++at;
    hex(guid.Data4[i], 2);
  }
  // After 1+8+1+4+1+4+1+4+1+12 characters, `at` is 37.
  text[at] = '}';
  return text;
}

}  // namespace vosk
