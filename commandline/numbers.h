// Whole numbers on a command line, as every program takes them: decimal,
// or hexadecimal after "0x" or "0X"; no sign, no spaces. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vosk::commandline {

struct NumberReading {
  enum class Kind { kNumber, kNotANumber, kTooLarge };
  Kind kind;
  std::uint64_t value;  // when kind is kNumber
};

// What `text` is against the largest number it may be, `max`.
NumberReading ReadNumber(std::string_view text, std::uint64_t max);

// The number `text` is, when it is one of at most `max`.
std::optional<std::uint64_t> TryParseNumber(std::string_view text, std::uint64_t max);

// A number that must fit 32 bits: nothing when `text` is no number, and
// UsageError "OPTION takes at most 4294967295, not TEXT" for a larger one.
std::optional<unsigned long> ParseNumber(const std::string& option, const std::string& text);

}  // namespace vosk::commandline
