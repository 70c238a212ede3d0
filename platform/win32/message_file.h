// What a reader of the event log does with an event's source: finds the
// message table of the source's message file and formats the event's text
// from it and the event's insertion strings, as Windows' event viewers do
// with FormatMessage. On Linux a module carries its message table, the
// binary that the message compiler writes for a resource, in an ELF section
// of its own (kMessageTableSection), where the resource section carries it
// in a Windows DLL.
//
// Threading: pure functions, but for the file read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vosk_platform.h"

namespace vosk::win32 {

inline constexpr char kMessageTableSection[] = ".messagetable";

// The message table of the module file at `path`, or nothing when the file
// cannot be read, is not an ELF module or has no table.
std::optional<std::vector<std::uint8_t>> ReadModuleMessageTable(const std::filesystem::path& path);

// The text of message `id` in `table` (a MESSAGE_RESOURCE_DATA), or nothing
// when the table does not hold it or is damaged.
std::optional<std::wstring> FindMessage(std::span<const std::uint8_t> table, DWORD id);

// `text` with its inserts replaced as FormatMessage does with an argument
// array of strings: %1 to %99 (a "!s!"-style type after one is dropped),
// %n a line end, %% %. %! the character itself, %0 the end of the text. An
// insert with no string stays as it is. The line ends of the message itself
// are kept.
std::wstring InsertStrings(std::wstring_view text, const std::vector<std::wstring>& strings);

}  // namespace vosk::win32
