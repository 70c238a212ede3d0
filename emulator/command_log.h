// The record of every command the emulated array received, with the bytes
// it received and how it answered, one text line per command:
//   <sequence> <disk> <cdb hex> in|out <data-out hex or -> <allocation>
//   <status hex> <sense hex or -> <bytes transferred>
// and, for a command that copied a LUN's data (taking a snapshot):
//   copy files=<n> bytes=<n> method=<reflink|copy_file_range|read-write|->
//   us=<microseconds>
// Readers that know only the first nine fields read such a line as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/tree_copy.h"

namespace vosk::emulator {

struct LoggedCommand {
  std::uint64_t sequence = 0;
  std::uint32_t disk = 0;
  std::vector<std::uint8_t> cdb;
  bool data_in = true;
  std::vector<std::uint8_t> data_out;
  std::uint32_t allocation = 0;
  std::uint8_t status = 0;
  std::vector<std::uint8_t> sense;
  std::uint32_t transferred = 0;
  std::optional<CopyStats> copy;
};

std::string FormatLogLine(const LoggedCommand& command);

// Nothing for a line that is not a log line.
std::optional<LoggedCommand> ParseLogLine(std::string_view line);

std::string ToHex(const std::vector<std::uint8_t>& bytes);

// Nothing for text that is not an even number of hex digits.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text);

}  // namespace vosk::emulator
