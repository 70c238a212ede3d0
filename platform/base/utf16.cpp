/*
 * Converts between wide strings, UTF-16LE bytes and UTF-8. Every wide input is read through
 * NextCodePoint, which joins surrogate pairs when wchar_t is two bytes, and every wide output is
 * written through AppendCodePoint, which splits code points above 0xFFFF in that same case. The
 * two decoders never read past their input; each malformed unit or byte becomes U+FFFD, and an odd
 * trailing byte of UTF-16LE becomes one more.
 */
#include "base/utf16.h"

namespace vosk {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Lone surrogates and values beyond 0x10FFFF cannot be encoded, so they become U+FFFD.
char32_t Sanitise(char32_t c) {
  return (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? kReplacement : c;
}

// Low byte first, which makes the output little-endian whatever the host's byte order.
void PushUnit(std::vector<std::uint8_t>& out, std::uint16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Wide text is UTF-32 on Linux and UTF-16 on Windows: these two read and
// write one code point of it whichever it is.
char32_t NextCodePoint(std::wstring_view text, std::size_t& i) {
  char32_t c = static_cast<char32_t>(text[i++]);
  if constexpr (sizeof(wchar_t) == 2) {
    c &= 0xFFFF;
    if (IsHighSurrogate(c) && i < text.size() &&
        IsLowSurrogate(static_cast<char32_t>(text[i]) & 0xFFFF)) {
      // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + ((static_cast<char32_t>(text[i++]) & 0xFFFF) - 0xDC00);
    }
  }
  // On UTF-32 targets no pairing happens, so a surrogate stored in the text is replaced here.
  return Sanitise(c);
}

void AppendCodePoint(std::wstring& out, char32_t c) {
  if (sizeof(wchar_t) == 2 && c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(c));
  }
}

}  // namespace

std::vector<std::uint8_t> ToUtf16Le(std::wstring_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = NextCodePoint(text, i);
    // Example: 0x1F600 - 0x10000 = 0xF600, giving high unit 0xD800 + 0x3D = D83D and low unit
    // 0xDC00 + 0x200 = DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      PushUnit(out, static_cast<std::uint16_t>(0xD800 + (c >> 10)));
      PushUnit(out, static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      PushUnit(out, static_cast<std::uint16_t>(c));
    }
  }
  return out;
}

std::wstring FromUtf16Le(std::span<const std::uint8_t> bytes) {
  std::wstring out;
  // Integer division drops an odd last byte, which is replaced after the loop.
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t i) -> char32_t { return bytes[2 * i] | (bytes[2 * i + 1] << 8); };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = unit_at(i);
    if (IsHighSurrogate(c) && i + 1 < units && IsLowSurrogate(unit_at(i + 1))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit_at(i + 1) - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    AppendCodePoint(out, c);
  }
  if (bytes.size() % 2 != 0) out.push_back(static_cast<wchar_t>(kReplacement));
  return out;
}

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Example: U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Counts the continuation bytes from the lead's high bits; a continuation byte or any byte
    // from 0xF8 up cannot lead, giving -1.
    int extra = lead < 0x80           ? 0
                : (lead >> 5) == 0x6  ? 1
                : (lead >> 4) == 0xE  ? 2
                : (lead >> 3) == 0x1E ? 3
                                      : -1;
    // Trace of a, E2, 82: at index 1 two followers are needed but 1 + 2 is not below the size 3,
    // so U+FFFD; then 82 cannot lead, giving a second U+FFFD.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    // Keeps the lead's payload bits: 0x1F for a two-byte lead, 0x0F for three, 0x07 for four.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(static_cast<wchar_t>(kReplacement));
      // Only one byte is skipped, so the byte that broke the sequence is read again as a possible
      // lead.
      ++i;
      continue;
    }
    AppendCodePoint(out, Sanitise(c));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace vosk
