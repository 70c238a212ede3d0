// The writers this host has: what each tells a requestor about itself (its
// identity, components, files and dependencies) and, for tests and demos,
// the backup phase at which it fails. Kept as "writers.json" under the state
// root and shared by every process: each change takes the file lock,
// rereads the file and replaces it atomically; a damaged file is reported,
// naming it, and never rewritten. Thread-safe through the file lock.
//
// The file's layout (text is UTF-8; GUIDs in the registry form, either case):
//
//   {"writers": [{
//     "name": "Vosk Database Writer",                     required, not empty
//     "class_id": "{…}", "instance_id": "{…}",            required; instance
//                                                         ids unique on a host
//     "usage": "user-data",       undefined | bootable-system-state |
//                                 system-service | user-data (default) | other
//     "source": "other",          undefined | transacted-db |
//                                 non-transacted-db | other (default)
//     "components": [{
//       "logical_path": "Sales",                          default ""
//       "name": "Orders",                                 required, not empty
//       "caption": "Order database",                      default ""
//       "type": "database",       database | filegroup (default)
//       "selectable": true, "notify_on_backup_complete": true,   default false
//       "files": [FILE...], "database_files": [FILE...],
//       "database_log_files": [FILE...], "dependencies": [DEPENDENCY...]
//                                                         default []
//     }],
//     "excluded_files": [FILE...],                        default []
//     "fail": {"phase": "freeze", "hresult": "0x800423F3"}   optional
//   }]}
//
//   FILE: {"path": "%SystemDrive%\\Data",                 required
//          "filespec": "*.mdf",                           required
//          "recursive": false, "alternate_location": ""}  defaults
//
//   DEPENDENCY: {"writer_id": "{…}",                      required
//                "logical_path": "",                      default ""
//                "component_name": "Customers"}           required, not empty
//
// A key the layout does not name is refused, so a misspelt one is noticed.
// The phase of "fail" is one of the names of WriterPhaseName; its hresult,
// default VSS_E_WRITERERROR_NONRETRYABLE, is a failure code in hexadecimal
// or a writer error's name (TryWriterFailureFromText). Within one writer no
// two components share both logical path and name.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vosk_platform.h"

namespace vosk::vss {

// The points of one backup at which the system asks its writers to act, in
// the order it asks.
enum class WriterPhase {
  kIdentify,
  kPrepareBackup,
  kPrepareSnapshot,
  kFreeze,
  kThaw,
  kPostSnapshot,
  kBackupComplete,
};

inline constexpr WriterPhase kWriterPhases[] = {
    WriterPhase::kIdentify,      WriterPhase::kPrepareBackup, WriterPhase::kPrepareSnapshot,
    WriterPhase::kFreeze,        WriterPhase::kThaw,          WriterPhase::kPostSnapshot,
    WriterPhase::kBackupComplete};

// "identify", "prepare-backup", "prepare-snapshot", "freeze", "thaw",
// "post-snapshot", "backup-complete".
std::string WriterPhaseName(WriterPhase phase);
std::optional<WriterPhase> TryWriterPhaseFromName(std::string_view name);

// "database", "filegroup" or "undefined", as the layout names them.
std::string ComponentTypeName(VSS_COMPONENT_TYPE type);

// A failure code as the layout gives it: "0x" and up to 8 hexadecimal
// digits, or the name of a writer error ("VSS_E_WRITERERROR_TIMEOUT").
// Nothing for anything else, success codes included.
std::optional<HRESULT> TryWriterFailureFromText(std::string_view text);
// "0x800423F4".
std::string WriterFailureText(HRESULT code);

// A path may hold environment variables (%SystemRoot%); the requestor
// expands them.
struct WriterFile {
  std::wstring path;
  std::wstring filespec;
  bool recursive = false;
  std::wstring alternate_location;
  bool operator==(const WriterFile&) const = default;
};

struct WriterDependency {
  VSS_ID writer_id = GUID_NULL;
  std::wstring logical_path;
  std::wstring component_name;
  bool operator==(const WriterDependency&) const = default;
};

struct WriterComponent {
  std::wstring logical_path;
  std::wstring name;
  std::wstring caption;
  VSS_COMPONENT_TYPE type = VSS_CT_FILEGROUP;
  bool selectable = false;
  bool notify_on_backup_complete = false;
  std::vector<WriterFile> files;
  std::vector<WriterFile> database_files;
  std::vector<WriterFile> database_log_files;
  std::vector<WriterDependency> dependencies;
  bool operator==(const WriterComponent&) const = default;
};

struct WriterFailure {
  WriterPhase phase = WriterPhase::kIdentify;
  HRESULT result = VSS_E_WRITERERROR_NONRETRYABLE;
  bool operator==(const WriterFailure&) const = default;
};

struct WriterDefinition {
  std::wstring name;
  VSS_ID class_id = GUID_NULL;
  VSS_ID instance_id = GUID_NULL;
  VSS_USAGE_TYPE usage = VSS_UT_USERDATA;
  VSS_SOURCE_TYPE source = VSS_ST_OTHER;
  std::vector<WriterComponent> components;
  std::vector<WriterFile> excluded_files;
  std::optional<WriterFailure> failure;
  bool operator==(const WriterDefinition&) const = default;
};

class WriterDefinitionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writers in the layout above. `origin` names the text's source in errors.
// Throws WriterDefinitionError saying where the text breaks the layout.
std::vector<WriterDefinition> ParseWriterDefinitions(std::string_view json,
                                                     const std::string& origin);
std::string FormatWriterDefinitions(const std::vector<WriterDefinition>& writers);

// The host's writers, in the order they were added; none when there is no
// file. Throws WriterDefinitionError for a damaged file.
std::vector<WriterDefinition> ReadWriterDefinitions();

// Runs `change` on the host's writers and stores the result when it answers
// true, all under the file lock. Throws WriterDefinitionError for a damaged
// file or a result that breaks the layout's rules, std::system_error when
// the file cannot be written, and what `change` throws; nothing is stored
// then.
void ChangeWriterDefinitions(const std::function<bool(std::vector<WriterDefinition>&)>& change);

// The changes vosk-host makes. Each throws as ChangeWriterDefinitions does,
// and WriterDefinitionError saying what is wrong (a duplicate instance id,
// no writer of that name); nothing is changed then. A writer is named by
// its name (every writer of that name) or by its instance id text.
void AddWriters(const std::vector<WriterDefinition>& writers);
void RemoveWriters(const std::wstring& name);
void RemoveAllWriters();
void SetWriterFailure(const std::wstring& name, const std::optional<WriterFailure>& failure);

}  // namespace vosk::vss
