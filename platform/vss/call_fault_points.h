// Where the stand-in VSS service's requestor objects ask whether a test armed
// a fault on the call they are answering (call_faults.h). Every call a fault
// can be armed on is named once, in kFaultableCalls; a call site names its
// call through FaultableCall, checked when the program is compiled, so a
// misspelt name cannot leave a call unreachable. Asking costs one atomic
// load while no fault is armed. Thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "vosk_platform.h"

namespace vosk::vss {

// The requestor calls the stand-in answers, as "Interface::Method".
inline constexpr std::string_view kFaultableCalls[] = {
    "CreateVssBackupComponents",
    "IVssBackupComponents::InitializeForBackup",
    "IVssBackupComponents::SetBackupState",
    "IVssBackupComponents::SetContext",
    "IVssBackupComponents::GatherWriterMetadata",
    "IVssBackupComponents::GetWriterMetadataCount",
    "IVssBackupComponents::GetWriterMetadata",
    "IVssBackupComponents::FreeWriterMetadata",
    "IVssBackupComponents::AddComponent",
    "IVssBackupComponents::PrepareForBackup",
    "IVssBackupComponents::GatherWriterStatus",
    "IVssBackupComponents::GetWriterStatusCount",
    "IVssBackupComponents::FreeWriterStatus",
    "IVssBackupComponents::GetWriterStatus",
    "IVssBackupComponents::SetBackupSucceeded",
    "IVssBackupComponents::SaveAsXML",
    "IVssBackupComponents::BackupComplete",
    "IVssBackupComponents::StartSnapshotSet",
    "IVssBackupComponents::AddToSnapshotSet",
    "IVssBackupComponents::DoSnapshotSet",
    "IVssBackupComponents::DeleteSnapshots",
    "IVssBackupComponents::GetSnapshotProperties",
    "IVssBackupComponents::Query",
    "IVssBackupComponents::ExposeSnapshot",
    "IVssAsync::Cancel",
    "IVssAsync::Wait",
    "IVssAsync::QueryStatus",
    "IVssEnumObject::Next",
    "IVssEnumObject::Skip",
    "IVssEnumObject::Reset",
    "IVssEnumObject::Clone",
};

// The place of `name` in kFaultableCalls, if it is there.
constexpr std::optional<std::size_t> FindFaultableCall(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kFaultableCalls); ++i) {
    if (kFaultableCalls[i] == name) return i;
  }
  return std::nullopt;
}

// One of kFaultableCalls. Implicit from the name, so that a call site reads
// InjectedFault("IVssAsync::Wait"); a name not in the list does not compile.
class FaultableCall {
 public:
  consteval FaultableCall(const char* name) : index_(IndexOf(name)) {}

  std::size_t index() const { return index_; }

 private:
  // Never defined, and not constexpr: a name that reaches it stops the
  // compilation with its name in the message.
  static void NameIsNotInFaultableCalls();

  static consteval std::size_t IndexOf(const char* name) {
    const std::optional<std::size_t> index = FindFaultableCall(name);
    if (!index) NameIsNotInFaultableCalls();
    return *index;
  }

  std::size_t index_;
};

// The HRESULT an armed fault makes this call of `call` answer, if one does;
// the call counts towards every fault armed on it.
[[nodiscard]] std::optional<HRESULT> TakeInjectedFault(FaultableCall call);

// As TakeInjectedFault; when a fault answers, each of `outs` that is not null
// is cleared first (interfaces and texts null, counts zero, ids GUID_NULL),
// as the call clears them when it fails.
template <typename... Out>
[[nodiscard]] std::optional<HRESULT> InjectedFault(FaultableCall call, Out*... outs) {
  const std::optional<HRESULT> fault = TakeInjectedFault(call);
  if (fault) {
    ((outs != nullptr ? void(*outs = Out{}) : void()), ...);
  }
  return fault;
}

// The status the asynchronous operation about to start must end with, in
// place of its work, if a test armed one; the start counts towards every
// status armed.
[[nodiscard]] std::optional<HRESULT> InjectedAsyncStatus();

}  // namespace vosk::vss
