/*
 * Writes each logged command as one line of space-separated fields and reads such lines back.
 * FormatLogLine puts out sequence, disk, CDB, direction, data-out, allocation, status, sense and
 * transferred count, then an optional copy suffix, and ParseLogLine takes them in the same order.
 * Bytes travel as uppercase hexadecimal. Parsing is strict: a bad field, an unknown direction or
 * any trailing word other than a well-formed copy suffix yields nothing for the whole line.
 */
#include "emulator/command_log.h"

#include <charconv>
#include <sstream>

namespace vosk::emulator {
namespace {

// An empty byte field is written as "-" because the reader splits on whitespace and would
// otherwise lose the field and shift the rest.
std::string HexOrDash(const std::vector<std::uint8_t>& bytes) {
  return bytes.empty() ? "-" : ToHex(bytes);
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// The value of "<key>=<value>", or nothing when `field` is another key's.
std::optional<std::string_view> ValueOf(std::string_view field, std::string_view key) {
  // The key must be followed at once by '=': "files=3" gives "3", while "filesize=3" and "files"
  // give nothing.
  if (field.size() <= key.size() || !field.starts_with(key) || field[key.size()] != '=') {
    return std::nullopt;
  }
  return field.substr(key.size() + 1);
}

// The fields after "copy"; nothing unless they are exactly these four.
std::optional<CopyStats> ParseCopy(std::istringstream& line) {
  std::string files, bytes, method, elapsed;
  std::string extra;
  // If a fifth word can still be read, there is extra text, and the suffix is rejected.
  if (!(line >> files >> bytes >> method >> elapsed) || (line >> extra)) return std::nullopt;
  const auto files_value = ValueOf(files, "files");
  const auto bytes_value = ValueOf(bytes, "bytes");
  const auto method_value = ValueOf(method, "method");
  const auto elapsed_value = ValueOf(elapsed, "us");
  CopyStats copy;
  std::int64_t microseconds = 0;
  if (!files_value || !bytes_value || !method_value || !elapsed_value ||
      !ParseNumber(*files_value, copy.files) || !ParseNumber(*bytes_value, copy.bytes) ||
      !ParseNumber(*elapsed_value, microseconds)) {
    return std::nullopt;
  }
  // "-" means no method, as FormatLogLine writes it; any other name must be one CopyMethodFromName
  // knows.
  if (*method_value != "-") {
    copy.method = CopyMethodFromName(*method_value);
    if (!copy.method) return std::nullopt;
  }
  copy.elapsed = std::chrono::microseconds(microseconds);
  return copy;
}

}  // namespace

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high nibble comes first, so byte 0x1F becomes "1F".
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xF]);
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    std::uint8_t value = 0;
    // Each pair is parsed on its own, so every byte needs exactly two hex digits; an odd length
    // has already been refused.
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
    bytes.push_back(value);
  }
  return bytes;
}

std::string FormatLogLine(const LoggedCommand& command) {
  std::ostringstream line;
  line << command.sequence << ' ' << command.disk << ' ' << ToHex(command.cdb) << ' '
       << (command.data_in ? "in" : "out") << ' ' << HexOrDash(command.data_out) << ' '
       << command.allocation << ' ' << ToHex({command.status}) << ' ' << HexOrDash(command.sense)
       << ' ' << command.transferred;
  if (const auto& copy = command.copy) {
    line << " copy files=" << copy->files << " bytes=" << copy->bytes
         << " method=" << (copy->method ? CopyMethodName(*copy->method) : "-")
         << " us=" << copy->elapsed.count();
  }
  line << '\n';
  return line.str();
}

std::optional<LoggedCommand> ParseLogLine(std::string_view text) {
  std::istringstream line{std::string(text)};
  std::string sequence, disk, cdb, direction, data_out, allocation, status, sense, transferred;
  if (!(line >> sequence >> disk >> cdb >> direction >> data_out >> allocation >> status >> sense >>
        transferred)) {
    return std::nullopt;
  }
  LoggedCommand command;
  auto bytes_or_empty = [](const std::string& field) -> std::optional<std::vector<std::uint8_t>> {
    if (field == "-") return std::vector<std::uint8_t>{};
    return FromHex(field);
  };
  auto cdb_bytes = FromHex(cdb);
  auto out_bytes = bytes_or_empty(data_out);
  auto sense_bytes = bytes_or_empty(sense);
  if (!cdb_bytes || !out_bytes || !sense_bytes || (direction != "in" && direction != "out") ||
      !ParseNumber(sequence, command.sequence) || !ParseNumber(disk, command.disk) ||
      !ParseNumber(allocation, command.allocation) || !ParseNumber(status, command.status, 16) ||
      !ParseNumber(transferred, command.transferred)) {
    return std::nullopt;
  }
  // After the nine fields, only end of line or a "copy" suffix may follow.
  if (std::string word; line >> word) {
    if (word != "copy") return std::nullopt;
    command.copy = ParseCopy(line);
    if (!command.copy) return std::nullopt;
  }
  command.cdb = std::move(*cdb_bytes);
  command.data_in = direction == "in";
  command.data_out = std::move(*out_bytes);
  command.sense = std::move(*sense_bytes);
  return command;
}

}  // namespace vosk::emulator
