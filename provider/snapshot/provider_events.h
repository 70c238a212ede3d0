// The provider's events in the Application log. Every failure the provider
// returns to VSS (a veto or any other) is reported once, when the call
// returns: by then the call's lock is released and, in CommitSnapshots, the
// held writes are let go, so the report's I/O holds up nothing. The step
// that fails notes what kind of failure it is and which array and LUN it
// concerns; a failure nobody noted is reported as a failed call. Warnings
// (a damaged record, a record not written) are noted the same way and
// reported whether or not the call fails. The texts are the message table of
// provider_messages.mc; the trace file is not touched.
//
// Threading: a call's events belong to the thread that runs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "com/com_boundary.h"
#include "vosk_platform.h"

namespace vosk::provider {

// The events of the provider call running on this thread. Made by
// ReportedCall, one per call; notes go to the innermost.
class CallEvents {
 public:
  CallEvents();
  ~CallEvents();
  CallEvents(const CallEvents&) = delete;
  CallEvents& operator=(const CallEvents&) = delete;

  // Reports to `source`, once `method` returned `result`, the warnings and,
  // when it failed, one event for the failure. Never fails.
  void Report(const std::wstring& source, const char* method, HRESULT result) noexcept;

 private:
  struct Failure {
    DWORD message;
    std::optional<std::uint64_t> system;
    std::optional<std::uint32_t> lun;
  };
  struct Warning {
    DWORD message;
    std::vector<std::wstring> strings;  // after the method's name
  };
  friend void NoteFailure(DWORD, std::optional<std::uint64_t>, std::optional<std::uint32_t>);
  friend void NoteWarning(DWORD, std::vector<std::wstring>);

  std::optional<Failure> failure_;
  std::vector<Warning> warnings_;
  CallEvents* outer_;
};

// Notes, for the call running on this thread, the kind of failure it is
// about to return (a MSG_ id) and the array and LUN concerned. The first
// note stands: the step nearest the array knows the failure best.
void NoteFailure(DWORD message, std::optional<std::uint64_t> system = std::nullopt,
                 std::optional<std::uint32_t> lun = std::nullopt);

// Adds a warning (a MSG_ id of warning severity) with its strings after the
// method's name.
void NoteWarning(DWORD message, std::vector<std::wstring> strings);

// Upper-case hexadecimal of `digits` digits, as the events give ids and
// results; made by hand, as the oldest system C runtimes the provider runs
// on do not know printf's "ll".
std::wstring HexText(std::uint64_t value, int digits);

// Runs a provider method's body at the COM boundary and reports its events.
template <typename Body>
HRESULT ReportedCall(const std::wstring& source, const char* method, Body body) noexcept {
  CallEvents events;
  const HRESULT result = ComBoundary(std::move(body));
  events.Report(source, method, result);
  return result;
}

}  // namespace vosk::provider
