/*
 * Converts the emulator's whole state to indented JSON text and back. Each model struct names its
 * members once in a Members overload. Writer walks them with a visitor that appends text, and
 * Reader walks them to match each field of a simdjson DOM by name. Enums are stored as names from
 * shared tables, maps with 32-bit keys as lists of [key, value] pairs, and empty optionals as
 * null. Reading takes members in any order, absent or unknown, but refuses a value of the wrong
 * type or outside its field's range by throwing StateFormatError with a slash path to that value.
 */
#include "emulator/state_json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <concepts>
#include <limits>
#include <type_traits>

namespace vosk::emulator {
namespace {

// Each struct's members, named once for the writer and the reader, in the
// order they are written.
template <typename Self, typename Model>
concept Is = std::same_as<std::remove_const_t<Self>, Model>;

// Self is deduced as const VolumeGroup when Writer passes a value and as VolumeGroup when Reader
// fills one; the Is constraint admits both, so one list of visit calls serves both directions and
// a member added here is written and read alike.
template <Is<VolumeGroup> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("id", s.id);
  visit("size_mib", s.size_mib);
}

template <Is<Lun> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("id", s.id);
  visit("vd_id", s.vd_id);
  visit("vd_name", s.vd_name);
  visit("volume_group", s.volume_group);
  visit("type", s.type);
  visit("size_mib", s.size_mib);
  visit("wwn", s.wwn);
  visit("snap_space", s.snap_space);
  visit("avail_snaps", s.avail_snaps);
  visit("snapshot_of", s.snapshot_of);
  visit("snapshot_tag", s.snapshot_tag);
}

template <Is<Snapshot> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("source_lun", s.source_lun);
  visit("tag", s.tag);
  visit("name", s.name);
  visit("task", s.task);
  visit("exported_lun", s.exported_lun);
  visit("attached", s.attached);
  visit("replication_checks_left", s.replication_checks_left);
  visit("replicated_at_ms", s.replicated_at_ms);
}

template <Is<Task> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("id", s.id);
  visit("kind", s.kind);
  visit("polls_left", s.polls_left);
  visit("done_at_ms", s.done_at_ms);
}

template <Is<PendingTake> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("tag", s.tag);
  visit("task", s.task);
}

template <Is<Timing> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("task_polls", s.task_polls);
  visit("task_ms", s.task_ms);
  visit("replication_checks", s.replication_checks);
  visit("replication_ms", s.replication_ms);
}

template <Is<Array> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("system_id", s.system_id);
  visit("name", s.name);
  visit("flags", s.flags);
  visit("timing", s.timing);
  visit("volume_groups", s.volume_groups);
  visit("luns", s.luns);
  visit("snapshots", s.snapshots);
  visit("tasks", s.tasks);
  visit("pending_takes", s.pending_takes);
  visit("next_lun_id", s.next_lun_id);
  visit("next_tag", s.next_tag);
  visit("next_task", s.next_task);
}

template <Is<Adapter> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("number", s.number);
  visit("fail_inquiry", s.fail_inquiry);
}

template <Is<HostPath> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("adapter", s.adapter);
  visit("bus", s.bus);
  visit("target", s.target);
  visit("lun", s.lun);
  visit("disk_number", s.disk_number);
  visit("system_id", s.system_id);
  visit("lun_id", s.lun_id);
  visit("foreign", s.foreign);
  visit("vendor", s.vendor);
  visit("product", s.product);
}

template <Is<Fault> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("id", s.id);
  visit("kind", s.kind);
  visit("opcode", s.opcode);
  visit("sub", s.sub);
  visit("skip", s.skip);
  visit("remaining", s.remaining);
  visit("status", s.status);
  visit("sense", s.sense);
  visit("length", s.length);
  visit("host_error", s.host_error);
  visit("latency_ms", s.latency_ms);
}

template <Is<EmulatorState> Self, typename Visit>
void Members(Self& s, Visit&& visit) {
  visit("arrays", s.arrays);
  visit("adapters", s.adapters);
  visit("paths", s.paths);
  visit("faults", s.faults);
  visit("next_fault_id", s.next_fault_id);
}

// Satisfied by the structs given a Members overload above, which sends them to the object
// overloads of Writer::Write and Reader::Read instead of the scalar and container ones.
template <typename T>
concept HasMembers = requires(T& value) { Members(value, [](const char*, auto&) {}); };

template <typename Enum>
struct EnumName {
  Enum value;
  std::string_view name;
};

// Writer searches these by value and Reader by name, so each kind needs one row with a unique
// name; a value with no row is written as null. vosk_array's --kind option and fault listing use
// the same spellings.
constexpr EnumName<Task::Kind> kTaskKinds[] = {{Task::Kind::kCacheSync, "cache-sync"},
                                               {Task::Kind::kSnapshot, "snapshot"}};
constexpr EnumName<Fault::Kind> kFaultKinds[] = {{Fault::Kind::kStatus, "status"},
                                                 {Fault::Kind::kReplyLength, "reply-length"},
                                                 {Fault::Kind::kUnitAttention, "unit-attention"},
                                                 {Fault::Kind::kNotReady, "not-ready"},
                                                 {Fault::Kind::kHostError, "host-error"},
                                                 {Fault::Kind::kLatency, "latency"}};

// The argument only picks the table by its type; adding another enum to the file needs one more
// overload here.
constexpr const auto& NamesOf(Task::Kind) { return kTaskKinds; }
constexpr const auto& NamesOf(Fault::Kind) { return kFaultKinds; }

// Written by hand rather than through a document model: the state is
// rewritten by every command that changes the array, and a document model
// costs several times the file's own bytes in allocations.
class Writer {
 public:
  explicit Writer(std::size_t expected_size) { text_.reserve(expected_size); }

  // Rvalue-qualified, so it is called once on a writer given up with std::move; it ends the text
  // with a newline and moves it out.
  std::string Finish() && {
    text_ += '\n';
    return std::move(text_);
  }

  void Write(bool value) { text_ += value ? "true" : "false"; }

  template <std::integral T>
  void Write(T value) {
    // 24 bytes hold any 64-bit value, at most 20 digits plus a minus sign, so to_chars always has
    // room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_.append(digits, end);
  }

  template <typename Enum>
    requires std::is_enum_v<Enum>
  void Write(Enum value) {
    for (const auto& entry : NamesOf(value)) {
      if (entry.value == value) return WriteString(entry.name);
    }
    text_ += "null";
  }

  void Write(const std::string& value) { WriteString(value); }

  template <typename T>
  void Write(const std::optional<T>& value) {
    if (value) {
      Write(*value);
    } else {
      text_ += "null";
    }
  }

  template <typename T>
  void Write(const std::vector<T>& values) {
    WriteList(values, [&](const T& value) { Write(value); });
  }

  // Keys are numbers, so the map is a list of [key, value] pairs.
  template <typename T>
  void Write(const std::map<std::uint32_t, T>& values) {
    // An entry with key 5 comes out as [5, {...}] on its own line; std::map iterates keys in
    // ascending order, so equal maps give equal text.
    WriteList(values, [&](const std::pair<const std::uint32_t, T>& entry) {
      text_ += '[';
      Write(entry.first);
      text_ += ", ";
      Write(entry.second);
      text_ += ']';
    });
  }

  template <HasMembers T>
  void Write(const T& value) {
    // Each member goes on its own line, one space deeper than the brace, with a comma before every
    // member but the first; the closing brace returns to the parent's depth, one space per level.
    text_ += '{';
    ++depth_;
    bool first = true;
    Members(value, [&](const char* name, const auto& member) {
      text_ += first ? "" : ",";
      first = false;
      NewLine();
      text_ += '"';
      text_ += name;  // the names above need no escapes
      text_ += "\": ";
      Write(member);
    });
    --depth_;
    NewLine();
    text_ += '}';
  }

 private:
  template <typename List, typename WriteOne>
  void WriteList(const List& values, WriteOne&& write_one) {
    // An empty list stays on one line as []; otherwise each item starts a new line one level
    // deeper and the bracket closes at the parent's depth.
    if (values.empty()) {
      text_ += "[]";
      return;
    }
    text_ += '[';
    ++depth_;
    bool first = true;
    for (const auto& value : values) {
      text_ += first ? "" : ",";
      first = false;
      NewLine();
      write_one(value);
    }
    --depth_;
    NewLine();
    text_ += ']';
  }

  void NewLine() {
    text_ += '\n';
    text_.append(depth_, ' ');
  }

  // Throws before appending any of the string if its bytes are not valid UTF-8, so the file stays
  // readable by JSON parsers. Quote and backslash get a backslash, bytes below 0x20 become
  // backslash-u00 and two hex digits, and every other byte, multibyte UTF-8 included, is copied as
  // it is.
  void WriteString(std::string_view value) {
    if (!simdjson::validate_utf8(value.data(), value.size())) {
      throw StateFormatError("a text of the state is not UTF-8, so it cannot be written");
    }
    const auto special = [](char c) {
      return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    };
    text_ += '"';
    auto plain = value.begin();
    for (auto next = std::find_if(plain, value.end(), special); next != value.end();
         next = std::find_if(plain, value.end(), special)) {
      text_.append(plain, next);
      if (*next == '"' || *next == '\\') {
        text_ += '\\';
        text_ += *next;
      } else {
        constexpr char kHex[] = "0123456789abcdef";
        text_ += "\\u00";
        // Only bytes below 0x20 reach here, so the high nibble is 0 or 1: a tab, 0x09, becomes
        // backslash-u0009.
        text_ += kHex[(*next >> 4) & 0xF];
        text_ += kHex[*next & 0xF];
      }
      plain = next + 1;
    }
    text_.append(plain, value.end());
    text_ += '"';
  }

  std::string text_;
  std::size_t depth_ = 0;
};

// Where in the document a value is, rendered only when it is refused.
struct Place {
  // Null only on the root Place, which renders as nothing, so every path starts with a slash; an
  // empty key marks a list position, shown by its index.
  const Place* parent = nullptr;
  std::string_view key;
  std::size_t index = 0;

  // Builds the path from the root down, only when a value is refused; for the name of the first
  // array it yields /arrays/0/name.
  std::string Render() const {
    if (parent == nullptr) return "";
    return parent->Render() + "/" + (key.empty() ? std::to_string(index) : std::string(key));
  }
};

class Reader {
 public:
  // bool is an integral type, so it arrives here and is split off: only JSON true or false fills
  // it, and 0 or 1 is refused.
  template <std::integral T>
  static void Read(simdjson::dom::element node, const Place& place, T& into) {
    if constexpr (std::is_same_v<T, bool>) {
      if (!node.is_bool()) Refuse(node, place, "is not true or false");
      into = node.get_bool().value_unsafe();
    } else {
      ReadNumber(node, place, into);
    }
  }

  // simdjson types an integer literal as INT64 when it fits and as UINT64 when it fits only
  // unsigned, and any literal with a fraction or exponent as DOUBLE; each integer case is checked
  // against the limits of T.
  template <std::integral T>
  static void ReadNumber(simdjson::dom::element node, const Place& place, T& into) {
    using Limits = std::numeric_limits<T>;
    switch (node.type()) {
      case simdjson::dom::element_type::INT64: {
        const std::int64_t value = node.get_int64().value_unsafe();
        // Negative values are compared in signed form against min and positive ones in unsigned
        // form against max, so no comparison mixes signs: -1 into a uint32_t fails min 0, and 256
        // into a uint8_t fails max 255.
        if (value < static_cast<std::int64_t>(Limits::min()) ||
            (value > 0 && static_cast<std::uint64_t>(value) > Limits::max())) {
          Refuse(node, place, "is out of range for its field");
        }
        into = static_cast<T>(value);
        return;
      }
      case simdjson::dom::element_type::UINT64: {
        const std::uint64_t value = node.get_uint64().value_unsafe();
        // Only values above the int64 maximum arrive here, so this refuses them for every T but
        // std::uint64_t.
        if (value > static_cast<std::uint64_t>(Limits::max())) {
          Refuse(node, place, "is out of range for its field");
        }
        into = static_cast<T>(value);
        return;
      }
      // Refuse never returns, so no case falls into the next; 1.5 and 1.0 are both refused as not
      // whole, since simdjson gives both the DOUBLE type.
      case simdjson::dom::element_type::DOUBLE:
        Refuse(node, place, "is not a whole number");
      default:
        Refuse(node, place, "is not a number");
    }
  }

  template <typename Enum>
    requires std::is_enum_v<Enum>
  static void Read(simdjson::dom::element node, const Place& place, Enum& into) {
    const std::string_view name = ReadText(node, place);
    for (const auto& entry : NamesOf(into)) {
      if (entry.name == name) {
        into = entry.value;
        return;
      }
    }
    Refuse(node, place, "is not a known kind");
  }

  // Copies the text out of the parser's buffer, so the state keeps its strings after
  // StateFromJson's parser is gone.
  static void Read(simdjson::dom::element node, const Place& place, std::string& into) {
    into = ReadText(node, place);
  }

  template <typename T>
  static void Read(simdjson::dom::element node, const Place& place, std::optional<T>& into) {
    // null empties the optional; any other value is read as a T, so an optional member refuses the
    // same values its plain type would.
    if (node.is_null()) {
      into.reset();
      return;
    }
    T value{};
    Read(node, place, value);
    into = std::move(value);
  }

  template <typename T>
  static void Read(simdjson::dom::element node, const Place& place, std::vector<T>& into) {
    // Cleared first so the list holds only what the file has; each item is read into a
    // default-built element, so members an item omits keep their defaults.
    into.clear();
    ForEachItem(node, place, [&](simdjson::dom::element item, const Place& item_place) {
      Read(item, item_place, into.emplace_back());
    });
  }

  template <typename T>
  static void Read(simdjson::dom::element node, const Place& place,
                   std::map<std::uint32_t, T>& into) {
    into.clear();
    ForEachItem(node, place, [&](simdjson::dom::element pair, const Place& pair_place) {
      simdjson::dom::array key_and_value;
      // Anything but a list of exactly two elements is refused at the pair's own path, such as
      // /arrays/0/pending_takes/0.
      if (pair.get_array().get(key_and_value) != simdjson::SUCCESS || key_and_value.size() != 2) {
        Refuse(pair, pair_place, "is not a [key, value] pair");
      }
      std::uint32_t key = 0;
      // Key and value get positions 0 and 1, so an error inside a value reads like
      // /arrays/0/pending_takes/0/1/task. A key seen twice reads into the same entry, the later
      // pair's members overwriting the earlier ones.
      Read(key_and_value.at(0).value_unsafe(), {&pair_place, {}, 0}, key);
      Read(key_and_value.at(1).value_unsafe(), {&pair_place, {}, 1}, into[key]);
    });
  }

  // Members absent from the file keep their defaults; names the state does
  // not know are left alone.
  template <HasMembers T>
  static void Read(simdjson::dom::element node, const Place& place, T& into) {
    simdjson::dom::object object;
    if (node.get_object().get(object) != simdjson::SUCCESS) Refuse(node, place, "is not an object");
    // Every field is compared with every member name; a field named twice in one object is read
    // twice and the later value is kept.
    for (const auto field : object) {
      Members(into, [&](const char* name, auto& member) {
        if (field.key == name) Read(field.value, {&place, field.key, 0}, member);
      });
    }
  }

 private:
  // The view points into the parser's memory and stays valid only while that parser lives; callers
  // compare it or copy it at once.
  static std::string_view ReadText(simdjson::dom::element node, const Place& place) {
    std::string_view text;
    if (node.get_string().get(text) != simdjson::SUCCESS) Refuse(node, place, "is not a text");
    return text;
  }

  template <typename Each>
  static void ForEachItem(simdjson::dom::element node, const Place& place, Each&& each) {
    simdjson::dom::array items;
    if (node.get_array().get(items) != simdjson::SUCCESS) Refuse(node, place, "is not a list");
    std::size_t index = 0;
    for (const simdjson::dom::element item : items) each(item, {&place, {}, index++});
  }

  [[noreturn]] static void Refuse(simdjson::dom::element node, const Place& place,
                                  const std::string& why) {
    // The message is path, offending value and reason, e.g. /paths/0/bus: 256 is out of range for
    // its field.
    throw StateFormatError(place.Render() + ": " + Shown(node) + " " + why);
  }

  static std::string Shown(simdjson::dom::element node) {
    // Doubles are printed in to_chars shortest form, so 1e30 shows as 1e+30; anything else is
    // shown as minified JSON, a string with its quotes and an empty object as {}.
    if (node.is_double()) {
      char digits[32];
      const auto end =
          std::to_chars(digits, digits + sizeof digits, node.get_double().value_unsafe()).ptr;
      return std::string(digits, end);
    }
    return simdjson::minify(node);
  }
};

}  // namespace

std::string StateToJson(const EmulatorState& state) {
  // Most states are about the size of the last one written.
  static constexpr std::size_t kTypicalSize = 64 * 1024;
  Writer writer(kTypicalSize);
  writer.Write(state);
  return std::move(writer).Finish();
}

EmulatorState StateFromJson(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // padded_string copies the text into a buffer with the trailing padding simdjson's parser needs;
  // a syntax error is thrown with simdjson's own message and no path.
  if (const auto error = parser.parse(simdjson::padded_string(text)).get(root)) {
    throw StateFormatError(simdjson::error_message(error));
  }
  EmulatorState state;
  // Reading starts from a default EmulatorState, so a file holding {} yields the default state; a
  // root that is not an object is refused with an empty path before the colon.
  Reader::Read(root, Place{}, state);
  return state;
}

}  // namespace vosk::emulator
