// An asynchronous VSS operation: the work runs on a thread of its own from
// the moment the operation is made, so that Wait and QueryStatus mean what
// they do on Windows. QueryStatus answers VSS_S_ASYNC_PENDING while the
// work runs, then VSS_S_ASYNC_FINISHED for work that answered S_OK, or the
// work's own code for any other answer, a failure or a success that says
// more (VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED). Wait answers the work's failure
// once it ended in one, else S_OK. Cancel cannot stop work that has begun:
// once the work is done it answers the work's failure, or
// VSS_S_ASYNC_FINISHED; before, S_OK, and the work's result stands.
// Releasing the last reference waits for the work.
// Cancel, Wait and QueryStatus answer a fault a test armed on them
// (call_faults.h). Thread-safe.
#pragma once

#include <functional>

#include "vosk_platform.h"

namespace vosk::vss {

// Starts `work` on a new thread, with COM initialised there (multithreaded
// apartment), and stores a new operation with one reference in `async`.
// E_OUTOFMEMORY when no thread can be started. The thread runs the work
// under ComBoundary: work that throws fails the operation with what the
// boundary answers.
[[nodiscard]] HRESULT StartAsyncOperation(std::function<HRESULT()> work, IVssAsync** async);

// Stores in `async` a new operation, with one reference, that is over
// already and whose QueryStatus reports `status` as it is: the operation a
// test's ScopedAsyncStatus (call_faults.h) puts in the place of work.
// E_OUTOFMEMORY when there is no room for it.
[[nodiscard]] HRESULT MakeFinishedAsyncOperation(HRESULT status, IVssAsync** async);

}  // namespace vosk::vss
