// A whole number read from JSON text that a person may have edited. The JSON
// reader's own conversion cuts a number that the target type cannot hold
// and gives a fraction out of its range no value at all, either of which
// would read as something the file does not say.
//
// Threading: pure function.
#pragma once

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace vosk {

// The value as a T, or nothing when it is not a whole number T holds.
template <std::integral T>
std::optional<T> JsonWholeNumber(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (std::in_range<T>(number)) return static_cast<T>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (std::in_range<T>(number)) return static_cast<T>(number);
  }
  return std::nullopt;
}

}  // namespace vosk
