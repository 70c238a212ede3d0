/*
 * Holds the registry as a tree of RegKey nodes and turns it into file bytes and back. Subkeys are
 * indexed by case-folded name, and values sit in a list searched by folded name, so lookups ignore
 * case while stored names keep their spelling. SerializeRegistry has Writer emit the tree depth
 * first behind a 24-byte header of magic, payload length and payload hash. ParseRegistry checks
 * that header before ParseRegistryPayload lets Reader rebuild the tree, bounds-checking every read
 * and throwing RegistryFormatError on damage.
 */
#include "registry/registry_tree.h"

#include <algorithm>
#include <cwctype>

#include "base/utf16.h"

namespace vosk::registry {
namespace {

constexpr char kMagic[8] = {'V', 'O', 'S', 'K', 'R', 'E', 'G', '1'};
// Magic, then payload length, then payload hash, 8 bytes each.
constexpr std::size_t kHeaderSize = 8 + 8 + 8;
// XORs each byte into the hash and then multiplies by a fixed constant; the result is compared on
// load to detect changed payload bytes.
std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

class Writer {
 public:
  void U32(std::uint32_t v) { Little(v, 4); }
  void U64(std::uint64_t v) { Little(v, 8); }
  // The count is in UTF-16 code units: "Vosk" gives 8 bytes and a count of 4.
  void Text(std::wstring_view text) {
    const auto units = ToUtf16Le(text);
    U32(static_cast<std::uint32_t>(units.size() / 2));
    Bytes(units);
  }
  void Bytes(std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
  // Per key: name, value count, then name, type, size and data of each value, then subkey count
  // and each subkey recursively; Reader::Key expects its caller to have read the name.
  void Key(const RegKey& key) {
    Text(key.name());
    U32(static_cast<std::uint32_t>(key.values().size()));
    for (const RegValue& value : key.values()) {
      Text(value.name);
      U32(value.type);
      U32(static_cast<std::uint32_t>(value.data.size()));
      Bytes(value.data);
    }
    const auto subkeys = key.SortedSubkeys();
    U32(static_cast<std::uint32_t>(subkeys.size()));
    for (const RegKey* subkey : subkeys) Key(*subkey);
  }

  std::vector<std::uint8_t> out;

 private:
  // Low byte first: 513 as U32 becomes 01 02 00 00.
  void Little(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::uint64_t U64() { return Little(8); }
  std::span<const std::uint8_t> Bytes(std::uint64_t size) {
    // Comparing with the bytes left, not pos_ + size, cannot overflow, since pos_ never passes the
    // end.
    if (size > bytes_.size() - pos_) throw RegistryFormatError(Where("data runs past the end"));
    auto span = bytes_.subspan(pos_, static_cast<std::size_t>(size));
    pos_ += static_cast<std::size_t>(size);
    return span;
  }
  // Widening to 64 bits before doubling keeps the largest count from wrapping; Bytes then rejects
  // it as running past the end.
  std::wstring Text() { return FromUtf16Le(Bytes(std::uint64_t{U32()} * 2)); }
  // Deeper nesting than the registry allows is damage, not followed.
  void Key(RegKey& key, std::size_t depth) {
    if (depth > kMaxKeyDepth) throw RegistryFormatError(Where("keys nested too deeply"));
    for (std::uint32_t n = U32(); n > 0; --n) {
      RegValue value;
      value.name = Text();
      value.type = U32();
      const auto data = Bytes(U32());
      value.data.assign(data.begin(), data.end());
      // SetValue folds a name that repeats in another case into the earlier value instead of
      // adding a second.
      key.SetValue(std::move(value));
    }
    for (std::uint32_t n = U32(); n > 0; --n) {
      bool created = false;
      RegKey& subkey = key.OpenOrCreateSubkey(Text(), created);
      // Two subkeys whose names fold alike would share one index entry, so the file is refused.
      if (!created) throw RegistryFormatError(Where("a key is stored twice"));
      Key(subkey, depth + 1);
    }
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  std::string Where(const std::string& what) const {
    return what + " at byte " + std::to_string(pos_);
  }

 private:
  std::uint64_t Little(int size) {
    const auto span = Bytes(static_cast<std::uint64_t>(size));
    std::uint64_t v = 0;
    // Rebuilds from the last byte down: 01 02 00 00 gives 0x0201, 513.
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | span[static_cast<std::size_t>(i)];
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

// Subkeys are deep-copied, so editing a copy, as RegistryStore::Modify does, never changes a
// snapshot readers hold.
RegKey::RegKey(const RegKey& other) : name_(other.name_), values_(other.values_) {
  for (const auto& [folded, subkey] : other.subkeys_) {
    subkeys_.emplace(folded, std::make_unique<RegKey>(*subkey));
  }
}

const RegKey* RegKey::FindSubkey(std::wstring_view name) const {
  auto it = subkeys_.find(FoldKeyName(name));
  return it == subkeys_.end() ? nullptr : it->second.get();
}

RegKey* RegKey::FindSubkey(std::wstring_view name) {
  return const_cast<RegKey*>(static_cast<const RegKey*>(this)->FindSubkey(name));
}

RegKey& RegKey::OpenOrCreateSubkey(std::wstring_view name, bool& created) {
  auto [it, inserted] = subkeys_.try_emplace(FoldKeyName(name));
  // Only a new subkey takes the name as given; opening it again in another case keeps the first
  // spelling.
  if (inserted) it->second = std::make_unique<RegKey>(std::wstring(name));
  created = inserted;
  return *it->second;
}

bool RegKey::RemoveSubkey(std::wstring_view name) { return subkeys_.erase(FoldKeyName(name)) > 0; }

// Order is that of subkeys_, keyed by folded name.
std::vector<const RegKey*> RegKey::SortedSubkeys() const {
  std::vector<const RegKey*> sorted;
  sorted.reserve(subkeys_.size());
  for (const auto& [folded, subkey] : subkeys_) sorted.push_back(subkey.get());
  return sorted;
}

const RegValue* RegKey::FindValue(std::wstring_view name) const {
  const std::wstring folded = FoldKeyName(name);
  auto it = std::find_if(values_.begin(), values_.end(),
                         [&](const RegValue& v) { return FoldKeyName(v.name) == folded; });
  return it == values_.end() ? nullptr : &*it;
}

// A match keeps its original name spelling; only type and data are replaced.
void RegKey::SetValue(RegValue value) {
  if (auto* existing = const_cast<RegValue*>(FindValue(value.name))) {
    existing->type = value.type;
    existing->data = std::move(value.data);
  } else {
    values_.push_back(std::move(value));
  }
}

bool RegKey::RemoveValue(std::wstring_view name) {
  const std::wstring folded = FoldKeyName(name);
  return std::erase_if(values_, [&](const RegValue& v) { return FoldKeyName(v.name) == folded; }) >
         0;
}

std::wstring FoldKeyName(std::wstring_view name) {
  std::wstring folded(name);
  // towupper maps one wchar_t at a time, so the folded name keeps its length; the mapping follows
  // the C locale in effect.
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return folded;
}

RegKey EmptyRegistry() {
  RegKey root;
  bool created = false;
  for (std::wstring_view name : kRootNames) root.OpenOrCreateSubkey(name, created);
  return root;
}

std::vector<std::uint8_t> SerializeRegistry(const RegKey& root) {
  Writer payload;
  payload.Key(root);
  Writer file;
  file.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic));
  file.U64(payload.out.size());
  file.U64(Fnv1a64(payload.out));
  file.Bytes(payload.out);
  return std::move(file.out);
}

RegKey ParseRegistry(std::span<const std::uint8_t> bytes) {
  // A file shorter than the header, such as the 23 bytes of a short text, fails here before any
  // field is read.
  if (bytes.size() < kHeaderSize || !std::equal(kMagic, kMagic + 8, bytes.begin())) {
    throw RegistryFormatError("not a registry store (bad header)");
  }
  // Bytes 8 to 23 hold the length and the hash.
  Reader header(bytes.subspan(8, 16));
  const std::uint64_t length = header.U64();
  const std::uint64_t checksum = header.U64();
  const auto payload = bytes.subspan(kHeaderSize);
  // The length must match exactly, so a truncated or extended file is refused before hashing.
  if (payload.size() != length) {
    throw RegistryFormatError("payload is " + std::to_string(payload.size()) +
                              " bytes, header says " + std::to_string(length));
  }
  if (Fnv1a64(payload) != checksum) throw RegistryFormatError("checksum mismatch");
  return ParseRegistryPayload(payload);
}

RegKey ParseRegistryPayload(std::span<const std::uint8_t> payload) {
  Reader reader(payload);
  RegKey root(reader.Text());
  reader.Key(root, 0);
  // Bytes left after the root's tree mean the structure and the length disagree.
  if (!reader.AtEnd()) throw RegistryFormatError(reader.Where("trailing bytes"));
  bool created = false;
  // Adds any root key the payload lacks; existing ones keep their content.
  for (std::wstring_view name : kRootNames) root.OpenOrCreateSubkey(name, created);
  return root;
}

}  // namespace vosk::registry
