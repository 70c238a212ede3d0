/*
 * Reads a module's message table out of an ELF section and formats messages from it.
 * ReadModuleMessageTable loads the whole file and copies out the section that SectionNamed finds;
 * FindMessage walks such a table as a MESSAGE_RESOURCE_DATA, and InsertStrings expands the inserts
 * of the text it returns. Reads are checked against the buffer's size first, so a truncated or
 * damaged file yields nothing instead of a read past its end.
 */
#include "win32/message_file.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "base/byte_order.h"

namespace vosk::win32 {
namespace {

constexpr WORD kUnicodeEntry = 0x0001;  // MESSAGE_RESOURCE_UNICODE

template <typename Record>
std::optional<Record> ReadRecord(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  // Testing offset first keeps the subtraction from wrapping; a record that would overrun the
  // bytes gives nothing.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(Record)) return std::nullopt;
  Record record;
  std::memcpy(&record, bytes.data() + offset, sizeof(Record));
  return record;
}

std::optional<std::span<const std::uint8_t>> SectionNamed(std::span<const std::uint8_t> file,
                                                          std::string_view wanted) {
  const auto header = ReadRecord<Elf64_Ehdr>(file, 0);
  // Only 64-bit ELF files whose section header entries have the expected size are accepted.
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shentsize != sizeof(Elf64_Shdr) ||
      header->e_shoff > file.size()) {
    return std::nullopt;
  }
  // The section-name string table is located through e_shstrndx, and its bounds are checked before
  // any name is read.
  const auto names = ReadRecord<Elf64_Shdr>(
      file, header->e_shoff + std::uint64_t{header->e_shstrndx} * sizeof(Elf64_Shdr));
  if (!names || names->sh_offset > file.size() || file.size() - names->sh_offset < names->sh_size) {
    return std::nullopt;
  }
  const auto name_table = file.subspan(names->sh_offset, names->sh_size);
  for (std::uint16_t i = 0; i < header->e_shnum; ++i) {
    const auto section =
        ReadRecord<Elf64_Shdr>(file, header->e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr));
    // A name offset outside the string table means damage; strnlen keeps an unterminated name
    // inside the table.
    if (!section || section->sh_name >= name_table.size()) return std::nullopt;
    const auto* name = reinterpret_cast<const char*>(name_table.data() + section->sh_name);
    const std::size_t room = name_table.size() - section->sh_name;
    if (std::string_view(name, strnlen(name, room)) != wanted) continue;
    if (section->sh_offset > file.size() || file.size() - section->sh_offset < section->sh_size) {
      return std::nullopt;
    }
    return file.subspan(section->sh_offset, section->sh_size);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadModuleMessageTable(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return std::nullopt;
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(stream),
                                       std::istreambuf_iterator<char>()};
  const auto section = SectionNamed(file, kMessageTableSection);
  if (!section) return std::nullopt;
  return std::vector<std::uint8_t>(section->begin(), section->end());
}

std::optional<std::wstring> FindMessage(std::span<const std::uint8_t> table, DWORD id) {
  if (table.size() < 4) return std::nullopt;
  // Layout: a 32-bit block count, then 12-byte blocks holding lowest id, highest id and the offset
  // of the block's first entry, all little-endian.
  const std::uint32_t blocks = ReadLe32(table.data());
  for (std::uint64_t block = 0; block < blocks; ++block) {
    const std::uint64_t at = 4 + block * 12;
    if (at + 12 > table.size()) return std::nullopt;
    const std::uint32_t low = ReadLe32(table.data() + at);
    const std::uint32_t high = ReadLe32(table.data() + at + 4);
    if (id < low || id > high) continue;
    std::uint64_t entry = ReadLe32(table.data() + at + 8);
    // A block's entries lie back to back, each led by a 16-bit length that includes its 4-byte
    // header; reaching id means stepping over the entries from low, e.g. low 100 and id 102 skip
    // entries 100 and 101.
    for (std::uint32_t skip = low; skip <= id; ++skip) {
      if (entry + 4 > table.size()) return std::nullopt;
      const std::uint16_t length = ReadLe16(table.data() + entry);
      // A length below the 4 header bytes, or one reaching past the table, is taken as damage.
      if (length < 4 || entry + length > table.size()) return std::nullopt;
      if (skip == id) {
        const std::uint16_t flags = ReadLe16(table.data() + entry + 2);
        const auto text = table.subspan(entry + 4, length - 4u);
        std::wstring message;
        // Unicode text is read as little-endian UTF-16 units, other text maps each byte to the
        // character of the same value; both stop at the first terminator.
        if (flags & kUnicodeEntry) {
          for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
            const wchar_t c = static_cast<wchar_t>(ReadLe16(text.data() + i));
            if (c == L'\0') break;
            message += c;
          }
        } else {
          for (const std::uint8_t c : text) {
            if (c == 0) break;
            message += static_cast<wchar_t>(c);
          }
        }
        return message;
      }
      entry += length;
    }
  }
  return std::nullopt;
}

std::wstring InsertStrings(std::wstring_view text, const std::vector<std::wstring>& strings) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone % at the very end is copied as it is.
    if (text[i] != L'%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const wchar_t next = text[i + 1];
    // %0 ends the output there, dropping the rest of the text.
    if (next == L'0') break;
    if (next == L'n') {
      out += L"\r\n";
      ++i;
    } else if (next == L'%' || next == L'.' || next == L'!') {
      out += next;
      ++i;
    } else if (next >= L'1' && next <= L'9') {
      // Example: "%1!s! at %2" with strings {"a"} gives "a at %2": the !s! goes with its insert,
      // and %2, having no string, is copied as written along with any type.
      std::size_t end = i + 2;
      unsigned number = static_cast<unsigned>(next - L'0');
      if (end < text.size() && text[end] >= L'0' && text[end] <= L'9') {
        number = number * 10 + static_cast<unsigned>(text[end] - L'0');
        ++end;
      }
      // An opening ! without a closing one stays in the text after the insert.
      if (end < text.size() && text[end] == L'!') {
        const auto close = text.find(L'!', end + 1);
        if (close != std::wstring_view::npos) end = close + 1;
      }
      if (number <= strings.size()) {
        out += strings[number - 1];
      } else {
        out.append(text.substr(i, end - i));
      }
      i = end - 1;
    } else {
      // An unknown escape keeps its %, and the next pass copies the character after it.
      out += text[i];
    }
  }
  return out;
}

}  // namespace vosk::win32
