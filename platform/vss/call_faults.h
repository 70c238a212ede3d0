// Failure on demand for the stand-in VSS service's requestor objects, so that
// tests reach every failure path of a requestor through the real objects.
// While a fault object lives, the chosen call answers the chosen HRESULT
// instead of doing its work, whatever that HRESULT is: a success code such as
// S_FALSE is answered just the same, and the call still does nothing. The
// out-parameters the call clears when it fails are cleared (interfaces and
// texts null, counts zero, DeleteSnapshots's ids GUID_NULL); the others are
// left as the caller set them.
// Process-wide; several faults may be armed at once (different calls or
// different occurrences). Thread-safe: calls may come from any thread
// (asynchronous work runs on a thread of its own).
#pragma once

#include <string>

#include "vosk_platform.h"

namespace vosk::vss {

class ScopedCallFault {
 public:
  // `call` names a method as "Interface::Method", for example
  // "IVssBackupComponents::Query", "IVssBackupComponents::DeleteSnapshots",
  // "IVssAsync::Wait", "IVssAsync::QueryStatus", "IVssEnumObject::Next",
  // or "CreateVssBackupComponents". The `occurrence`-th call of it made while
  // the fault lives (1 = the next one) fails with `hr`; the others run
  // normally. Every call counts, a call another fault answered included; when
  // two faults would answer the same call, the one armed first does.
  // Throws std::invalid_argument for a name no call of the stand-in answers
  // to (a misspelt name would otherwise arm nothing) or an occurrence below 1.
  ScopedCallFault(std::string call, HRESULT hr, int occurrence = 1);
  ~ScopedCallFault();
  ScopedCallFault(const ScopedCallFault&) = delete;
  ScopedCallFault& operator=(const ScopedCallFault&) = delete;

  // Calls of `call` failed by this fault so far (0 or 1).
  int hits() const;
};

// While alive, the `occurrence`-th asynchronous operation started (by any
// requestor call that returns an IVssAsync) ends with `status`: its work is
// not run, the operation is over as soon as it is made, Wait returns
// `status` when it is a failure and S_OK otherwise, and QueryStatus reports
// `status` exactly as the operation's status (for example E_OUTOFMEMORY,
// VSS_E_UNEXPECTED_PROVIDER_ERROR or VSS_S_ASYNC_CANCELLED). A fault armed
// on IVssAsync::Wait with S_OK gives the other form a failed operation
// takes: a wait that succeeds and a status that fails. A call refused before it starts an operation
// does not count. Throws std::invalid_argument for an occurrence below 1.
class ScopedAsyncStatus {
 public:
  explicit ScopedAsyncStatus(HRESULT status, int occurrence = 1);
  ~ScopedAsyncStatus();
  ScopedAsyncStatus(const ScopedAsyncStatus&) = delete;
  ScopedAsyncStatus& operator=(const ScopedAsyncStatus&) = delete;

  // Operations this status was given to so far (0 or 1).
  int hits() const;
};

}  // namespace vosk::vss
