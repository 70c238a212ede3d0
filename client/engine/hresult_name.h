// The text of an HRESULT for the operator and the trace: the VSS codes and a
// few common ones by name, every other code as the system's message text.
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vosk_platform.h"

namespace vosk::client {

// A code with a text of its own, for the tables of names and messages.
struct CodeText {
  std::uint32_t code;
  const wchar_t* text;
};

// The text `table` gives `hr`; nullptr when it gives none.
template <std::size_t N>
const wchar_t* FindCodeText(const CodeText (&table)[N], HRESULT hr) {
  for (const CodeText& entry : table) {
    if (entry.code == static_cast<std::uint32_t>(hr)) return entry.text;
  }
  return nullptr;
}

// The name of a known code, else the system's text for it (line end
// included), else "<Unknown error code>".
std::wstring HResultName(HRESULT hr);

}  // namespace vosk::client
