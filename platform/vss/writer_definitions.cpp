/*
 * Reads, checks, writes and changes the host's writer definitions, which are kept as one JSON
 * document under the state root. Reading walks the parsed document from the top down (ReadWriter,
 * ReadComponent, ReadFile, ReadDependency, ReadFailure). Small helpers refuse unknown keys and
 * wrong kinds, and each is given a place such as writers[0].components[1] that goes into its
 * LayoutError. ParseWriterDefinitions turns every such failure into one WriterDefinitionError
 * naming the text's origin, and writing mirrors reading field for field. Every change goes through
 * ChangeWriterDefinitions, which holds the exclusive file lock across load, change, CheckUnique
 * and the atomic write.
 */
#include "vss/writer_definitions.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/guid_text.h"
#include "base/hresult_names.h"
#include "base/state_root.h"
#include "base/utf16.h"
#include "vss/catalogue.h"

namespace vosk::vss {
namespace {

using nlohmann::json;

// Each table pairs a value with its name in the file. NameOf and Named search it linearly, so a
// name must appear once per table, and the table's order is the order in which Named lists the
// choices in its error.
constexpr std::pair<WriterPhase, std::string_view> kPhaseNames[] = {
    {WriterPhase::kIdentify, "identify"},
    {WriterPhase::kPrepareBackup, "prepare-backup"},
    {WriterPhase::kPrepareSnapshot, "prepare-snapshot"},
    {WriterPhase::kFreeze, "freeze"},
    {WriterPhase::kThaw, "thaw"},
    {WriterPhase::kPostSnapshot, "post-snapshot"},
    {WriterPhase::kBackupComplete, "backup-complete"}};

constexpr std::pair<VSS_USAGE_TYPE, std::string_view> kUsageNames[] = {
    {VSS_UT_UNDEFINED, "undefined"},
    {VSS_UT_BOOTABLESYSTEMSTATE, "bootable-system-state"},
    {VSS_UT_SYSTEMSERVICE, "system-service"},
    {VSS_UT_USERDATA, "user-data"},
    {VSS_UT_OTHER, "other"}};

constexpr std::pair<VSS_SOURCE_TYPE, std::string_view> kSourceNames[] = {
    {VSS_ST_UNDEFINED, "undefined"},
    {VSS_ST_TRANSACTEDDB, "transacted-db"},
    {VSS_ST_NONTRANSACTEDDB, "non-transacted-db"},
    {VSS_ST_OTHER, "other"}};

constexpr std::pair<VSS_COMPONENT_TYPE, std::string_view> kComponentTypeNames[] = {
    {VSS_CT_DATABASE, "database"}, {VSS_CT_FILEGROUP, "filegroup"}};

// Turns a value into its file name by linear search; a value missing from the table becomes
// "undefined". For usage and source, that text reads back as the table's own undefined entry.
template <typename Value, std::size_t N>
std::string NameOf(const std::pair<Value, std::string_view> (&names)[N], Value value) {
  for (const auto& [known, name] : names) {
    if (known == value) return std::string(name);
  }
  return "undefined";
}

// The lock lives in its own file beside the definitions, so WriteFileAtomically can replace
// writers.json while the lock stays held on a file that is not replaced.
std::filesystem::path DefinitionsFile() { return StateRoot() / "writers.json"; }
std::filesystem::path LockFile() { return StateRoot() / "writers.json.lock"; }

// ---- Reading: every error names the place in the document it concerns.

class LayoutError : public std::runtime_error {
 public:
  // The message is the place, then the complaint, e.g. writers[0]: no "name".
  // ParseWriterDefinitions later puts the origin in front of it.
  LayoutError(const std::string& where, const std::string& what)
      : std::runtime_error(where + ": " + what) {}
};

// Refuses anything but an object, and any key outside `keys`, so a misspelt key fails here. It
// does not check that required keys are present; Member does that. Returns the same value so
// callers can bind it.
const json& Object(const json& value, const std::string& where,
                   std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) throw LayoutError(where, "not an object");
  for (const auto& [key, member] : value.items()) {
    bool known = false;
    for (std::string_view name : keys) known = known || key == name;
    if (!known) throw LayoutError(where, "unknown key \"" + key + "\"");
  }
  return value;
}

// Looks up `key` and checks its JSON kind with the given predicate, such as json::is_string;
// `kind` only words the error. A missing key throws when required and otherwise gives null, which
// callers take as "use the default". The pointer refers into `object`.
const json* Member(const json& object, const char* key, const std::string& where, bool required,
                   bool (json::*is_kind)() const noexcept, const char* kind) {
  const auto found = object.find(key);
  if (found == object.end()) {
    if (required) throw LayoutError(where, std::string("no \"") + key + "\"");
    return nullptr;
  }
  if (!((*found).*is_kind)()) {
    throw LayoutError(where, std::string("\"") + key + "\" is not " + kind);
  }
  return &*found;
}

// Optional by default: an absent key gives an empty string, and a present one must be a JSON
// string, which is converted from UTF-8. Being required does not forbid an empty value.
std::wstring Text(const json& object, const char* key, const std::string& where,
                  bool required = false) {
  const json* value = Member(object, key, where, required, &json::is_string, "a text");
  return value ? FromUtf8(value->get<std::string>()) : std::wstring();
}

// Required and not empty after conversion, as writer names, component names and dependency
// component names must be.
std::wstring NonEmptyText(const json& object, const char* key, const std::string& where) {
  std::wstring text = Text(object, key, where, true);
  if (text.empty()) throw LayoutError(where, std::string("\"") + key + "\" is empty");
  return text;
}

// An absent key reads as false. A present one must be a JSON boolean, so 1 is refused rather than
// taken as true.
bool Flag(const json& object, const char* key, const std::string& where) {
  const json* value = Member(object, key, where, false, &json::is_boolean, "true or false");
  return value != nullptr && value->get<bool>();
}

// Always required: Member throws before the dereference when the key is absent. Text that
// ParseGuid rejects, e.g. "{1}", is quoted in the error.
GUID Guid(const json& object, const char* key, const std::string& where) {
  const std::string text =
      Member(object, key, where, true, &json::is_string, "a text")->get<std::string>();
  const std::optional<GUID> guid = ParseGuid(text);
  if (!guid) {
    throw LayoutError(where, std::string("\"") + key + "\" is not a GUID: \"" + text + "\"");
  }
  return *guid;
}

// Maps an optional text to a table value, giving `fallback` when the key is absent. The list of
// choices is built while searching, so it is complete only on the throwing path: "daily" for usage
// yields "not one of undefined, bootable-system-state, system-service, user-data, other".
template <typename Value, std::size_t N>
Value Named(const json& object, const char* key, const std::string& where,
            const std::pair<Value, std::string_view> (&names)[N], Value fallback) {
  const json* value = Member(object, key, where, false, &json::is_string, "a text");
  if (value == nullptr) return fallback;
  const std::string text = value->get<std::string>();
  std::string choices;
  for (const auto& [known, name] : names) {
    if (name == text) return known;
    choices += (choices.empty() ? "" : ", ") + std::string(name);
  }
  throw LayoutError(where,
                    std::string("\"") + key + "\" is \"" + text + "\", not one of " + choices);
}

// Reads an optional list, empty when absent, applying `read_item` to each element. Each place
// extends `where` by key and index. At the top, `where` is "", so the first writer is
// "writers[0]", and the third file of its first component is "writers[0].components[0].files[2]".
template <typename Item, typename ReadItem>
std::vector<Item> List(const json& object, const char* key, const std::string& where,
                       ReadItem read_item) {
  std::vector<Item> items;
  const json* list = Member(object, key, where, false, &json::is_array, "a list");
  if (list == nullptr) return items;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string place =
        (where.empty() ? "" : where + ".") + key + "[" + std::to_string(i) + "]";
    items.push_back(read_item((*list)[i], place));
  }
  return items;
}

// path and filespec must be present but may be empty texts; recursive defaults to false and
// alternate_location to empty.
WriterFile ReadFile(const json& value, const std::string& where) {
  const json& object =
      Object(value, where, {"path", "filespec", "recursive", "alternate_location"});
  return {Text(object, "path", where, true), Text(object, "filespec", where, true),
          Flag(object, "recursive", where), Text(object, "alternate_location", where)};
}

// writer_id must be a GUID, logical_path defaults to empty, and component_name must be a non-empty
// text.
WriterDependency ReadDependency(const json& value, const std::string& where) {
  const json& object = Object(value, where, {"writer_id", "logical_path", "component_name"});
  return {Guid(object, "writer_id", where), Text(object, "logical_path", where),
          NonEmptyText(object, "component_name", where)};
}

// Unknown keys are refused before any field is read. Fields are then read in this order, so when
// several are wrong, the first one in this order is reported. type defaults to filegroup.
WriterComponent ReadComponent(const json& value, const std::string& where) {
  const json& object =
      Object(value, where,
             {"logical_path", "name", "caption", "type", "selectable", "notify_on_backup_complete",
              "files", "database_files", "database_log_files", "dependencies"});
  WriterComponent component;
  component.logical_path = Text(object, "logical_path", where);
  component.name = NonEmptyText(object, "name", where);
  component.caption = Text(object, "caption", where);
  component.type = Named(object, "type", where, kComponentTypeNames, VSS_CT_FILEGROUP);
  component.selectable = Flag(object, "selectable", where);
  component.notify_on_backup_complete = Flag(object, "notify_on_backup_complete", where);
  component.files = List<WriterFile>(object, "files", where, ReadFile);
  component.database_files = List<WriterFile>(object, "database_files", where, ReadFile);
  component.database_log_files = List<WriterFile>(object, "database_log_files", where, ReadFile);
  component.dependencies = List<WriterDependency>(object, "dependencies", where, ReadDependency);
  return component;
}

// A missing hresult means VSS_E_WRITERERROR_NONRETRYABLE. Present text must pass
// TryWriterFailureFromText, so a success code such as "0x00000000" is refused.
HRESULT FailureCode(const json& object, const std::string& where) {
  const json* value = Member(object, "hresult", where, false, &json::is_string, "a text");
  if (value == nullptr) return VSS_E_WRITERERROR_NONRETRYABLE;
  const std::string text = value->get<std::string>();
  const auto code = TryWriterFailureFromText(text);
  if (!code) throw LayoutError(where, "\"hresult\" is \"" + text + "\", not a failure code");
  return *code;
}

// phase is required and must be one of the names in kPhaseNames; hresult is optional.
WriterFailure ReadFailure(const json& value, const std::string& where) {
  const json& object = Object(value, where, {"phase", "hresult"});
  const std::string phase =
      Member(object, "phase", where, true, &json::is_string, "a text")->get<std::string>();
  const auto known = TryWriterPhaseFromName(phase);
  if (!known) throw LayoutError(where, "\"phase\" is \"" + phase + "\", not a backup phase");
  return {*known, FailureCode(object, where)};
}

// name and both ids are required; usage defaults to user-data and source to other.
WriterDefinition ReadWriter(const json& value, const std::string& where) {
  const json& object = Object(value, where,
                              {"name", "class_id", "instance_id", "usage", "source", "components",
                               "excluded_files", "fail"});
  WriterDefinition writer;
  writer.name = NonEmptyText(object, "name", where);
  writer.class_id = Guid(object, "class_id", where);
  writer.instance_id = Guid(object, "instance_id", where);
  writer.usage = Named(object, "usage", where, kUsageNames, VSS_UT_USERDATA);
  writer.source = Named(object, "source", where, kSourceNames, VSS_ST_OTHER);
  writer.components = List<WriterComponent>(object, "components", where, ReadComponent);
  writer.excluded_files = List<WriterFile>(object, "excluded_files", where, ReadFile);
  // fail is optional and is reported from its own place, e.g. writers[0].fail.
  if (object.contains("fail")) writer.failure = ReadFailure(object["fail"], where + ".fail");
  return writer;
}

// The rules that span records: unique instance ids on the host, unique
// components within a writer (a requestor names a component by its logical
// path and name).
void CheckUnique(const std::vector<WriterDefinition>& writers) {
  // Ids are keyed by their FormatGuid text, which also supplies the id quoted in the error.
  std::set<std::string> instances;
  for (const WriterDefinition& writer : writers) {
    const std::string instance = FormatGuid(writer.instance_id);
    // insert answers false for an id already seen, so the writer named in the error is the later
    // one in list order.
    if (!instances.insert(instance).second) {
      throw WriterDefinitionError("two writers have the instance id " + instance +
                                  " (the second is \"" + ToUtf8(writer.name) + "\")");
    }
    // The component set starts empty for each writer, so two writers may each hold a component
    // with the same path and name. Only a pair repeated inside one writer is refused.
    std::set<std::pair<std::wstring, std::wstring>> components;
    for (const WriterComponent& component : writer.components) {
      if (!components.emplace(component.logical_path, component.name).second) {
        throw WriterDefinitionError("the writer \"" + ToUtf8(writer.name) +
                                    "\" has two components \"" + ToUtf8(component.name) +
                                    "\" at the logical path \"" + ToUtf8(component.logical_path) +
                                    "\"");
      }
    }
  }
}

// ---- Writing: every field, defaults included, so the file shows them all.

json FileJson(const WriterFile& file) {
  return {{"path", ToUtf8(file.path)},
          {"filespec", ToUtf8(file.filespec)},
          {"recursive", file.recursive},
          {"alternate_location", ToUtf8(file.alternate_location)}};
}

json FilesJson(const std::vector<WriterFile>& files) {
  json list = json::array();
  for (const WriterFile& file : files) list.push_back(FileJson(file));
  return list;
}

// Every key of the layout is written, defaults included, so reading the output back applies no
// defaults.
json ComponentJson(const WriterComponent& component) {
  json dependencies = json::array();
  for (const WriterDependency& dependency : component.dependencies) {
    dependencies.push_back({{"writer_id", FormatGuid(dependency.writer_id)},
                            {"logical_path", ToUtf8(dependency.logical_path)},
                            {"component_name", ToUtf8(dependency.component_name)}});
  }
  return {{"logical_path", ToUtf8(component.logical_path)},
          {"name", ToUtf8(component.name)},
          {"caption", ToUtf8(component.caption)},
          {"type", ComponentTypeName(component.type)},
          {"selectable", component.selectable},
          {"notify_on_backup_complete", component.notify_on_backup_complete},
          {"files", FilesJson(component.files)},
          {"database_files", FilesJson(component.database_files)},
          {"database_log_files", FilesJson(component.database_log_files)},
          {"dependencies", dependencies}};
}

// fail is the only key left out, and only when there is no failure. Its hresult is written as
// 0x-prefixed hex, which TryWriterFailureFromText reads back for any failure code.
json WriterJson(const WriterDefinition& writer) {
  json components = json::array();
  for (const WriterComponent& component : writer.components) {
    components.push_back(ComponentJson(component));
  }
  json object = {{"name", ToUtf8(writer.name)},
                 {"class_id", FormatGuid(writer.class_id)},
                 {"instance_id", FormatGuid(writer.instance_id)},
                 {"usage", NameOf(kUsageNames, writer.usage)},
                 {"source", NameOf(kSourceNames, writer.source)},
                 {"components", components},
                 {"excluded_files", FilesJson(writer.excluded_files)}};
  if (writer.failure) {
    object["fail"] = {{"phase", WriterPhaseName(writer.failure->phase)},
                      {"hresult", WriterFailureText(writer.failure->result)}};
  }
  return object;
}

// REQUIRES: the file lock held.
std::vector<WriterDefinition> Load() {
  // When TryReadFile yields nothing, the result is no writers, and no file is created.
  const auto bytes = TryReadFile(DefinitionsFile());
  if (!bytes) return {};
  try {
    return ParseWriterDefinitions(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
        DefinitionsFile().string());
  } catch (const WriterDefinitionError& error) {
    // The advice reaches callers of both ReadWriterDefinitions and ChangeWriterDefinitions. In the
    // latter, the throw comes before `change` runs, so a damaged file is never overwritten.
    throw WriterDefinitionError(std::string(error.what()) +
                                "; the file is left as it is: fix or remove it");
  }
}

// A name matches either exactly, case included, or, when it parses as a GUID, by instance id. Ids
// therefore match in whichever case ParseGuid accepts.
bool NamesWriter(const WriterDefinition& writer, const std::wstring& name) {
  const std::optional<GUID> instance = ParseGuid(ToUtf8(name));
  return writer.name == name || (instance && writer.instance_id == *instance);
}

// Throws when no writer matches, so removing or changing an unknown name fails instead of quietly
// doing nothing.
void RequireNamed(const std::vector<WriterDefinition>& writers, const std::wstring& name) {
  for (const WriterDefinition& writer : writers) {
    if (NamesWriter(writer, name)) return;
  }
  throw WriterDefinitionError("the host has no writer \"" + ToUtf8(name) + "\"");
}

}  // namespace

std::string WriterPhaseName(WriterPhase phase) { return NameOf(kPhaseNames, phase); }

// An exact, case-sensitive comparison against the phase names; anything else gives nullopt.
std::optional<WriterPhase> TryWriterPhaseFromName(std::string_view name) {
  for (const auto& [phase, known] : kPhaseNames) {
    if (known == name) return phase;
  }
  return std::nullopt;
}

std::string ComponentTypeName(VSS_COMPONENT_TYPE type) { return NameOf(kComponentTypeNames, type); }

// Writer error names are tried first, spelt exactly. Otherwise the text must be "0x" plus 1 to 8
// digits, a length of 3 to 10. Codes with the high bit clear are successes and are refused:
// "0x800423F3" is accepted, while "0x7FFFFFFF" and "0x00000001" are not.
std::optional<HRESULT> TryWriterFailureFromText(std::string_view text) {
  if (const auto named = HResultFromSymbolAmong(kWriterErrorCodes, text)) return named;
  if (text.size() < 3 || text.size() > 10 || !text.starts_with("0x")) return std::nullopt;
  std::uint32_t code = 0;
  // The "0x" is skipped before from_chars, which reads base 16 in either letter case. The end
  // check refuses trailing text such as a space.
  const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), code, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (SUCCEEDED(static_cast<HRESULT>(code))) return std::nullopt;
  return static_cast<HRESULT>(code);
}

// Eleven bytes hold "0x", eight digits and the terminator. The unsigned cast makes a negative
// HRESULT print as e.g. 0x800423F4, always eight upper-case digits.
std::string WriterFailureText(HRESULT code) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<std::uint32_t>(code));
  return text;
}

// Every exception from parsing, layout checks or CheckUnique, nlohmann's parse_error included, is
// caught and rethrown as a WriterDefinitionError prefixed with the origin.
std::vector<WriterDefinition> ParseWriterDefinitions(std::string_view text,
                                                     const std::string& origin) {
  std::vector<WriterDefinition> writers;
  try {
    const json document = json::parse(text.begin(), text.end());
    const json& root = Object(document, "the document", {"writers"});
    // Checked separately because List treats a missing key as an empty list. This makes "writers"
    // required, so {} gives the document: no "writers".
    Member(root, "writers", "the document", true, &json::is_array, "a list");
    // The empty starting place makes top-level items read as writers[0], writers[1] and so on.
    writers = List<WriterDefinition>(root, "writers", "", ReadWriter);
    CheckUnique(writers);
  } catch (const std::exception& error) {
    throw WriterDefinitionError("the writers of " + origin + " do not parse: " + error.what());
  }
  return writers;
}

// dump(1) indents by one space, and the text ends with a newline.
std::string FormatWriterDefinitions(const std::vector<WriterDefinition>& writers) {
  json list = json::array();
  for (const WriterDefinition& writer : writers) list.push_back(WriterJson(writer));
  return json{{"writers", list}}.dump(1) + "\n";
}

// A shared lock lets readers overlap each other, but not a change in progress.
std::vector<WriterDefinition> ReadWriterDefinitions() {
  FileLock lock(LockFile(), FileLock::Mode::kShared);
  return Load();
}

// The exclusive lock is held from load to write, so changes from other processes never interleave.
// When `change` answers false, nothing is stored. CheckUnique runs before formatting, so a
// duplicate brought in by `change` throws and the file keeps its old text.
void ChangeWriterDefinitions(const std::function<bool(std::vector<WriterDefinition>&)>& change) {
  FileLock lock(LockFile(), FileLock::Mode::kExclusive);
  std::vector<WriterDefinition> writers = Load();
  if (!change(writers)) return;
  CheckUnique(writers);
  const std::string text = FormatWriterDefinitions(writers);
  WriteFileAtomically(DefinitionsFile(),
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Appends in order, so later reads return writers in the order they were added. A duplicate
// instance id, whether within the batch or against stored writers, fails the whole batch.
void AddWriters(const std::vector<WriterDefinition>& writers) {
  ChangeWriterDefinitions([&](std::vector<WriterDefinition>& current) {
    current.insert(current.end(), writers.begin(), writers.end());
    return true;
  });
}

// Removes every writer the name matches, so two writers sharing a name both go.
void RemoveWriters(const std::wstring& name) {
  ChangeWriterDefinitions([&](std::vector<WriterDefinition>& current) {
    RequireNamed(current, name);
    std::erase_if(current,
                  [&](const WriterDefinition& writer) { return NamesWriter(writer, name); });
    return true;
  });
}

// Stores an empty list rather than deleting the file, so the file still exists afterwards.
void RemoveAllWriters() {
  ChangeWriterDefinitions([](std::vector<WriterDefinition>& current) {
    current.clear();
    return true;
  });
}

// Sets the failure on every matching writer, or clears it when given nullopt.
void SetWriterFailure(const std::wstring& name, const std::optional<WriterFailure>& failure) {
  ChangeWriterDefinitions([&](std::vector<WriterDefinition>& current) {
    RequireNamed(current, name);
    for (WriterDefinition& writer : current) {
      if (NamesWriter(writer, name)) writer.failure = failure;
    }
    return true;
  });
}

}  // namespace vosk::vss
