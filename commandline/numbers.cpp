/*
 * Reads unsigned whole numbers from command-line text. ReadNumber sorts the text into a number,
 * not a number, or too large against a caller's limit. TryParseNumber keeps only a number that
 * fits, and ParseNumber turns one that is too large into a UsageError naming the option.
 */
#include "commandline/numbers.h"

#include <charconv>
#include <system_error>

#include "commandline/usage_error.h"

namespace vosk::commandline {
namespace {

bool IsDigit(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return true;
  return hexadecimal && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

}  // namespace

NumberReading ReadNumber(std::string_view text, std::uint64_t max) {
  // Only the prefix picks the base, so "010" reads as decimal ten, not octal.
  const bool hexadecimal = text.starts_with("0x") || text.starts_with("0X");
  const std::string_view digits = text.substr(hexadecimal ? 2 : 0);
  if (digits.empty()) return {NumberReading::Kind::kNotANumber, 0};
  // Every character is checked before parsing, so any bad character makes the text not a number
  // even when its digits would overflow: "99999999999999999999999x" is kNotANumber, not kTooLarge.
  for (const char c : digits) {
    if (!IsDigit(c, hexadecimal)) return {NumberReading::Kind::kNotANumber, 0};
  }
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, hexadecimal ? 16 : 10);
  // On overflow from_chars leaves value at 0, so the error is tested on its own; both overflow and
  // a value over max answer kTooLarge, as "32" does with max 31.
  if (error == std::errc::result_out_of_range || value > max) {
    return {NumberReading::Kind::kTooLarge, 0};
  }
  if (error != std::errc() || end != digits.data() + digits.size()) {
    return {NumberReading::Kind::kNotANumber, 0};
  }
  return {NumberReading::Kind::kNumber, value};
}

std::optional<std::uint64_t> TryParseNumber(std::string_view text, std::uint64_t max) {
  const NumberReading reading = ReadNumber(text, max);
  if (reading.kind != NumberReading::Kind::kNumber) return std::nullopt;
  return reading.value;
}

std::optional<unsigned long> ParseNumber(const std::string& option, const std::string& text) {
  const NumberReading reading = ReadNumber(text, 0xFFFFFFFF);
  if (reading.kind == NumberReading::Kind::kTooLarge) {
    throw UsageError(option + " takes at most 4294967295, not " + text);
  }
  if (reading.kind == NumberReading::Kind::kNotANumber) return std::nullopt;
  return static_cast<unsigned long>(reading.value);
}

}  // namespace vosk::commandline
