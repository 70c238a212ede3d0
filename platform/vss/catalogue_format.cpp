#include "vss/catalogue_format.h"

#include <algorithm>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "base/guid_text.h"

namespace vosk::vss {
namespace {

using Json = nlohmann::json;

// One entry as the whole document printed with an indent of one shows it:
// members in the order of their names, texts escaped by the JSON library.
void AppendEntry(const ShadowCopy& copy, std::string& text) {
  bool first = true;
  const auto member = [&](std::string_view name, const std::string& value) {
    text += first ? "\n   \"" : ",\n   \"";
    first = false;
    text += name;
    text += "\": ";
    text += value;
  };
  // Printable ASCII, as the catalogue's texts are, is quoted here; the
  // JSON library escapes anything else.
  const auto quoted = [](const std::string& value) {
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) {
      return Json(value).dump();
    }
    std::string quoted_value = "\"";
    for (const char c : value) {
      if (c == '"' || c == '\\') quoted_value += '\\';
      quoted_value += c;
    }
    return quoted_value + '"';
  };
  text += '{';
  member("attributes", std::to_string(copy.attributes));
  member("created", std::to_string(copy.created));
  member("exposed_name", quoted(copy.exposed_name));
  member("exposed_path", quoted(copy.exposed_path));
  member("id", quoted(FormatGuid(copy.id)));
  member("original", quoted(copy.original));
  member("original_volume", quoted(copy.original_volume));
  if (copy.owner) {
    member("owner_pid", std::to_string(copy.owner->pid));
    member("owner_start_ticks", std::to_string(copy.owner->start_ticks));
  }
  member("provider_id", quoted(FormatGuid(copy.provider_id)));
  member("set_id", quoted(FormatGuid(copy.set_id)));
  member("snapshot_disk", quoted(copy.snapshot_disk));
  text += "\n  }";
}

// A field's value as the file gives it: a text, a whole number, or any
// other value, kept as its JSON text for the report that refuses it.
struct OtherValue {
  std::string text;
};
using FieldValue = std::variant<std::string, std::int64_t, std::uint64_t, OtherValue>;

enum Field : std::size_t {
  kId,
  kSetId,
  kProviderId,
  kOriginal,
  kSnapshotDisk,
  kCreated,
  kAttributes,
  kExposedName,
  kExposedPath,
  kOriginalVolume,
  kOwnerPid,
  kOwnerStartTicks,
  kFieldCount
};
constexpr std::array<const char*, kFieldCount> kFieldNames = {
    "id",        "set_id",           "provider_id",  "original",     "snapshot_disk",
    "created",   "attributes",       "exposed_name", "exposed_path", "original_volume",
    "owner_pid", "owner_start_ticks"};

// One entry's fields as they were read; the last of a field named twice
// counts, as with any JSON object. Its texts are moved into the shadow copy
// it makes.
class Entry {
 public:
  void Set(Field field, FieldValue value) { fields_[field] = std::move(value); }

  ShadowCopy TakeShadowCopy() {
    ShadowCopy copy;
    copy.id = Guid(kId);
    copy.set_id = Guid(kSetId);
    copy.provider_id = Guid(kProviderId);
    copy.original = TakeText(kOriginal);
    copy.snapshot_disk = TakeText(kSnapshotDisk);
    copy.created = Whole<std::int64_t>(kCreated);
    copy.attributes = Whole<std::uint32_t>(kAttributes);
    copy.exposed_name = TakeOptionalText(kExposedName);
    copy.exposed_path = TakeOptionalText(kExposedPath);
    copy.original_volume = TakeOptionalText(kOriginalVolume);
    if (fields_[kOwnerPid]) {
      copy.owner =
          ProcessIdentity{Whole<std::int64_t>(kOwnerPid), Whole<std::uint64_t>(kOwnerStartTicks)};
    }
    return copy;
  }

 private:
  static CatalogueError Refused(Field field, const std::string& why) {
    return CatalogueError(std::string("the field ") + kFieldNames[field] + " " + why);
  }

  const FieldValue& Present(Field field) const {
    if (!fields_[field]) throw Refused(field, "is missing");
    return *fields_[field];
  }

  const std::string& Text(Field field) const {
    const auto* text = std::get_if<std::string>(&Present(field));
    if (text == nullptr) throw Refused(field, "is not a text");
    return *text;
  }

  std::string TakeText(Field field) {
    Text(field);
    return std::move(std::get<std::string>(*fields_[field]));
  }

  std::string TakeOptionalText(Field field) { return fields_[field] ? TakeText(field) : ""; }

  GUID Guid(Field field) const {
    const std::optional<GUID> guid = ParseGuid(Text(field));
    if (!guid) throw Refused(field, "is not a GUID");
    return *guid;
  }

  // A number its field cannot hold is refused, not cut to fit.
  template <std::integral T>
  T Whole(Field field) const {
    const FieldValue& value = Present(field);
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      if (std::in_range<T>(*number)) return static_cast<T>(*number);
      throw Refused(field, std::to_string(*number) + " is not a whole number it can hold");
    }
    if (const auto* number = std::get_if<std::uint64_t>(&value)) {
      if (std::in_range<T>(*number)) return static_cast<T>(*number);
      throw Refused(field, std::to_string(*number) + " is not a whole number it can hold");
    }
    if (const auto* other = std::get_if<OtherValue>(&value)) {
      throw Refused(field, other->text + " is not a whole number it can hold");
    }
    throw Refused(field, "is a text, not a whole number");
  }

  std::array<std::optional<FieldValue>, kFieldCount> fields_;
};

// Reads the document's events into shadow copies, each as its entry ends.
// The document is an object whose "shadow_copies" is an array of objects;
// other members, and an entry's members of other names, are passed over.
class CatalogueReader final : public nlohmann::json_sax<Json> {
 public:
  explicit CatalogueReader(std::vector<ShadowCopy>& copies) : copies_(copies) {}

  bool null() override { return Scalar(OtherValue{"null"}); }
  bool boolean(bool value) override { return Scalar(OtherValue{value ? "true" : "false"}); }
  bool number_integer(number_integer_t value) override { return Scalar(std::int64_t{value}); }
  bool number_unsigned(number_unsigned_t value) override { return Scalar(std::uint64_t{value}); }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    return Scalar(OtherValue{Json(value).dump()});
  }
  bool string(string_t& value) override { return Scalar(std::move(value)); }
  bool binary(binary_t& /*value*/) override { return Scalar(OtherValue{"binary"}); }

  bool start_object(std::size_t /*members*/) override { return Open(/*object=*/true); }
  bool start_array(std::size_t /*elements*/) override { return Open(/*object=*/false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    throw CatalogueError(error.what());
  }

  void Finish() const {
    if (!found_copies_) throw CatalogueError("the member shadow_copies is missing");
  }

 private:
  enum class Place { kDocument, kCopies, kEntry, kPassedOver };

  // Where a value that is not a container goes, or why it is refused.
  bool Scalar(FieldValue value) {
    if (places_.empty()) throw CatalogueError("the document is not an object");
    switch (places_.back()) {
      case Place::kDocument:
        if (key_ == "shadow_copies") throw CatalogueError("shadow_copies is not an array");
        return true;
      case Place::kCopies:
        throw CatalogueError("an entry of shadow_copies is not an object");
      case Place::kEntry:
        if (const auto field = FieldNamed(key_)) entry_.Set(*field, std::move(value));
        return true;
      case Place::kPassedOver:
        return true;
    }
    return true;
  }

  bool Open(bool object) {
    if (places_.empty()) {
      if (!object) throw CatalogueError("the document is not an object");
      places_.push_back(Place::kDocument);
      return true;
    }
    switch (places_.back()) {
      case Place::kDocument:
        if (key_ == "shadow_copies") {
          if (object) throw CatalogueError("shadow_copies is not an array");
          found_copies_ = true;
          copies_.clear();  // of a member named twice the last counts
          places_.push_back(Place::kCopies);
          return true;
        }
        break;
      case Place::kCopies:
        if (!object) throw CatalogueError("an entry of shadow_copies is not an object");
        entry_ = Entry();
        places_.push_back(Place::kEntry);
        return true;
      case Place::kEntry:
        if (const auto field = FieldNamed(key_)) {
          entry_.Set(*field, OtherValue{object ? "an object" : "an array"});
        }
        break;
      case Place::kPassedOver:
        break;
    }
    places_.push_back(Place::kPassedOver);
    return true;
  }

  bool Close() {
    const Place closed = places_.back();
    places_.pop_back();
    if (closed == Place::kEntry) copies_.push_back(entry_.TakeShadowCopy());
    return true;
  }

  static std::optional<Field> FieldNamed(const std::string& name) {
    for (std::size_t field = 0; field < kFieldCount; ++field) {
      if (name == kFieldNames[field]) return static_cast<Field>(field);
    }
    return std::nullopt;
  }

  std::vector<ShadowCopy>& copies_;
  std::vector<Place> places_;  // the containers the reader is in, innermost last
  std::string key_;            // the name of the member whose value comes next
  Entry entry_;                // the entry being read
  bool found_copies_ = false;
};

}  // namespace

std::vector<ShadowCopy> ParseCatalogue(std::istream& text, const std::filesystem::path& file,
                                       std::size_t text_size) {
  // Room for as many entries as the smallest the writer makes could fill
  // the text with, so the shadow copies are not moved as the list grows;
  // room never filled is never touched.
  constexpr std::size_t kSmallestEntrySize = 256;
  std::vector<ShadowCopy> copies;
  copies.reserve(text_size / kSmallestEntrySize);
  try {
    CatalogueReader reader(copies);
    Json::sax_parse(text, &reader);
    reader.Finish();
  } catch (const std::exception& error) {
    throw CatalogueError("the shadow copy catalogue " + file.string() + " does not parse (" +
                         error.what() + "); it is left as it is");
  }
  return copies;
}

void WriteCatalogueText(const std::vector<ShadowCopy>& copies,
                        const std::function<void(std::string_view)>& sink) {
  constexpr std::size_t kPieceSize = 64 * 1024;
  std::string piece = "{\n \"shadow_copies\": [";
  for (std::size_t i = 0; i < copies.size(); ++i) {
    piece += i == 0 ? "\n  " : ",\n  ";
    AppendEntry(copies[i], piece);
    if (piece.size() >= kPieceSize) {
      sink(piece);
      piece.clear();
    }
  }
  piece += copies.empty() ? "]\n}\n" : "\n ]\n}\n";
  sink(piece);
}

}  // namespace vosk::vss
