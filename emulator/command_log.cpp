#include "emulator/command_log.h"

#include <charconv>
#include <sstream>

namespace vosk::emulator {
namespace {

std::string HexOrDash(const std::vector<std::uint8_t>& bytes) {
  return bytes.empty() ? "-" : ToHex(bytes);
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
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
       << ' ' << command.transferred << '\n';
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
  command.cdb = std::move(*cdb_bytes);
  command.data_in = direction == "in";
  command.data_out = std::move(*out_bytes);
  command.sense = std::move(*sense_bytes);
  return command;
}

}  // namespace vosk::emulator
