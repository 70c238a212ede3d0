// The fuzzer's input read from the front as a script of small fields, so
// that a seed can be written by hand and a mutation of one field leaves the
// fields before it alone. A read past the end yields zeros (and a span of
// what is left), so every input is a whole script. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vosk::fuzz {

class ByteScript {
 public:
  ByteScript(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool empty() const { return pos_ == bytes_.size(); }

  std::uint8_t U8() { return static_cast<std::uint8_t>(Little(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Little(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::uint64_t U64() { return Little(8); }

  // The next `count` bytes, or what is left.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    const std::size_t taken = count < bytes_.size() - pos_ ? count : bytes_.size() - pos_;
    const auto span = bytes_.subspan(pos_, taken);
    pos_ += taken;
    return span;
  }
  std::string Text(std::size_t count) {
    const auto span = Bytes(count);
    return std::string(span.begin(), span.end());
  }
  std::span<const std::uint8_t> Rest() { return Bytes(bytes_.size() - pos_); }

 private:
  std::uint64_t Little(int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size && !empty(); ++i) {
      value |= static_cast<std::uint64_t>(bytes_[pos_++]) << (8 * i);
    }
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace vosk::fuzz
