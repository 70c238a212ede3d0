// Reading and writing unsigned numbers in a given byte order at a byte
// address, whatever the host's order and alignment. Both targets; header
// only, no state, safe from any thread.
#pragma once

#include <cstdint>

namespace vosk {

// Each byte is promoted to int before the shift, so {0x01, 0x18} gives 0x0118 without losing the
// high byte.
constexpr std::uint16_t ReadBe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

constexpr std::uint32_t ReadBe32(const std::uint8_t* bytes) {
  // Bytes are widened to 32 bits before shifting, since a top byte of 0x80 or more shifted 24
  // places as int would not fit; {0x80, 0xFF, 0x01, 0x02} gives 0x80FF0102.
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

constexpr std::uint64_t ReadBe64(const std::uint8_t* bytes) {
  // The first four bytes are the high half.
  return static_cast<std::uint64_t>(ReadBe32(bytes)) << 32 | ReadBe32(bytes + 4);
}

constexpr void WriteBe16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value >> 8);
  bytes[1] = static_cast<std::uint8_t>(value);
}

constexpr void WriteBe32(std::uint8_t* bytes, std::uint32_t value) {
  // Byte i takes the value shifted right by 24 - 8i, so the most significant byte lands first.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

constexpr void WriteBe64(std::uint8_t* bytes, std::uint64_t value) {
  WriteBe32(bytes, static_cast<std::uint32_t>(value >> 32));
  WriteBe32(bytes + 4, static_cast<std::uint32_t>(value));
}

constexpr std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

constexpr std::uint64_t ReadLe64(const std::uint8_t* bytes) {
  // The low half comes from the first four bytes; the high half is widened to 64 bits before it is
  // shifted 32 places.
  return ReadLe32(bytes) | static_cast<std::uint64_t>(ReadLe32(bytes + 4)) << 32;
}

constexpr void WriteLe16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void WriteLe32(std::uint8_t* bytes, std::uint32_t value) {
  // Byte i takes the value shifted right by 8i, so the least significant byte lands first:
  // 0x40000000 gives {0x00, 0x00, 0x00, 0x40}.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr void WriteLe64(std::uint8_t* bytes, std::uint64_t value) {
  WriteLe32(bytes, static_cast<std::uint32_t>(value));
  WriteLe32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace vosk
