#include "vss/async_operation.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "base/com_object.h"
#include "com/com_boundary.h"
#include "vss/call_fault_points.h"

namespace vosk::vss {
namespace {

class AsyncOperation final : public ComObject<IVssAsync> {
 public:
  explicit AsyncOperation(std::function<HRESULT()> work)
      : ComObject(&IID_IVssAsync), work_(std::move(work)) {}

  // An operation that is already over.
  explicit AsyncOperation(HRESULT status)
      : ComObject(&IID_IVssAsync), done_(true), status_(status) {}

  void Start() {
    thread_ = std::thread([this] {
      const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
      const HRESULT result = ComBoundary([this] { return work_(); });
      work_ = nullptr;  // what the work holds goes on its own thread
      if (initialised) CoUninitialize();
      std::lock_guard guard(mutex_);
      // A success with something to say (VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED)
      // is reported as it is; a plain one as the end of the operation.
      status_ = result == S_OK ? VSS_S_ASYNC_FINISHED : result;
      done_ = true;
      finished_.notify_all();
    });
  }

  ~AsyncOperation() override {
    if (thread_.joinable()) thread_.join();
  }

  HRESULT STDMETHODCALLTYPE Cancel() override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssAsync::Cancel")) return *fault;
      std::lock_guard guard(mutex_);
      if (!done_) return S_OK;
      return FAILED(status_) ? status_ : VSS_S_ASYNC_FINISHED;
    });
  }

  HRESULT STDMETHODCALLTYPE Wait(DWORD milliseconds) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssAsync::Wait")) return *fault;
      std::unique_lock lock(mutex_);
      if (milliseconds == INFINITE) {
        finished_.wait(lock, [this] { return done_; });
      } else if (!finished_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                     [this] { return done_; })) {
        return E_ACCESSDENIED;  // what Windows answers when the time runs out
      }
      // An operation that failed while waited on is the wait's failure too.
      return FAILED(status_) ? status_ : S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE QueryStatus(HRESULT* status, INT* /*reserved*/) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssAsync::QueryStatus")) return *fault;
      if (status == nullptr) return E_INVALIDARG;
      std::lock_guard guard(mutex_);
      *status = done_ ? status_ : VSS_S_ASYNC_PENDING;
      return S_OK;
    });
  }

 private:
  std::function<HRESULT()> work_;  // used by the thread only
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;  // GUARDED_BY(mutex_)
  // What QueryStatus reports once the operation is over. GUARDED_BY(mutex_)
  HRESULT status_ = VSS_S_ASYNC_PENDING;
};

}  // namespace

HRESULT StartAsyncOperation(std::function<HRESULT()> work, IVssAsync** async) {
  if (async == nullptr) return E_POINTER;
  *async = nullptr;
  auto* operation = new (std::nothrow) AsyncOperation(std::move(work));
  if (operation == nullptr) return E_OUTOFMEMORY;
  // A thread that cannot be made, for want of memory or of the system's
  // resources, leaves the operation unstarted; it goes with its work.
  try {
    operation->Start();
  } catch (const std::system_error&) {
    operation->Release();
    return E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    operation->Release();
    return E_OUTOFMEMORY;
  }
  *async = operation;
  return S_OK;
}

HRESULT MakeFinishedAsyncOperation(HRESULT status, IVssAsync** async) {
  if (async == nullptr) return E_POINTER;
  *async = new (std::nothrow) AsyncOperation(status);
  return *async == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace vosk::vss
