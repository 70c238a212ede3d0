// Conversions between the process's wide text (wchar_t: UTF-32 on Linux,
// UTF-16 on Windows) and the UTF-16LE bytes that stored data uses on every
// target, and UTF-8 for terminals and paths. Malformed input never reads past its end: an unpaired
// surrogate becomes U+FFFD.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

std::vector<std::uint8_t> ToUtf16Le(std::wstring_view text);
std::wstring FromUtf16Le(std::span<const std::uint8_t> bytes);
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

}  // namespace vosk
